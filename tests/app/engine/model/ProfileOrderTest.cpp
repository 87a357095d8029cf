// The profile box's order from a directory listing, whatever order the listing has.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/engine/model/ProfileOrder.h"

namespace {

// Checks that OrderProfiles turns a directory listing into one fixed display order: the defaults
// by their place in this table, then the other profiles by name. It returns indices into the
// listing, which the tests map back to names or file names. The table entries begin with a
// backslash and the listed file names do not, so the match has to allow for that.
const std::vector<std::string> kTable = {"\\AVI_General.cpf", "\\MPG_General.cpf", "\\3G2_General.cpf",
                                         "\\MKV.cpf"};

std::vector<std::string> Names(const std::vector<ProfileOrderEntry>& entries)
{
    std::vector<std::string> names;
    for (size_t i : OrderProfiles(entries, kTable))
        names.push_back(entries[i].name);
    return names;
}

struct Case {
    const char* what;
    // An entry is the file name followed by the display name; the file name decides whether it is
    // a default.
    std::vector<ProfileOrderEntry> listing;
    std::vector<std::string> expected;
};

TEST(ProfileOrder, DefaultsInTableOrderThenUserProfilesByName)
{
    // In the case without defaults, "a" precedes "B" only because case is ignored; by character
    // code "B" (66) would precede "a" (97).
    const Case cases[] = {
        {"listing begins with a later default",
         {{"3G2_General.cpf", "General 3G2"}, {"MKV.cpf", "MKV File"}, {"AVI_General.cpf", "General AVI"},
          {"MPG_General.cpf", "General MPEG-1"}},
         {"General AVI", "General MPEG-1", "General 3G2", "MKV File"}},
        {"user profiles after the defaults, by name without regard to case",
         {{"zeta.cpf", "zeta"}, {"MKV.cpf", "MKV File"}, {"b.cpf", "Alpha"}, {"a.cpf", "beta"},
          {"AVI_General.cpf", "General AVI"}},
         {"General AVI", "MKV File", "Alpha", "beta", "zeta"}},
        {"a renamed default keeps its file's place; file names compared without case",
         {{"mkv.CPF", "My MKV"}, {"avi_general.cpf", "Renamed AVI"}},
         {"Renamed AVI", "My MKV"}},
        {"two user profiles of one name: by file name",
         {{"y.cpf", "Same"}, {"x.cpf", "Same"}},
         {"Same", "Same"}},
        {"no defaults at all", {{"b.cpf", "B"}, {"a.cpf", "a"}}, {"a", "B"}},
        {"empty listing", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Names(c.listing)) << c.what;
}

TEST(ProfileOrder, EveryPermutationOfAListingGivesOneOrder)
{
    // "Mine" sits in u2.cpf and "mine" in u1.cpf on purpose: ordering by file name before the
    // written form of the name would put u1.cpf first.
    std::vector<ProfileOrderEntry> listing = {{"u2.cpf", "Mine"}, {"MKV.cpf", "MKV File"},
                                              {"u1.cpf", "mine"}, {"AVI_General.cpf", "General AVI"}};
    // next_permutation stops once it wraps round to the sorted order, so starting sorted is what
    // makes the loop visit all 24 arrangements. Both calls need the same comparison.
    std::sort(listing.begin(), listing.end(),
              [](const ProfileOrderEntry& a, const ProfileOrderEntry& b) { return a.fileName < b.fileName; });
    std::vector<std::string> first;
    do {
        // File names are collected here because they are unique, so a swap of two profiles with
        // like names is visible.
        std::vector<std::string> files;
        for (size_t i : OrderProfiles(listing, kTable))
            files.push_back(listing[i].fileName);
        // The first arrangement sets the order that the later ones must reproduce.
        if (first.empty())
            first = files;
        EXPECT_EQ(first, files);
    } while (std::next_permutation(listing.begin(), listing.end(),
                                   [](const ProfileOrderEntry& a, const ProfileOrderEntry& b) {
                                       return a.fileName < b.fileName;
                                   }));
    // "Mine" and "mine" fold to one name; written forms then order upper case first.
    EXPECT_EQ((std::vector<std::string>{"AVI_General.cpf", "MKV.cpf", "u2.cpf", "u1.cpf"}), first);
}

} // namespace

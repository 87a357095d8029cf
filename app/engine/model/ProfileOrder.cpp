/*
 * Builds a sorted list of positions and leaves the entries themselves unmoved. A first pass gives
 * each entry a rank, which is its place in the default table or one past the table's end; the sort
 * then compares ranks and falls back to names.
 */
#include "app/engine/model/ProfileOrder.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace {

std::string Folded(const std::string& text)
{
    std::string folded = text;
    // tolower needs an unsigned char value; a negative char passed straight in would be undefined
    // behaviour.
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

std::string BareName(const std::string& file)
{
    const size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

} // namespace

std::vector<size_t> OrderProfiles(const std::vector<ProfileOrderEntry>& entries,
                                  const std::vector<std::string>& defaultFiles)
{
    // With three default files their ranks are 0 to 2 and other profiles get 3, so those sort
    // behind the table.
    const size_t userRank = defaultFiles.size();
    std::vector<size_t> rank(entries.size(), userRank);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string file = Folded(BareName(entries[i].fileName));
        for (size_t d = 0; d < defaultFiles.size(); ++d)
            if (file == Folded(BareName(defaultFiles[d]))) {
                rank[i] = d;
                break;
            }
    }
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (rank[a] != rank[b])
            return rank[a] < rank[b];
        const std::string fa = Folded(entries[a].name), fb = Folded(entries[b].name);
        if (fa != fb)
            return fa < fb;
        if (entries[a].name != entries[b].name)
            return entries[a].name < entries[b].name;
        return Folded(entries[a].fileName) < Folded(entries[b].fileName);
    });
    return order;
}

// The titles page against pages written out by hand for two discs, its parts for single
// titles, and the language names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/engine/dvd/DvdTitlesPage.h"

namespace {

// Binary mode keeps line ends and single-byte characters exactly as stored, since the pages are
// compared byte for byte. A file that cannot be opened yields an empty string, so callers assert
// that the result is not empty before they compare.
std::string ReadGolden(const char* name)
{
    std::ifstream in(std::string(KV_DVD_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Title 1: two English streams, a language sub-picture without a code, one of no type and
// no code (not listed), German and Norwegian; 12 chapters; 1:23:45. Title 2: nothing learned.
std::vector<DvdPageTitle> GoldenDisc()
{
    DvdPageTitle first;
    // Durations count 100-nanosecond units, 10000000 to the second: 5025 s = 3600 + 23 * 60 + 45,
    // the 1:23:45 named above.
    first.duration = 5025LL * 10000000;
    first.width = 720;
    first.height = 576;
    first.audioLanguages = {0x0409, 0x0409};
    first.subpictures = {{1, 0}, {0, 0}, {1, 0x0407}, {0, 0x0414}};
    first.numChapters = 12;
    DvdPageTitle second;
    second.width = 720;
    second.height = 480;
    return {first, second};
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Builds a page for this one title and cuts out its table row. The tabs in the search strings are
// part of the match, so a change of indentation in the page makes this return an empty string. The
// closing tag is left out, so the result ends with the last cell, which the chapter test relies
// on.
std::string RowOf(DvdPageTitle title)
{
    std::string page;
    BuildDvdTitlesPage(page, {title});
    const size_t from = page.find("\n\t\t\t<tr>\n");
    const size_t to = page.find("\n\t\t\t</tr>", from);
    return from == std::string::npos || to == std::string::npos ? std::string() : page.substr(from, to - from);
}

}  // namespace

TEST(DvdTitlesPage, TwoTitleDiscMatchesThePageWrittenByHand)
{
    const std::string golden = ReadGolden("two-titles.html");
    // Stops here when the golden file is missing, instead of reporting a mismatch against an empty
    // text.
    ASSERT_FALSE(golden.empty());
    std::string page = "left over from before";
    BuildDvdTitlesPage(page, GoldenDisc());
    EXPECT_EQ(golden, page);
    // Built again into the same text: replaced, not appended to.
    BuildDvdTitlesPage(page, GoldenDisc());
    EXPECT_EQ(golden, page);
}

TEST(DvdTitlesPage, NoTitlesGiveHeadTableHeadAndFootOnly)
{
    const std::string golden = ReadGolden("no-titles.html");
    ASSERT_FALSE(golden.empty());
    std::string page;
    BuildDvdTitlesPage(page, {});
    EXPECT_EQ(golden, page);
    EXPECT_EQ(std::string::npos, page.find("type=\"radio\""));
}

TEST(DvdTitlesPage, ThreeTitlesInOrderOnlyTheFirstChecked)
{
    // Three default titles, with nothing learned about them, are enough here: the number shown
    // comes from the position in the vector, counted from 1.
    std::vector<DvdPageTitle> titles(3);
    std::string page;
    BuildDvdTitlesPage(page, titles);
    EXPECT_EQ(3u, Count(page, "name=\"dvdtitle\""));
    EXPECT_EQ(1u, Count(page, " checked/>"));
    const size_t one = page.find("value=1 checked/><strong>1</strong>");
    const size_t two = page.find("value=2 /><strong>2</strong>");
    const size_t three = page.find("value=3 /><strong>3</strong>");
    // npos is the largest size_t, so a missing third title would still satisfy two < three. That
    // is why it gets a check of its own below; a missing second title already fails two < three.
    ASSERT_NE(std::string::npos, one);
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    EXPECT_NE(std::string::npos, three);
}

struct LengthCase {
    int64_t duration;
    const char* shown;
};

TEST(DvdTitlesPage, LengthsAndUnknownLengths)
{
    // The second case is one unit short of 60 seconds and must still show 59, so fractions are cut
    // off and not rounded. Zero and negative lengths both count as unknown.
    const LengthCase cases[] = {
        {5025LL * 10000000, "<td>01:23:45</td>"},
        {59LL * 10000000 + 9999999, "<td>00:00:59</td>"},
        {0, "<td>Unknown</td>"},
        {-10000000, "<td>Unknown</td>"},
    };
    for (const LengthCase& c : cases) {
        DvdPageTitle title;
        title.duration = c.duration;
        EXPECT_NE(std::string::npos, RowOf(title).find(c.shown)) << c.duration;
    }
}

TEST(DvdTitlesPage, ChapterListsLeftAlignedInTwoCharacters)
{
    DvdPageTitle title;
    title.numChapters = 0;
    const std::string none = RowOf(title);
    EXPECT_NE(std::string::npos, none.find("<select name=\"chapterSelect\""));
    // Compared with the very end of the row, which proves that "None" is the last option and that
    // the chapter cell is the last cell.
    const std::string tail = "<option value=0 selected>None</option></select></td>";
    ASSERT_GE(none.size(), tail.size());
    EXPECT_EQ(tail, none.substr(none.size() - tail.size()));
    EXPECT_EQ(std::string::npos, none.find(">All<"));

    // With 12 chapters, value 0 changes its label from None to All. One-digit numbers are padded
    // on the right to two characters, so 1 becomes "1 " while 12 stays as it is. The search for 13
    // guards the upper end of the loop.
    title.numChapters = 12;
    const std::string row = RowOf(title);
    EXPECT_NE(std::string::npos, row.find("<option value=0 selected>All</option><option value=1>1 </option>"));
    EXPECT_NE(std::string::npos, row.find("<option value=12>12</option></select>"));
    EXPECT_EQ(std::string::npos, row.find("<option value=13>"));
}

TEST(DvdTitlesPage, LanguageNames)
{
    EXPECT_STREQ("English - United States", GetLanguageName(0x0409));
    EXPECT_STREQ("Greek - Greece", GetLanguageName(0x0408));
    // 0x2008 and 0x0408 share the primary language 0x08 in their low ten bits and differ in the
    // sublanguage; both must give the same name.
    EXPECT_STREQ("Greek - Greece", GetLanguageName(0x2008));
    EXPECT_STREQ("Macedonian (FYROM)", GetLanguageName(0x042F));
    EXPECT_STREQ("Spanish - Latin America", GetLanguageName(0xE40A));
    EXPECT_STREQ("French - North Africa", GetLanguageName(0xE40C));
    EXPECT_STREQ("Arabic - Saudi Arabia", GetLanguageName(0x0401));
    // The name holds the single byte 0xE5, not a UTF-8 sequence. The escape ends before the l
    // because l is not a hexadecimal digit.
    EXPECT_STREQ("Norwegian - Norway (Bokm\xE5l)", GetLanguageName(0x0414));
    // A code without a name gives a null pointer, so a caller must put in its own text before
    // using the result as a string.
    EXPECT_EQ(nullptr, GetLanguageName(0x0000));
    EXPECT_EQ(nullptr, GetLanguageName(0x0460));
    // 0x10409 has 0x0409 in its low 16 bits; cutting the argument down to a 16-bit language id
    // would wrongly find English.
    EXPECT_EQ(nullptr, GetLanguageName(0x0409 + 0x10000));
}

TEST(DvdTitlesPage, UnknownLanguagesShowUnknown)
{
    DvdPageTitle title;
    title.audioLanguages = {0x0460};
    title.subpictures = {{1, 0x0460}};
    const std::string row = RowOf(title);
    // 1120 is 0x0460 in decimal. The option keeps the real code as its value even though the label
    // is Unknown. One of the two strings has the selected mark and the other has not, so a single
    // option cannot satisfy both.
    EXPECT_NE(std::string::npos, row.find("<option value=1120 selected>Unknown</option>"));
    EXPECT_NE(std::string::npos, row.find("<option value=1120>Unknown</option>"));
}

struct ChoiceCase {
    long title, audio, subpicture, chapter;
    bool offered;
};

TEST(DvdTitlesPage, ChoicesFromTheScriptAreCheckedAgainstThePage)
{
    const std::vector<DvdPageTitle> disc = GoldenDisc();
    // Titles count from 1, and 0 stands for no particular audio, sub-picture or chapter. On title
    // 1, 0x0407 is accepted as a sub-picture but not as audio, and chapter 12 is the last one
    // allowed. Title 2 has no streams and no chapters, so it takes nothing but zeros.
    const ChoiceCase cases[] = {
        {1, 0x0409, 0, 0, true},       {1, 0x0409, 0x0407, 12, true}, {2, 0, 0, 0, true},
        {0, 0x0409, 0, 0, false},      {3, 0, 0, 0, false},           {-1, 0, 0, 0, false},
        {1, 0x0407, 0, 0, false},      {1, 0x0409, 0x0409, 0, false}, {1, 0x0409, 0, 13, false},
        {1, 0x0409, 0, -1, false},     {2, 0x0409, 0, 0, false},      {2, 0, 0, 1, false},
    };
    for (const ChoiceCase& c : cases)
        EXPECT_EQ(c.offered, IsOfferedDvdChoice(disc, c.title, c.audio, c.subpicture, c.chapter))
            << c.title << " " << c.audio << " " << c.subpicture << " " << c.chapter;
    // Without titles even number 1 is out of range.
    EXPECT_FALSE(IsOfferedDvdChoice({}, 1, 0, 0, 0));
}

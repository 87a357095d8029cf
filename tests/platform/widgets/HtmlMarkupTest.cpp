/*
 * Feeds short markup strings to the parser and checks the flat list of items that comes back.
 * Where order and structure matter, Kinds turns the item list into one string that is compared
 * whole. Where style matters, the tests index single items and read the style stored on them. The
 * last tests skip documents and call the colour and font size helpers directly, the colours
 * through a table of cases.
 */
#include "platform/widgets/HtmlMarkup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = HtmlItem::Kind;

// Packs red into the lowest byte and blue into the third, the same layout as a Windows COLORREF.
// Rgb(0, 0, 139) is 139 << 16, or 0x8B0000.
constexpr uint32_t Rgb(unsigned r, unsigned g, unsigned b)
{
    return r | (g << 8) | (b << 16);
}

// Writes the items in document order, with content shown for text items only. The break mark ends
// in a space, so expected strings need "BR " even before another break.
std::string Kinds(const HtmlDocument& doc)
{
    std::string out;
    for (const HtmlItem& item : doc.items) {
        switch (item.kind) {
        case Kind::Text: out += "T(" + item.text + ")"; break;
        case Kind::Break: out += "BR "; break;
        case Kind::TableBegin: out += "<table>"; break;
        case Kind::RowBegin: out += "<tr>"; break;
        case Kind::CellBegin: out += "<td>"; break;
        case Kind::CellEnd: out += "</td>"; break;
        case Kind::RowEnd: out += "</tr>"; break;
        case Kind::TableEnd: out += "</table>"; break;
        }
    }
    return out;
}

TEST(HtmlMarkup, TagAndRawLineBreaksBreakLines)
{
    // A carriage return followed by a line feed counts as one break, while either of them alone is
    // a break too. Four breaks therefore separate the five letters.
    EXPECT_EQ("T(a)BR T(b)BR T(c)BR T(d)BR T(e)", Kinds(ParseHtml("a<br>b\r\nc\nd\re")));
    EXPECT_EQ("BR BR T(x)", Kinds(ParseHtml("<BR/><br >x")));
}

TEST(HtmlMarkup, BoldItalicUnderlineNestAndClose)
{
    // A new text item starts wherever the style changes, which gives four: B, BI, U and plain.
    // Style flags add up while tags are nested and drop out as each tag closes.
    const HtmlDocument doc = ParseHtml("<b>B<i>BI</i></b><u>U</u>plain");
    ASSERT_EQ(4u, doc.items.size());
    EXPECT_TRUE(doc.items[0].style.bold);
    EXPECT_FALSE(doc.items[0].style.italic);
    EXPECT_TRUE(doc.items[1].style.bold);
    EXPECT_TRUE(doc.items[1].style.italic);
    EXPECT_TRUE(doc.items[2].style.underline);
    EXPECT_FALSE(doc.items[2].style.bold);
    EXPECT_FALSE(doc.items[3].style.bold || doc.items[3].style.italic || doc.items[3].style.underline);
}

TEST(HtmlMarkup, FontAttributesAndNesting)
{
    // The inner font tag names only a colour, so B must take its face from the outer tag. C
    // follows the inner close and must be dark blue again.
    const HtmlDocument doc =
        ParseHtml("<font color=\"darkblue\" face=\"Tahoma\" size=\"10pt\">A<font color=red>B</font>C</font>D");
    ASSERT_EQ(4u, doc.items.size());
    EXPECT_EQ(Rgb(0, 0, 139), doc.items[0].style.color);
    EXPECT_EQ("Tahoma", doc.items[0].style.face);
    EXPECT_EQ(10, doc.items[0].style.size);
    EXPECT_EQ(Rgb(255, 0, 0), doc.items[1].style.color);
    EXPECT_EQ("Tahoma", doc.items[1].style.face);
    EXPECT_EQ(Rgb(0, 0, 139), doc.items[2].style.color);
    // With both font tags closed, D carries the "not set" values: the default colour constant, an
    // empty face and size 0.
    EXPECT_EQ(kHtmlDefaultColor, doc.items[3].style.color);
    EXPECT_EQ("", doc.items[3].style.face);
    EXPECT_EQ(0, doc.items[3].style.size);
}

TEST(HtmlMarkup, ErrorBoxText)
{
    const HtmlDocument doc = ParseHtml(
        "A problem occurred while converting this file!<br><br>Error: <font color=red> 0x80004005 - x</font>");
    // The blanks on both sides of the font tag survive, one at the end of "Error: " and one at the
    // start of the red text.
    EXPECT_EQ("T(A problem occurred while converting this file!)BR BR T(Error: )T( 0x80004005 - x)", Kinds(doc));
    EXPECT_EQ(Rgb(255, 0, 0), doc.items.back().style.color);
}

TEST(HtmlMarkup, LinksKeepHrefMsgAndTooltip)
{
    const HtmlDocument doc = ParseHtml(
        "Input: <a msg=\"playsrc\" tooltip=\"Play source video?\">C:\\a.avi</a> and <a href='https://x.test/'>here</a>");
    ASSERT_EQ(2u, doc.links.size());
    EXPECT_EQ("playsrc", doc.links[0].msg);
    EXPECT_EQ("Play source video?", doc.links[0].tooltip);
    EXPECT_EQ("https://x.test/", doc.links[1].href);
    EXPECT_EQ("T(Input: )T(C:\\a.avi)T( and )T(here)", Kinds(doc));
    // style.link is an index into doc.links, and -1 marks text outside a link. Item 1 points to
    // link 0 and item 3 to link 1.
    EXPECT_EQ(0, doc.items[1].style.link);
    EXPECT_TRUE(doc.items[1].style.underline);
    EXPECT_EQ(-1, doc.items[2].style.link);
    EXPECT_EQ(1, doc.items[3].style.link);
}

TEST(HtmlMarkup, EntitiesAndStrayCharacters)
{
    // An ampersand that starts no entity and a "<" followed by a blank stay as text. Decoded
    // entities join the same run, so the whole line is one item and &#65; appears in it as A.
    EXPECT_EQ("T(<b> & A \"q\" x&y a < b 100%)", Kinds(ParseHtml("&lt;b&gt; &amp; &#65; &quot;q&quot; x&y a < b 100%")));
    // An unknown tag is dropped but its content is kept, whereas a comment disappears together
    // with its content.
    EXPECT_EQ("T(x)", Kinds(ParseHtml("<blink>x</blink><!-- hidden -->")));
}

TEST(HtmlMarkup, MalformedTagsEndCleanly)
{
    // A tag cut off by the end of the input yields no text of its own.
    EXPECT_EQ("T(a)", Kinds(ParseHtml("a<font color=red")));
    // Closing tags that match nothing open are skipped and do not disturb the items around them.
    EXPECT_EQ("T(a)T(b)", Kinds(ParseHtml("a<b>b</i></font></b")));
    EXPECT_EQ("", Kinds(ParseHtml(nullptr)));
    EXPECT_EQ("", Kinds(ParseHtml("")));
}

TEST(HtmlMarkup, AlignmentTags)
{
    const HtmlDocument doc = ParseHtml("<right>r</right><center>c</center>l");
    ASSERT_EQ(3u, doc.items.size());
    EXPECT_EQ(HtmlAlign::Right, doc.items[0].style.align);
    EXPECT_EQ(HtmlAlign::Center, doc.items[1].style.align);
    EXPECT_EQ(HtmlAlign::Left, doc.items[2].style.align);
}

TEST(HtmlMarkup, TablesAreBalanced)
{
    // The line breaks and blanks between table tags must produce no items, although the same
    // characters outside a table would.
    EXPECT_EQ("<table><tr><td>T(a)</td><td>T(b)</td></tr></table>",
              Kinds(ParseHtml("<table>\n <tr><td>a</td>\n<td align=right>b</td></tr>\n</table>")));
    // Missing row and cell ends, and a table never closed.
    EXPECT_EQ("<table><tr><td>T(a)</td><td>T(b)</td></tr><tr><td>T(c)</td></tr></table>",
              Kinds(ParseHtml("<table><td>a<td>b<tr><td>c")));
    // Item 3 is the text, after the table, row and cell begin items. The alignment given on the
    // cell has reached the style of its text.
    EXPECT_EQ(HtmlAlign::Right, ParseHtml("<table><tr><td align=right>b</td></tr></table>").items[3].style.align);
}

// One row of the colour table; color is compared only when ok is true, so failing rows just carry
// 0.
struct ColorCase {
    const char* text;
    bool ok;
    uint32_t color;
};

class HtmlColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(HtmlColorTest, Parses)
{
    // Starts from a value that no case expects, so a successful parse that forgot to store its
    // result would be noticed.
    uint32_t color = 0x12345678;
    EXPECT_EQ(GetParam().ok, ParseHtmlColor(GetParam().text, color)) << GetParam().text;
    if (GetParam().ok) {
        EXPECT_EQ(GetParam().color, color) << GetParam().text;
    }
}

// Names match in any letter case and with blanks around them. Three hex digits are doubled, so
// #abc becomes AA, BB, CC; five digits, non-hex digits and longer words that start with a colour
// name are refused.
INSTANTIATE_TEST_SUITE_P(Table, HtmlColorTest,
                         ::testing::Values(ColorCase{"red", true, Rgb(255, 0, 0)},
                                           ColorCase{"DarkGreen", true, Rgb(0, 100, 0)},
                                           ColorCase{"gray", true, Rgb(128, 128, 128)},
                                           ColorCase{"#0A0B0C", true, Rgb(10, 11, 12)},
                                           ColorCase{"#abc", true, Rgb(0xAA, 0xBB, 0xCC)},
                                           ColorCase{" blue ", true, Rgb(0, 0, 255)}, ColorCase{"#12345", false, 0},
                                           ColorCase{"#GG0000", false, 0}, ColorCase{"reddish", false, 0},
                                           ColorCase{"", false, 0}));

TEST(HtmlFontSize, PointsPixelsAndJunk)
{
    // The sign carries the unit: points are positive, pixels negative, and a bare number counts as
    // points. 0 stands for no usable size.
    EXPECT_EQ(10, ParseHtmlFontSize("10pt"));
    EXPECT_EQ(12, ParseHtmlFontSize("12"));
    EXPECT_EQ(-14, ParseHtmlFontSize("14px"));
    EXPECT_EQ(0, ParseHtmlFontSize("big"));
    EXPECT_EQ(0, ParseHtmlFontSize("0"));
}

} // namespace

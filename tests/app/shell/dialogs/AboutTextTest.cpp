// The about box's texts: the version line and what the native box takes from the page.
#include <gtest/gtest.h>

#include "app/shell/dialogs/AboutText.h"

namespace {

// Each argument packs two numbers, high word first: 0x00010002 gives 1.2 and 0x00030004 gives 3.4.
// The 0xFFFF halves must print as 65535, not as -1.
TEST(AboutText, TheVersionWordsGiveMajorMinorBuildRevision)
{
    EXPECT_EQ("<b>Kinovar</b> v1.2.3.4", FormatAboutVersion(0x00010002, 0x00030004));
    EXPECT_EQ("<b>Kinovar</b> v65535.0.0.65535", FormatAboutVersion(0xFFFF0000, 0x0000FFFF));
    EXPECT_EQ("<b>Kinovar</b> v0.0.0.0", FormatAboutVersion(0, 0));
}

// Inner tags are kept as they stand. A missing id, a missing attribute and an element without an
// end tag ("open") all give an empty string, not the rest of the page.
TEST(AboutText, AnElementsMarkupAndAttributesAreFoundById)
{
    const std::string page = "<body><p id=\"note\" class=\"x\">Some <b>bold</b> text</p>"
                             "<a id=\"site\" href=\"https://example.com/\">site</a><div id=\"open\">no end";
    EXPECT_EQ("Some <b>bold</b> text", ElementInnerHtml(page, "note"));
    EXPECT_EQ("site", ElementInnerHtml(page, "site"));
    EXPECT_EQ("https://example.com/", ElementAttribute(page, "site", "href"));
    EXPECT_EQ("x", ElementAttribute(page, "note", "class"));
    EXPECT_EQ("", ElementAttribute(page, "note", "href"));
    EXPECT_EQ("", ElementInnerHtml(page, "missing"));
    EXPECT_EQ("", ElementInnerHtml(page, "open"));
}

}  // namespace

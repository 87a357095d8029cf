/*
 * Checks how property values are read from edited text, shown as text and compared. In each case a
 * current value supplies the type, Parse fills a second value, and ToDisplay turns that one back
 * into text for the comparison.
 */
#include "platform/widgets/PropertyItems.h"

#include <gtest/gtest.h>

namespace {

TEST(PropertyValueTest, EditedTextIsReadAsTheItemsType)
{
    struct Case {
        CPropValue current;
        const char* edited;
        bool ok;
        std::string display;  // of the parsed value
    };
    // 2147483648 is one past the largest int, so it must fail rather than wrap. Integers lose
    // surrounding blanks, while text keeps them.
    const Case cases[] = {
        {CPropValue::FromInt(5), "640000", true, "640000"},
        {CPropValue::FromInt(5), "  -12 ", true, "-12"},
        {CPropValue::FromInt(5), "12x", false, ""},
        {CPropValue::FromInt(5), "", false, ""},
        {CPropValue::FromInt(5), "2147483648", false, ""},
        {CPropValue::FromInt(5), "1.5", false, ""},
        {CPropValue::FromReal(1.0), "29.97", true, "29.97"},
        {CPropValue::FromReal(1.0), "25", true, "25"},
        {CPropValue::FromReal(1.0), "fast", false, ""},
        {CPropValue::FromReal(1.0), "inf", false, ""},
        {CPropValue::FromText("x"), " 00:10:00 ", true, " 00:10:00 "},
        {CPropValue::FromBool(true), "No", false, ""},
    };
    for (const Case& c : cases) {
        CPropValue out;
        EXPECT_EQ(c.ok, c.current.Parse(c.edited, out)) << c.edited;
        if (c.ok) {
            EXPECT_EQ(c.current.type, out.type);
            EXPECT_EQ(c.display, out.ToDisplay()) << c.edited;
        }
    }
    EXPECT_EQ("29.97", CPropValue::FromReal(29.97).ToDisplay());
    EXPECT_EQ("0.5", CPropValue::FromReal(0.5).ToDisplay());
    EXPECT_TRUE(CPropValue::FromInt(3) == CPropValue::FromInt(3));
    // Equality covers the type as well, so an integer 3 and a real 3 differ.
    EXPECT_FALSE(CPropValue::FromInt(3) == CPropValue::FromReal(3));
}

} // namespace

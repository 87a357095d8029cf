// The skin value syntax read from text: colours, pairs, gradients, integer lists, font styles.
#include <gtest/gtest.h>

#include <string>

#include "uilib/skin/SkinValues.h"

namespace {

// Expected where a gradient has no middle colour. It is also what "#FFFFFFFF" reads as, so that
// text cannot be told from no colour.
const LQACOLOR kUnset = kLqaNoColor;

struct ColorCase {
    const char *text;
    // Alpha is in the top byte, then blue, green and red: "#80000080" gives 0x80800000.
    LQACOLOR color;
    size_t consumed;  // characters the cursor moved over
};

TEST(SkinColorValue, HexAlphaAndDecimalForms)
{
    // Digits beyond those used are still passed over by the cursor. Repeated commas count as one
    // separator, so "255 ,, 1" is red 255, green 1, blue 0. A component over 255 keeps its low
    // byte: 300 - 256 = 44, or 0x2C.
    const ColorCase cases[] = {
        {"#000080", 0x800000, 7},
        {"#80000080", 0x80800000, 9},
        {"#12345", 0, 6},              // five digits: black, cursor behind them
        {"#1234567", 0x563412, 8},     // seven digits: the first six, no alpha
        {"#abcdefAB99", 0xABABEFCD, 11}, // alpha ab, red cd, green ef, blue AB; all digits consumed
        {"0, 128, 255", 0xFF8000, 11},
        {"255 ,, 1", 0x0001FF, 8},
        {"300, 0, 0", 0x00002C, 9},     // low 8 bits of each component
        {"12", 0x00000C, 2},            // missing components read as 0
        {"#ZZ", 0, 1},
    };
    for (const ColorCase &c : cases) {
        const char *cursor = nullptr;
        const LQACOLOR got = ParseColor(c.text, &cursor);
        EXPECT_EQ(got, c.color) << c.text;
        EXPECT_EQ(size_t(cursor - c.text), c.consumed) << c.text;
    }
}

TEST(SkinColorValue, EightDigitsTakeAlphaFirst)
{
    // "#AARRGGBB": alpha 0x12, red 0x34, green 0x56, blue 0x78.
    EXPECT_EQ(ParseColor("#12345678", nullptr), 0x12785634u);
    EXPECT_EQ(ParseColor("#FFFFFFFF", nullptr), kUnset);
}

TEST(SkinColorValue, PairsReadOneOrTwoColours)
{
    // A single colour fills both places, and so does a first colour followed by anything but a
    // semicolon with a colour after it.
    struct {
        const char *text;
        LQACOLOR first, second;
    } cases[] = {
        {"#FF0000", 0x0000FF, 0x0000FF},
        {"#FF0000 ; #0000FF", 0x0000FF, 0xFF0000},
        {"#FF0000;#0000FF", 0x0000FF, 0xFF0000},
        {"#FF0000 ;", 0x0000FF, 0x0000FF},
        {"#FF0000 x #0000FF", 0x0000FF, 0x0000FF},
    };
    for (const auto &c : cases) {
        // Starts with values no case expects, so a place left unwritten shows up.
        LQACOLOR pair[2] = {1, 2};
        lqa::ParseColorPair(c.text, pair);
        EXPECT_EQ(pair[0], c.first) << c.text;
        EXPECT_EQ(pair[1], c.second) << c.text;
    }
}

GRADIENT Preset()
{
    // Start and end hold 7 and 8, which no case expects, so both must be overwritten; the rest
    // begins as a gradient with no middle colours.
    return GRADIENT{7, 8, 0, kUnset, 0, kUnset, 0};
}

TEST(SkinGradientValue, PartsAndTheHorizontalMark)
{
    // The mark counts, in either case, after the second colour, the third, the first position or a
    // fourth colour without position. After a lone colour or after the second position it has no
    // effect, and horizontal stays 0.
    struct {
        const char *text;
        GRADIENT expect;
    } cases[] = {
        {"#FFFFFF; #000000 H", {0xFFFFFF, 0, 1, kUnset, 0, kUnset, 0}},
        {"#FFFFFF H", {0xFFFFFF, 0xFFFFFF, 0, kUnset, 0, kUnset, 0}},
        {"#FF0000; #0000FF", {0x0000FF, 0xFF0000, 0, kUnset, 0, kUnset, 0}},
        {"#FF0000; #0000FF; #00FF00 [10]; #FFFFFF [20] H", {0x0000FF, 0xFF0000, 0, 0x00FF00, 10, 0xFFFFFF, 20}},
        {"#FF0000; #0000FF; #00FF00 [ 10] h", {0x0000FF, 0xFF0000, 1, 0x00FF00, 10, kUnset, 0}},
        {"#FF0000; #0000FF; #00FF00 H", {0x0000FF, 0xFF0000, 1, 0x00FF00, 0, kUnset, 0}},
        {"#FF0000; #0000FF; #00FF00 [10]; #FFFFFF H", {0x0000FF, 0xFF0000, 1, 0x00FF00, 10, 0xFFFFFF, 0}},
        // Without a first position the fourth colour is never read.
        {"#FF0000; #0000FF; #00FF00; #FFFFFF", {0x0000FF, 0xFF0000, 0, 0x00FF00, 0, kUnset, 0}},
    };
    for (const auto &c : cases) {
        // A fresh preset for each case, so nothing carries over from the one before.
        GRADIENT g = Preset();
        lqa::ParseGradient(c.text, &g);
        EXPECT_EQ(g.start, c.expect.start) << c.text;
        EXPECT_EQ(g.end, c.expect.end) << c.text;
        EXPECT_EQ(g.horizontal, c.expect.horizontal) << c.text;
        EXPECT_EQ(g.middle1, c.expect.middle1) << c.text;
        EXPECT_EQ(g.middle1Pos, c.expect.middle1Pos) << c.text;
        EXPECT_EQ(g.middle2, c.expect.middle2) << c.text;
        EXPECT_EQ(g.middle2Pos, c.expect.middle2Pos) << c.text;
    }
}

TEST(SkinIntegerValue, ListsAndOverflow)
{
    // Filled with 9 so that the 0 expected in the last place shows that a missing number is
    // written as 0, not left alone.
    int32_t v[4] = {9, 9, 9, 9};
    lqa::ParseIntList("1, 2,,3", v, 4);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[3], 0);
    // A space separates as well as a comma, and a number too large for 32 bits stops at INT32_MAX
    // instead of wrapping.
    lqa::ParseIntList("-5 99999999999", v, 2);
    EXPECT_EQ(v[0], -5);
    EXPECT_EQ(v[1], INT32_MAX);
}

TEST(SkinFontStyleValue, WordsAddTheirBits)
{
    // Bold is 1, italic 2, underline 4 and antialias 8, so "Bold + Antialias" is 9. Case does not
    // matter, but only whole words count: "boldface" adds nothing.
    struct {
        const char *text;
        uint32_t style;
    } cases[] = {
        {"Bold + Antialias", 9}, {"italic|UNDERLINE", 6}, {"bold&italic,underline antialias", 15},
        {"boldface", 0},         {"", 0},                 {"+ + bold", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lqa::ParseFontStyle(c.text), c.style) << c.text;
    // Only the first 255 characters count.
    std::string longText(255, ' ');
    // The word begins at the 256th character and is not seen; behind 250 spaces it ends at the
    // 254th and is.
    EXPECT_EQ(lqa::ParseFontStyle((longText + "bold").c_str()), 0u);
    EXPECT_EQ(lqa::ParseFontStyle((std::string(250, ' ') + "bold").c_str()), 1u);
}

} // namespace

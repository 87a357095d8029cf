/*
 * Fixes the one-line text shown for an HRESULT: a blank, the code as eight uppercase hex digits, a
 * dash and a description. The description comes from the first source that has one: our own text
 * for the code, the system's text, then DirectShow's, and "Unknown Error." at the end. Texts are
 * passed in as arguments, so no case depends on what the platform answers.
 */
#include "app/services/HResultFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(HResultFormat, SystemTextComesFirstWithItsLineBreak)
{
    EXPECT_EQ(" 0x80004005 - Unspecified error\r\n", ComposeHResultText(0x80004005u, "Unspecified error\r\n", "ds"));
}

TEST(HResultFormat, DirectShowTextWhenTheSystemHasNone)
{
    EXPECT_EQ(" 0x80040209 - The operation cannot be performed because the pins are not connected.",
              ComposeHResultText(0x80040209u, "",
                                 "The operation cannot be performed because the pins are not connected."));
    // A null text counts the same as an empty one.
    EXPECT_EQ(" 0x80040209 - x", ComposeHResultText(0x80040209u, nullptr, "x"));
}

TEST(HResultFormat, UnknownWhenNobodyKnowsTheCode)
{
    EXPECT_EQ(" 0x8004FFFF - Unknown Error.", ComposeHResultText(0x8004FFFFu, nullptr, nullptr));
    EXPECT_EQ(" 0x00000000 - Unknown Error.", ComposeHResultText(0, "", ""));
}

} // namespace

namespace {

// Wine's DirectShow answers every code with "Error: 0x<code>", which showed the code twice.
TEST(HResultFormat, ATextThatOnlyRepeatsTheCodeCountsAsNone)
{
    // The number is shown in uppercase, so the lowercase repetition has to be recognised too.
    EXPECT_EQ(" 0x8004FFFF - Unknown Error.", ComposeHResultText(0x8004FFFFu, "", "Error: 0x8004ffff"));
    EXPECT_EQ(" 0x8004FFFF - Unknown Error.", ComposeHResultText(0x8004FFFFu, nullptr, "Error: 0x8004FFFF"));
    // A text that does not hold the code must pass through unchanged.
    EXPECT_EQ(" 0x80040209 - Not connected.", ComposeHResultText(0x80040209u, nullptr, "Not connected."));
}

TEST(HResultFormat, CodesAUserMeetsHaveOurOwnText)
{
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x80040218u, " 0x80040218 - No filter can read this file."},                  // VFW_E_CANNOT_RENDER
        {0x80040240u, " 0x80040240 - No filter can read this file."},                  // VFW_E_UNKNOWN_FILE_TYPE
        {0x8004025Du, " 0x8004025D - The source has no video that can be converted."}, // VFW_E_UNSUPPORTED_VIDEO
        {0x8004025Cu, " 0x8004025C - The source has no sound that can be converted."}, // VFW_E_UNSUPPORTED_AUDIO
        {0x80070002u, " 0x80070002 - The file was not found."},
        {0x80070005u, " 0x80070005 - Access to the file was denied."},
        {0x80070070u, " 0x80070070 - The disk is full."},
        {0x80040A01u, " 0x80040A01 - No resize code fits this processor."},           // the resizer not made
        {0x8007007Bu, " 0x8007007B - The file name is not valid."},
    };
    for (const auto& c : cases) {
        // Our own text wins twice: over a DirectShow text that only repeats the code, and over
        // real words from the system, whose line break is then absent as well.
        EXPECT_EQ(c.text, ComposeHResultText(c.code, "", "Error: stub")) << std::hex << c.code;
        EXPECT_EQ(c.text, ComposeHResultText(c.code, "The system's words\r\n", nullptr)) << std::hex << c.code;
    }
    // A code without a text of our own gives null, not an empty string. It is the code whose
    // system text the first test expects.
    EXPECT_EQ(nullptr, UserErrorText(0x80004005u));
}

} // namespace

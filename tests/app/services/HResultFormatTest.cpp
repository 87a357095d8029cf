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
    EXPECT_EQ(" 0x80040209 - x", ComposeHResultText(0x80040209u, nullptr, "x"));
}

TEST(HResultFormat, UnknownWhenNobodyKnowsTheCode)
{
    EXPECT_EQ(" 0x8004FFFF - Unknown Error.", ComposeHResultText(0x8004FFFFu, nullptr, nullptr));
    EXPECT_EQ(" 0x00000000 - Unknown Error.", ComposeHResultText(0, "", ""));
}

} // namespace

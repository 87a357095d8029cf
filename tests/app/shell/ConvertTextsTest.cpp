// The conversion driver's texts, worked by hand.
#include "app/shell/ConvertTexts.h"

#include <gtest/gtest.h>

namespace {

// Fractions of a second are cut, not rounded: 3725400 ms is 3725 s, thus 1h 2m 5s with 400 ms
// dropped. The last case is the largest uint32_t: 4294967 s is 1193 h with 167 s left, 2m 47s, so
// hours run on without turning into days.
TEST(ConvertTexts, TimeUsedInWholeHoursMinutesAndSeconds)
{
    const struct {
        uint32_t ms;
        const char* text;
    } cases[] = {
        {0, "0h 0m 0s"},
        {999, "0h 0m 0s"},
        {59999, "0h 0m 59s"},
        {60000, "0h 1m 0s"},
        {3599999, "0h 59m 59s"},
        {3600000, "1h 0m 0s"},
        {3725400, "1h 2m 5s"},
        {4294967295u, "1193h 2m 47s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, FormatTimeUsed(c.ms)) << c.ms;
}

// Only the file kind names its source; the DVD and capture texts leave it out. An empty error text
// drops the whole "Error:" part.
TEST(ConvertTexts, FinishedAndFailedLinesByKind)
{
    EXPECT_EQ("C:\\in\\a.avi convert finished! Time used: 1h 2m 5s.",
              BuildFinishedText(TaskKindFile, "C:\\in\\a.avi", 3725400));
    EXPECT_EQ("DVD Convert finished! Time used: 0h 0m 3s.", BuildFinishedText(TaskKindDvd, "D:\\VIDEO_TS", 3000));
    EXPECT_EQ("Record done! Time used: 0h 1m 1s.", BuildFinishedText(TaskKindCapture, "Capture Source", 61000));

    EXPECT_EQ("C:\\in\\a.avi convert failed! Error: Bad file.", BuildFailedText(TaskKindFile, "C:\\in\\a.avi", "Bad file."));
    EXPECT_EQ("DVD Convert failed!", BuildFailedText(TaskKindDvd, "D:\\VIDEO_TS", ""));
    EXPECT_EQ("Record failed! Error: x", BuildFailedText(TaskKindCapture, "Capture Source", "x"));
}

// The folder may come with or without a trailing backslash, and both must give one separator.
TEST(ConvertTexts, ShutdownByItsFullPathWithTheComment)
{
    const std::string expected =
        "\"C:\\windows\\system32\\shutdown.exe\" -s -t 60 -c \"\n\n\rYour PC is shutting down by Kinovar!\" -f";
    EXPECT_EQ(expected, BuildShutdownCommand("C:\\windows\\system32"));
    EXPECT_EQ(expected, BuildShutdownCommand("C:\\windows\\system32\\"));
}

}  // namespace

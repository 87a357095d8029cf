/*
 * Checks the two text steps behind a log entry, with no file involved: formatting a message from
 * its arguments, and building the stamped line around it. The time is passed in as numbers, so
 * exact results can be compared. Both steps write to a buffer of the caller and cut what is too
 * long.
 */
#include "app/services/LogLine.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

// Turns a plain argument list into the va_list that the tested function takes.
bool Format(char* out, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = FormatLogMessage(out, capacity, format, args);
    va_end(args);
    return ok;
}

TEST(LogLine, StampsTimeAndClosesWithBlankAndNewLine)
{
    // The extra character is for the terminating null.
    char line[kLogLineMax + 1];
    const size_t n = BuildLogLine(line, 1, 2, 3, "Kinovar Log begin.");
    EXPECT_EQ("[01:02:03] Kinovar Log begin. \n", std::string(line));
    EXPECT_EQ(n, std::string(line).size());
}

TEST(LogLine, MessageStartingWithNewLineKeepsIt)
{
    char line[kLogLineMax + 1];
    BuildLogLine(line, 23, 59, 0, "\nCCnvManagerBase::FinishAviGraph [ x ] - Failed: 0x80004005");
    EXPECT_EQ("[23:59:00] \nCCnvManagerBase::FinishAviGraph [ x ] - Failed: 0x80004005 \n", std::string(line));
}

TEST(LogLine, LongMessageIsCutSoTheLineKeepsItsEnd)
{
    char line[kLogLineMax + 1];
    const std::string message(300, 'x');
    const size_t n = BuildLogLine(line, 12, 0, 0, message.c_str());
    const std::string text(line);
    EXPECT_EQ(259u, n);
    EXPECT_EQ(259u, text.size());
    EXPECT_EQ("[12:00:00] ", text.substr(0, 11));
    EXPECT_EQ(" \n", text.substr(257));
    // 11 characters of stamp + 246 of message + blank and line feed = 259.
    EXPECT_EQ(std::string(246, 'x'), text.substr(11, 246));
}

TEST(LogLine, NullMessageGivesEmptyText)
{
    char line[kLogLineMax + 1];
    BuildLogLine(line, 0, 0, 0, nullptr);
    // One blank belongs to the stamp, the other closes the line.
    EXPECT_EQ("[00:00:00]  \n", std::string(line));
}

TEST(LogMessage, FormatsArguments)
{
    char message[kLogLineMax + 1];
    ASSERT_TRUE(Format(message, sizeof message, "%s - Failed: 0x%08X", "CDSGraphBase::Run", 0x80004005u));
    EXPECT_EQ("CDSGraphBase::Run - Failed: 0x80004005", std::string(message));
}

TEST(LogMessage, OverlongMessageIsCutNotDropped)
{
    char message[kLogLineMax + 1];
    const std::string longText(300, 'y');
    // Cutting still counts as success; only the null format below is refused.
    ASSERT_TRUE(Format(message, sizeof message, "%s", longText.c_str()));
    EXPECT_EQ(std::string(kLogLineMax, 'y'), std::string(message));
}

TEST(LogMessage, NullFormatIsRefused)
{
    char message[kLogLineMax + 1] = "stale";
    EXPECT_FALSE(Format(message, sizeof message, nullptr));
    // A refusal also empties the buffer, so old text cannot be taken for a message.
    EXPECT_EQ("", std::string(message));
}

} // namespace

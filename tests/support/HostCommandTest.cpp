#include <gtest/gtest.h>

#include <string>

#include "tests/support/HostCommand.h"

namespace kvtest {
namespace {

TEST(HostCommand, RunsWithArgumentsAndReturnsTheExitCode)
{
    if (!HostCommandAvailable())
        GTEST_SKIP() << "host programs cannot be run from this build";
    // An argument with spaces and quotes reaches the program unchanged: no shell in between.
    HostCommandResult r = RunHostCommand({"/usr/bin/printf", "%s|", "a b", "'c'", "$HOME"});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("a b|'c'|$HOME|", r.output);

    HostCommandResult fail = RunHostCommand({"/usr/bin/test", "1", "=", "2"});
    ASSERT_TRUE(fail.started) << fail.error;
    EXPECT_EQ(1, fail.exitCode);
}

TEST(HostCommand, MissingProgramIsNotStarted)
{
    if (!HostCommandAvailable())
        GTEST_SKIP() << "host programs cannot be run from this build";
    HostCommandResult r = RunHostCommand({"/usr/bin/no-such-program-here"});
    EXPECT_FALSE(r.started);
    EXPECT_NE("", r.error);
}

TEST(HostCommand, LargeOutputArrivesWhole)
{
    if (!HostCommandAvailable())
        GTEST_SKIP() << "host programs cannot be run from this build";
    // About 3.4 MB of text: more than the first buffer the Wine bridge is given.
    HostCommandResult r = RunHostCommand({"/usr/bin/seq", "1", "500000"});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(0, r.exitCode);
    size_t expected = 0;
    for (int n = 1; n <= 500000; ++n)
        expected += std::to_string(n).size() + 1;
    EXPECT_EQ(expected, r.output.size());
    EXPECT_EQ("499999\n500000\n", r.output.substr(r.output.size() - 14));
}

}  // namespace
}  // namespace kvtest

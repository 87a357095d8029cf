/*
 * Hooks into GoogleTest's end-of-test event, where the result is known, and finds the folder again
 * from the suite and test names.
 */
#include "tests/support/ScratchCleanup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/ScratchDir.h"

namespace kvtest {

namespace {

class CScratchCleanup : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &info) override
    {
        // A skipped test has not failed either, so its folder goes too.
        if (!info.result()->Failed())
            RemoveScratch(info.test_suite_name(), info.name());
    }
};

}  // namespace

void InstallScratchCleanup()
{
    const char *keep = std::getenv("KV_KEEP_TESTDATA");
    if (keep && std::strcmp(keep, "1") == 0)
        return;
    ::testing::UnitTest::GetInstance()->listeners().Append(new CScratchCleanup);
}

}  // namespace kvtest

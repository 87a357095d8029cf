// The scratch folder of the running GoogleTest test: testdata/<suite>/<test>.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/ScratchDir.h"

namespace kvtest {

inline CScratchDir ScratchForCurrentTest()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return CScratchDir(info ? info->test_suite_name() : "no_suite", info ? info->name() : "no_test");
}

}  // namespace kvtest

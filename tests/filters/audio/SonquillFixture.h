// The fixture of the graph tests: the multithreaded apartment and a graph holding Sonquill.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/filters/audio/SonquillTestKit.h"

namespace sqtest {

class SonquillGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        graph.reset(new CSonquillGraph());
        ASSERT_EQ(S_OK, graph->Init());
    }
    void TearDown() override
    {
        graph.reset();
        CoUninitialize();
    }

    std::unique_ptr<CSonquillGraph> graph;
};

}  // namespace sqtest

// GoogleTest fixture: a COM apartment and a fresh encoder graph per test, DirectShow log
// lines on stderr.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "tests/filters/video/mp4enc/Mp4EncoderTestKit.h"

namespace kvtest {

class EncoderGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogSink([](const char *line) { fputs(line, stderr); });
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        g.reset(new CEncoderGraph);
        ASSERT_TRUE(g->Create()) << g->error;
    }
    void TearDown() override
    {
        ReleaseFilters();
        g.reset();
        CoUninitialize();
    }
    // Lets go of filters a test holds besides the graph's, before the apartment closes.
    virtual void ReleaseFilters() {}

    std::unique_ptr<CEncoderGraph> g;
};

}  // namespace kvtest

// Test fixture: COM, a Wine filter graph, a scratch folder and the DirectShow log on stderr.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/platform/wine/filters/StandInTestKit.h"
#include "tests/support/FfProbe.h"
#include "tests/support/GraphRun.h"
#include "tests/support/TestScratch.h"

namespace kvtest {

class StandInTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, though TearDown still runs. The log
    // sink is set first so that messages from the remaining steps are seen too.
    void SetUp() override
    {
        SetLogSink([](const char *line) { fputs(line, stderr); });
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        ASSERT_EQ(S_OK, g.Create(CLSID_FilterGraph));
    }
    void TearDown() override
    {
        // The graph goes first, while the fixture's own references still keep the sources alive.
        g.Reset();
        for (CTestSource *s : m_sources)
            s->Release();
        m_sources.clear();
    }

    std::string File(const std::string &name) const { return m_scratch.File(name); }
    // The fixture owns the returned pointer and releases it in TearDown, so tests must not release
    // it. It is null if the source could not be created.
    CTestSource *Source(const CMediaType &mt, std::vector<TestFrame> frames, LPCWSTR name = L"Source")
    {
        CTestSource *s = nullptr;
        EXPECT_EQ(S_OK, AddSource(g.graph.Get(), mt, std::move(frames), name, &s));
        if (s)
            m_sources.push_back(s);
        return s;
    }
    ComPtr<IBaseFilter> Filter(const CLSID &clsid, LPCWSTR name)
    {
        ComPtr<IBaseFilter> f;
        EXPECT_EQ(S_OK, AddFilter(g.graph.Get(), clsid, name, f));
        return f;
    }
    ComPtr<IBaseFilter> Writer(const std::string &path, bool overwrite = true)
    {
        ComPtr<IBaseFilter> f = Filter(CLSID_FileWriter, L"File Writer");
        if (f) {
            EXPECT_EQ(S_OK, SetOutputFile(f.Get(), path, overwrite));
        }
        return f;
    }
    // Runs until EC_COMPLETE, then stops.
    void RunToCompletion()
    {
        GraphRunResult r = RunGraphUntilDone(g.graph.Get(), 60000);
        // S_FALSE from Run means that the graph is still on its way to the running state, which is
        // no error, so it counts as S_OK.
        ASSERT_EQ(S_OK, r.runHr == S_FALSE ? S_OK : r.runHr);
        ASSERT_TRUE(r.completed) << "aborted " << r.aborted << " " << HResultText(r.abortHr);
        ASSERT_TRUE(SUCCEEDED(r.stopHr));
    }
    // Runs until every source has delivered everything, then stops without end of stream
    // having reached the writers.
    void RunThenStop()
    {
        HRESULT hr = g.control->Run();
        ASSERT_TRUE(SUCCEEDED(hr)) << HResultText(hr);
        for (CTestSource *s : m_sources)
            ASSERT_TRUE(s->WaitPlayed(60000));
        ASSERT_TRUE(SUCCEEDED(g.control->Stop()));
    }

    // Members are destroyed in reverse order, so COM is declared first to outlast the graph and
    // all else that may hold interfaces.
    CComScope m_com;
    CScratchDir m_scratch = ScratchForCurrentTest();
    TestGraph g;
    std::vector<CTestSource *> m_sources;
};

}  // namespace kvtest

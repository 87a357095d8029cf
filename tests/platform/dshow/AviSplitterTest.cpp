// A real file through Wine's filters: a generated BGR24 AVI read by Wine's AVI splitter,
// through the test transform into the test sink.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

#include "tests/platform/dshow/DShowTestKit.h"
#include "tests/platform/dshow/TestInvert.h"
#include "tests/support/AviWriter.h"
#include "tests/support/ScratchDir.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

// Widens byte by byte, which is exact for ASCII paths. The cast through unsigned char keeps a byte
// such as 0xE9 at 0x00E9 instead of sign-extending it.
std::wstring Wide(const std::string &s)
{
    std::wstring w(s.size(), L'\0');
    for (size_t i = 0; i < s.size(); ++i)
        w[i] = wchar_t(static_cast<unsigned char>(s[i]));
    return w;
}

// Prepares the file and a graph that holds the transform and the sink, still unconnected. Each
// test builds its own connections and then calls RunAndCheck, so both ways of building the graph
// must give the same samples.
class AviThroughTransform : public ::testing::Test, protected TestGraph {
protected:
    void SetUp() override
    {
        SetLogSink([](const char *line) { fputs(line, stderr); });
        // SUCCEEDED also accepts S_FALSE, returned when the thread is already initialized; that
        // call too needs the CoUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        CScratchDir dir(info->test_suite_name(), info->name());
        ASSERT_TRUE(dir.Ok()) << dir.Error();
        path = dir.File("bgr24.avi");
        params.video = AviVideo::Bgr24;
        params.width = 64;
        params.height = 48;
        params.audio = false;
        params.durationMs = 400;  // 10 frames at 25 fps
        std::string error;
        ASSERT_TRUE(WriteAvi(path, params, &layout, &error)) << error;
        ASSERT_EQ(10u, layout.frames);

        ASSERT_EQ(S_OK, Create(CLSID_FilterGraph));
        // Attach takes over the reference that Create returns; an ordinary assignment would add a
        // second one and leak the filter.
        invert.Attach(CTestInvert::Create());
        ASSERT_EQ(S_OK, CTestSink::Create(CMediaType(&MEDIATYPE_Video), sink.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, graph->AddFilter(invert.Get(), L"Invert"));
        ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), L"Sink"));
    }
    void TearDown() override
    {
        // The graph is stopped and released before the filters, and every COM pointer is gone
        // before CoUninitialize.
        TestGraph::Reset();
        sink.Reset();
        invert.Reset();
        CoUninitialize();
    }

    void RunAndCheck()
    {
        LONGLONG duration = 0;
        ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
        // At 25 fps a frame lasts 40 ms, which is 400000 units of 100 ns, so 10 frames make
        // 4000000.
        EXPECT_EQ(10 * 400000LL, duration);

        ASSERT_TRUE(SUCCEEDED(control->Run()));
        // Completion is signalled after the end of the stream has reached the sink, so the sample
        // list read next is final.
        ASSERT_TRUE(WaitForEventCode(events.Get(), EC_COMPLETE, 20000));
        std::vector<ReceivedSample> got = sink->Samples();
        ASSERT_EQ(size_t(layout.frames), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(got[i].timeValid);
            EXPECT_EQ(REFERENCE_TIME(i) * 400000, got[i].start);
            // The written frame is generated again from the same parameters; the transform must
            // have turned a byte of 10 into 245.
            std::vector<uint8_t> frame = AviFrameBytes(params, int(i));
            // A fatal check, because the loop below indexes the received data by the expected
            // size.
            ASSERT_EQ(long(frame.size()), got[i].length);
            size_t mismatches = 0;
            // Counting first gives one failure per frame instead of one for each wrong byte.
            for (size_t b = 0; b < frame.size(); ++b)
                mismatches += got[i].data[b] != BYTE(255 - frame[b]);
            EXPECT_EQ(0u, mismatches);
        }
    }

    std::string path;
    AviParams params;
    AviLayout layout;
    ComPtr<CTestInvert> invert;
    ComPtr<CTestSink> sink;
};

TEST_F(AviThroughTransform, SplitterConnectedByHand)
{
    ComPtr<IBaseFilter> reader, splitter;
    ASSERT_EQ(S_OK, graph->AddSourceFilter(Wide(path).c_str(), L"Reader", reader.GetAddressOf()));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void **>(splitter.GetAddressOf())));
    ASSERT_EQ(S_OK, graph->AddFilter(splitter.Get(), L"Splitter"));
    // Connect from the source downwards: the splitter has output pins only once its input is
    // connected and the file header has been read.
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), reader.Get(), splitter.Get()));
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), splitter.Get(), invert.Get()));
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), invert.Get(), sink.Get()));
    RunAndCheck();
}

TEST_F(AviThroughTransform, RenderFileUsesTheFiltersAlreadyInTheGraph)
{
    // The sink would take the splitter's video directly; make the graph go through the transform.
    sink->RequirePeer(invert.Get());
    HRESULT hr = graph->RenderFile(Wide(path).c_str(), nullptr);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    ComPtr<IPin> sinkIn, peer;
    ASSERT_EQ(S_OK, sink->FindPin(L"In", sinkIn.GetAddressOf()));
    ASSERT_EQ(S_OK, sinkIn->ConnectedTo(peer.GetAddressOf()));
    // QueryPinInfo returns pFilter with a reference, hence the Release after the comparison.
    PIN_INFO info;
    ASSERT_EQ(S_OK, peer->QueryPinInfo(&info));
    EXPECT_EQ(static_cast<IBaseFilter *>(invert.Get()), info.pFilter);
    info.pFilter->Release();
    RunAndCheck();
}

}  // namespace

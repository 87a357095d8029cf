// The test sink's own behaviour inside Wine's filter graph: its predicate chooses the media
// type, and EC_COMPLETE waits for the running state as a renderer's does.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "tests/support/AviWriter.h"
#include "tests/support/GraphRun.h"
#include "tests/support/TestScratch.h"
#include "tests/support/TestSink.h"

namespace kvtest {
namespace {

using Microsoft::WRL::ComPtr;

// SetUp leaves a 600 ms AVI on disk and an empty graph; the sink comes later, from Render, because
// its pins differ from test to test. A test that needs another kind of file rewrites m_path before
// it calls Render, as PredicateChoosesTheConnectionType does.
class TestSinkInGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(m_com.Result())) << HResultText(m_com.Result());
        CScratchDir dir = ScratchForCurrentTest();
        ASSERT_TRUE(dir.Ok()) << dir.Error();
        m_params.durationMs = 600;
        m_path = dir.File("fixture.avi");
        std::string error;
        ASSERT_TRUE(WriteAvi(m_path, m_params, &m_layout, &error)) << error;
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
        ASSERT_EQ(S_OK, hr) << HResultText(hr);
    }

    // Builds the playback graph around a new sink. The sink joins the graph before RenderFile,
    // since the graph builder tries filters already present before it looks for others, so the
    // decoded streams end in the test pins and not in a default renderer. A call that outlasts 30
    // s comes back as E_ABORT.
    HRESULT Render(const std::vector<SinkPinSpec> &pins)
    {
        HRESULT hr = CTestSink::Create(pins, m_sink.ReleaseAndGetAddressOf());
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = m_graph->AddFilter(m_sink.Get(), L"Test sink")))
            return hr;
        bool timedOut = false;
        IGraphBuilder *graph = m_graph.Get();
        std::wstring file = Widen(m_path);
        // The lambda copies the path and the raw graph pointer, so it reads nothing from this
        // stack frame; m_graph holds the reference that keeps the graph alive.
        hr = CallWithDeadline([=]() { return graph->RenderFile(file.c_str(), nullptr); }, 30000, &timedOut);
        return timedOut ? E_ABORT : hr;
    }

    // Members are destroyed in reverse order, so the sink and graph references go before the COM
    // scope that stands first.
    CComScope m_com;
    AviParams m_params;
    AviLayout m_layout;
    std::string m_path;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<CTestSink> m_sink;
};

TEST_F(TestSinkInGraph, PredicateChoosesTheConnectionType)
{
    // Wine's splitter decodes a YUY2 file and offers RGB24 first; a sink that takes only RGB32
    // gets RGB32.
    m_params.video = AviVideo::Yuy2;
    std::string error;
    ASSERT_TRUE(WriteAvi(m_path, m_params, &m_layout, &error)) << error;
    // RenderFile has success codes for a partly rendered file, so S_OK, not SUCCEEDED, is what
    // shows that both streams found a pin.
    ASSERT_EQ(S_OK, Render({{L"Video", AcceptSubtype(MEDIATYPE_Video, MEDIASUBTYPE_RGB32), false},
                            {L"Audio", AcceptMajorType(MEDIATYPE_Audio), false}}));
    SinkPinStats video = m_sink->Stats(0);
    ASSERT_TRUE(video.connected);
    EXPECT_TRUE(video.connectionType.subtype == MEDIASUBTYPE_RGB32);
    const VIDEOINFOHEADER *vih = video.connectionType.VideoInfo();
    ASSERT_NE(nullptr, vih);
    EXPECT_EQ(32, vih->bmiHeader.biBitCount);

    // The pin reports the same type through IPin, and names itself.
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(S_OK, m_sink->Pin(0)->ConnectionMediaType(&mt));
    EXPECT_TRUE(mt.subtype == MEDIASUBTYPE_RGB32);
    EXPECT_EQ(video.connectionType.format.size(), mt.cbFormat);
    CoTaskMemFree(mt.pbFormat);
    ComPtr<IPin> found;
    EXPECT_EQ(S_OK, m_sink->FindPin(L"Audio", &found));
    EXPECT_EQ(m_sink->Pin(1), found.Get());
    EXPECT_EQ(VFW_E_NOT_FOUND, m_sink->FindPin(L"Other", &found));

    GraphRunResult run = RunGraphUntilDone(m_graph.Get(), 60000);
    ASSERT_TRUE(run.completed) << HResultText(run.runHr) << " " << HResultText(run.abortHr);
    EXPECT_EQ(static_cast<int64_t>(m_layout.frames), m_sink->Stats(0).samples);
    // RGB32 takes four bytes a pixel, which keeps rows on a 4-byte boundary without padding, so
    // the total is exactly frames * 4 * width * height.
    EXPECT_EQ(static_cast<int64_t>(m_layout.frames) * 4 * m_params.width * m_params.height, m_sink->Stats(0).bytes);
}

TEST_F(TestSinkInGraph, PinRefusesTypesItsPredicateRejects)
{
    ASSERT_EQ(S_OK, Render({{L"Video", AcceptMajorType(MEDIATYPE_Video), false},
                            {L"Audio", AcceptMajorType(MEDIATYPE_Audio), false}}));
    ComPtr<IPin> peer;
    ASSERT_EQ(S_OK, m_sink->Pin(1)->ConnectedTo(&peer));
    AM_MEDIA_TYPE video = {};
    video.majortype = MEDIATYPE_Video;
    AM_MEDIA_TYPE audio = {};
    audio.majortype = MEDIATYPE_Audio;
    // Refusal is S_FALSE, which SUCCEEDED would let through, hence the exact comparison. Zeroed
    // types with just a major type are enough, as this pin was given AcceptMajorType.
    EXPECT_EQ(S_FALSE, m_sink->Pin(1)->QueryAccept(&video));
    EXPECT_EQ(S_OK, m_sink->Pin(1)->QueryAccept(&audio));
    // Already connected: a second connection is refused whatever the type.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_sink->Pin(1)->ReceiveConnection(peer.Get(), &audio));
}

TEST_F(TestSinkInGraph, CompleteWaitsForRunWhenStreamsEndWhilePaused)
{
    ASSERT_EQ(S_OK, Render({{L"Video", AcceptMajorType(MEDIATYPE_Video), false},
                            {L"Audio", AcceptMajorType(MEDIATYPE_Audio), false}}));
    ComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, m_graph.As(&control));

    // The sink does not hold samples back while paused, so the whole file arrives.
    HRESULT hr = CallWithDeadline([&]() { return control->Pause(); }, 30000);
    ASSERT_TRUE(SUCCEEDED(hr)) << HResultText(hr);
    ASSERT_TRUE(m_sink->WaitAllEnded(30000)) << "streams did not end while paused";
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_sink->EndOfStreamEvent(0), 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_sink->EndOfStreamEvent(1), 0));
    // Both streams have ended, yet the filter is still paused, so no EC_COMPLETE may have gone
    // out.
    EXPECT_EQ(0, m_sink->CompleteNotifications());

    GraphRunResult run = RunGraphUntilDone(m_graph.Get(), 30000);
    EXPECT_TRUE(run.completed) << "EC_COMPLETE did not follow Run";
    EXPECT_EQ(1, m_sink->CompleteNotifications());
    // The paused pass already delivered the file; a count equal to the frames written shows that
    // Run did not deliver it again.
    EXPECT_EQ(static_cast<int64_t>(m_layout.frames), m_sink->Stats(0).samples);
    EXPECT_EQ(static_cast<int64_t>(m_layout.audioBytes), m_sink->Stats(1).bytes);
}

TEST_F(TestSinkInGraph, SecondRunStartsAFreshStream)
{
    ASSERT_EQ(S_OK, Render({{L"Video", AcceptMajorType(MEDIATYPE_Video), false},
                            {L"Audio", AcceptMajorType(MEDIATYPE_Audio), false}}));
    GraphRunResult first = RunGraphUntilDone(m_graph.Get(), 60000);
    ASSERT_TRUE(first.completed);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_sink->AllEndedEvent(), 0));

    // After Stop the graph starts from the beginning again: counts are reset by hand, the
    // end-of-stream state by the sink itself.
    m_sink->ResetCounts();
    // A zero timeout reads the event's state without waiting: WAIT_TIMEOUT means ResetCounts
    // cleared what the first pass had set.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(m_sink->AllEndedEvent(), 0));
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, m_graph.As(&seeking));
    LONGLONG zero = 0;
    // Puts the start at zero explicitly, so the second pass does not depend on where the first
    // left the position. The stop position is untouched, which is why its pointer may be null.
    seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    GraphRunResult second = RunGraphUntilDone(m_graph.Get(), 60000);
    ASSERT_TRUE(second.completed);
    // One and not two, because ResetCounts also cleared the first pass's notification.
    EXPECT_EQ(1, m_sink->CompleteNotifications());
    EXPECT_EQ(static_cast<int64_t>(m_layout.frames), m_sink->Stats(0).samples);
    EXPECT_EQ(static_cast<int64_t>(m_layout.audioBytes), m_sink->Stats(1).bytes);
}

}  // namespace
}  // namespace kvtest

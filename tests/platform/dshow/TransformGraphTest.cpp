// The transform base in Wine's filter graphs: test source -> CTestInvert -> test sink.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>

#include "tests/platform/dshow/DShowTestKit.h"
#include "tests/platform/dshow/TestInvert.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

const REFERENCE_TIME kFrame = 400000;  // 25 fps
const LONG kWidth = 32, kHeight = 16;

struct GraphKind {
    const char *name;
    const CLSID *clsid;
};

// A renderer asks the upstream output pin for IMediaSeeking while it takes the end of
// stream, which the transform delivers with its streaming lock held; Stop meanwhile holds the
// filter lock and waits for the streaming lock. The seeking interface must therefore be
// given out while another thread holds the filter lock.
TEST(TransformOutputPin, GivesItsSeekingWhileAnotherThreadHoldsTheFilterLock)
{
    CTestInvert *filter = CTestInvert::Create();
    ASSERT_TRUE(filter);
    CBasePin *output = filter->GetPin(1);
    ASSERT_TRUE(output);
    struct Ask {
        CBasePin *pin;
        IMediaSeeking *seeking = nullptr;
        HRESULT hr = E_PENDING;
    } ask{output};
    HANDLE thread;
    {
        CAutoLock held(&filter->FilterLock());
        thread = CreateThread(
            nullptr, 0,
            [](LPVOID p) -> DWORD {
                auto *a = static_cast<Ask *>(p);
                a->hr = a->pin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(&a->seeking));
                return 0;
            },
            &ask, 0, nullptr);
        ASSERT_TRUE(thread);
        // Bounded only so that a regression fails instead of hanging; it ends at once when sound.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000)) << "the pin waited for the filter lock";
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(S_OK, ask.hr);
    if (ask.seeking)
        ask.seeking->Release();
    filter->Release();
}

class TransformGraph : public ::testing::TestWithParam<GraphKind>, protected TestGraph {
protected:
    void SetUp() override
    {
        SetLogSink([](const char *line) { fputs(line, stderr); });
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, Create(*GetParam().clsid));
    }
    void TearDown() override
    {
        TestGraph::Reset();
        source.Reset();
        sink.Reset();
        invert.Reset();
        CoUninitialize();
    }

    // Builds source -> invert -> sink with `frames` frames; duration is frames * kFrame.
    void Build(int frames)
    {
        CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, kWidth, kHeight, 24, kFrame);
        srcFrames = MakeFrames(mt, frames, kFrame);
        source.Attach(CTestSource::Create(mt, srcFrames, frames * kFrame));
        CMediaType accept(&MEDIATYPE_Video);
        CTestSink::Create(accept, sink.ReleaseAndGetAddressOf());
        invert.Attach(CTestInvert::Create());
        ASSERT_TRUE(source && sink && invert);
        ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), L"Source"));
        ASSERT_EQ(S_OK, graph->AddFilter(invert.Get(), L"Invert"));
        ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), L"Sink"));
        ASSERT_EQ(S_OK, ConnectPins(graph.Get(), source.Get(), invert.Get()));
        ASSERT_EQ(S_OK, ConnectPins(graph.Get(), invert.Get(), sink.Get()));
    }

    // Runs to EC_COMPLETE; returns every event code seen before it (EC_COMPLETE included).
    std::vector<long> RunToCompletion()
    {
        std::vector<long> codes;
        EXPECT_TRUE(SUCCEEDED(control->Run()));
        for (int i = 0; i < 50; ++i) {
            long code = WaitForEvent(events.Get(), 10000);
            if (code == 0)
                break;
            codes.push_back(code);
            if (code == EC_COMPLETE)
                break;
        }
        return codes;
    }

    ComPtr<CTestSource> source;
    ComPtr<CTestSink> sink;
    ComPtr<CTestInvert> invert;
    std::vector<TestFrame> srcFrames;
};

TEST_P(TransformGraph, DeliversInvertedSamplesWithTimesAndCompletes)
{
    Build(6);
    std::vector<long> codes = RunToCompletion();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(EC_COMPLETE, codes.back());

    std::vector<ReceivedSample> got = sink->Samples();
    for (HRESULT hr : source->DeliverResults())
        EXPECT_EQ(S_OK, hr);
    ASSERT_EQ(6u, got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(got[i].timeValid);
        EXPECT_TRUE(got[i].stopValid);
        EXPECT_EQ(REFERENCE_TIME(i) * kFrame, got[i].start);
        EXPECT_EQ(REFERENCE_TIME(i + 1) * kFrame, got[i].stop);
        EXPECT_TRUE(got[i].sync);
        EXPECT_FALSE(got[i].discontinuity);
        ASSERT_EQ(long(srcFrames[i].data.size()), got[i].length);
        for (size_t b = 0; b < got[i].data.size(); b += 97)
            ASSERT_EQ(BYTE(255 - srcFrames[i].data[b]), got[i].data[b]);
    }
    EXPECT_EQ(1, sink->EndOfStreamCount());
    EXPECT_EQ(1, invert->StartCount());
    EXPECT_EQ(S_OK, control->Stop());
    EXPECT_EQ(1, invert->StopCount());
}

TEST_P(TransformGraph, SkippedSamplesRaiseQualityChangeOncePerRunAndMarkDiscontinuity)
{
    Build(6);
    invert->SkipSamples({1, 2, 4});
    std::vector<long> codes = RunToCompletion();
    for (long c : DrainEvents(events.Get()))
        codes.push_back(c);
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), long(EC_QUALITY_CHANGE)));
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), long(EC_COMPLETE)));

    std::vector<ReceivedSample> got = sink->Samples();
    ASSERT_EQ(3u, got.size());
    // Delivered: 0, 3 (after two skips), 5 (after one skip).
    EXPECT_EQ(0, got[0].start);
    EXPECT_FALSE(got[0].discontinuity);
    EXPECT_EQ(3 * kFrame, got[1].start);
    EXPECT_TRUE(got[1].discontinuity);
    EXPECT_EQ(5 * kFrame, got[2].start);
    EXPECT_TRUE(got[2].discontinuity);

    // A second run reports the skip again: the flags are reset in Pause.
    ASSERT_EQ(S_OK, control->Stop());
    codes = RunToCompletion();
    for (long c : DrainEvents(events.Get()))
        codes.push_back(c);
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), long(EC_QUALITY_CHANGE)));
    EXPECT_EQ(6u, sink->Samples().size());
}

TEST_P(TransformGraph, DurationAndSeekingReachTheSourceThroughTheTransform)
{
    Build(10);
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(10 * kFrame, duration);
    EXPECT_GT(source->DurationQueries(), 0);

    LONGLONG pos = 3 * kFrame;
    EXPECT_EQ(S_OK, seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    EXPECT_EQ(3 * kFrame, source->LastSetCurrent());

    // The output pin itself answers with the source's values.
    ComPtr<IPin> out;
    ASSERT_EQ(S_OK, invert->FindPin(L"XForm Out", out.GetAddressOf()));
    ComPtr<IMediaSeeking> pinSeeking;
    ASSERT_EQ(S_OK, out.As(&pinSeeking));
    duration = 0;
    EXPECT_EQ(S_OK, pinSeeking->GetDuration(&duration));
    EXPECT_EQ(10 * kFrame, duration);
}

INSTANTIATE_TEST_SUITE_P(WineGraphs, TransformGraph,
                         ::testing::Values(GraphKind{"FilterGraph", &CLSID_FilterGraph},
                                           GraphKind{"FilterGraphNoThread", &CLSID_FilterGraphNoThread}),
                         [](const ::testing::TestParamInfo<GraphKind> &info) { return info.param.name; });

}  // namespace

// The resizer's graph-side behaviour in Wine's filter graph, with pictures pushed while the
// graph runs: output renegotiation with EC_VIDEO_SIZE_CHANGED, a new input format taken while
// connected, the processing-time clock, and constant-frame-rate slotting that restarts on a
// seek.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "filters/include/IFirstSampleGate.h"
#include "tests/filters/video/ResizerTestKit.h"
#include "tests/platform/dshow/HoldingSink.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

const REFERENCE_TIME kFrame = 400000;
const LONG kBufferBytes = 1 << 16;

long PictureBytes(int width, int height) { return long(DibRowBytes(width, 24)) * height; }

class ResizerStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogSink([](const char *line) { fputs(line, stderr); });
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        g.reset(new CResizerGraph);
        ASSERT_TRUE(g->Create()) << g->error;
        g->sink->KeepData(true);
    }
    void TearDown() override
    {
        if (g && g->control)
            g->control->Stop();
        g.reset();
        CoUninitialize();
    }

    // No aspect handling: the output is exactly the configured size (0 = the input's).
    void Configure(int width, int height, uint32_t frameTime = 0)
    {
        ResizeSettings s = DefaultResizeSettings();
        s.keepAspect = s.letterBox = 0;
        s.width = width;
        s.height = height;
        s.avgTimePerFrame = frameTime;
        ASSERT_EQ(S_OK, ApplySettings(g->config.Get(), s));
    }

    // Connects push source -> resizer -> sink for an RGB24 input and runs the graph.
    void Start(int width, int height)
    {
        ASSERT_EQ(S_OK, g->ConnectPush(MakeVideoInfoType(MEDIASUBTYPE_RGB24, width, height, 24, kFrame), kBufferBytes));
        ASSERT_TRUE(SUCCEEDED(g->control->Run()));
        OAFilterState state = State_Stopped;
        ASSERT_EQ(S_OK, g->control->GetState(5000, &state));
        ASSERT_EQ(State_Running, state);
    }

    void Push(REFERENCE_TIME start, const std::vector<BYTE> &data)
    {
        EXPECT_EQ(S_OK, g->push->Push(start, start + kFrame, data));
    }

    std::unique_ptr<CResizerGraph> g;
};

// A run whose first picture starts at 0: GetFirstSampleTime keeps failing, while the gate
// tells that the picture came, and its time, as soon as the resizer has taken it; the stop
// closes the gate again.
TEST_F(ResizerStream, FirstPictureAtZeroOpensTheFirstSampleGateAtOnce)
{
    Configure(32, 16);
    ComPtr<IFirstSampleGate> gate;
    ASSERT_EQ(S_OK, g->resizer.As(&gate));
    HANDLE arrived = nullptr;
    ASSERT_EQ(S_OK, gate->GetFirstSampleEvent(&arrived));
    Start(32, 16);
    REFERENCE_TIME first = 55;
    EXPECT_EQ(S_FALSE, gate->GetFirstSample(&first));
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(arrived, 0));

    const std::vector<BYTE> picture = UniformPicture(32, 16, 10, 20, 30);
    Push(0, picture);
    EXPECT_EQ(DWORD(WAIT_OBJECT_0), WaitForSingleObject(arrived, 0));
    ASSERT_EQ(S_OK, gate->GetFirstSample(&first));
    EXPECT_EQ(0, first);
    EXPECT_EQ(E_FAIL, g->config->GetFirstSampleTime(&first));
    Push(kFrame, picture);
    ASSERT_EQ(S_OK, gate->GetFirstSample(&first));
    EXPECT_EQ(0, first);

    ASSERT_EQ(S_OK, g->control->Stop());
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(arrived, 0));
    EXPECT_EQ(S_FALSE, gate->GetFirstSample(&first));
}

TEST_F(ResizerStream, ANewWidthWhileRunningIsRenegotiatedAndAnnounced)
{
    g->sink->AllowReconnect(true);
    Configure(32, 16);
    Start(32, 16);
    const std::vector<BYTE> picture = UniformPicture(32, 16, 10, 20, 30);
    Push(0, picture);
    Push(kFrame, picture);
    Configure(64, 32);
    Push(2 * kFrame, picture);
    Push(3 * kFrame, picture);
    ASSERT_EQ(S_OK, g->push->EndStream());

    LONG_PTR p1 = 0, p2 = -1;
    ASSERT_TRUE(WaitForEventCode(g->events.Get(), EC_VIDEO_SIZE_CHANGED, 5000, &p1, &p2));
    EXPECT_EQ(LONG_PTR(MAKELONG(64, 32)), p1);
    EXPECT_EQ(0, p2);
    EXPECT_EQ(1, g->sink->ReconnectCount());

    std::vector<ReceivedSample> got = g->sink->WaitSamples(4);
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(PictureBytes(32, 16), got[0].length);
    EXPECT_EQ(PictureBytes(32, 16), got[1].length);
    EXPECT_EQ(PictureBytes(64, 32), got[2].length);
    EXPECT_EQ(PictureBytes(64, 32), got[3].length);
    EXPECT_TRUE(got[3].data == UniformPicture(64, 32, 10, 20, 30));
    VIDEOINFOHEADER out = g->OutputFormat();
    EXPECT_EQ(64, out.bmiHeader.biWidth);
    EXPECT_EQ(32, out.bmiHeader.biHeight);
    EXPECT_EQ(DWORD(PictureBytes(64, 32)), out.bmiHeader.biSizeImage);
}

TEST_F(ResizerStream, ARefusedSizeKeepsTheAcceptedOneWithoutAnEvent)
{
    Configure(32, 16);
    Start(32, 16);
    const std::vector<BYTE> picture = UniformPicture(32, 16, 1, 2, 3);
    Push(0, picture);
    Configure(64, 32);
    Push(kFrame, picture);
    Push(2 * kFrame, picture);
    ASSERT_EQ(S_OK, g->push->EndStream());
    ASSERT_TRUE(WaitForEventCode(g->events.Get(), EC_COMPLETE, 5000));

    std::vector<long> codes = DrainEvents(g->events.Get());
    for (long code : codes)
        EXPECT_NE(EC_VIDEO_SIZE_CHANGED, code);
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(3u, got.size());
    for (const ReceivedSample &s : got) {
        EXPECT_EQ(PictureBytes(32, 16), s.length);
        EXPECT_TRUE(s.data == picture);
    }
    // The record keeps what was set; only the pictures stay at the accepted size.
    ResizeSettings s = {};
    ASSERT_EQ(S_OK, g->config->GetParams(&s));
    EXPECT_EQ(64, s.width);
}

TEST_F(ResizerStream, TheInputTakesANewFormatWhileConnected)
{
    Configure(32, 16);
    Start(32, 16);
    Push(0, UniformPicture(32, 16, 5, 6, 7));

    ASSERT_EQ(S_OK, g->push->ChangeFormat(MakeVideoInfoType(MEDIASUBTYPE_RGB24, 64, 32, 24, kFrame)));
    VIDEOINFOHEADER in = {};
    ASSERT_EQ(S_OK, g->config->GetInputFormat(&in));
    EXPECT_EQ(64, in.bmiHeader.biWidth);
    EXPECT_EQ(32, in.bmiHeader.biHeight);
    Push(kFrame, UniformPicture(64, 32, 50, 60, 70));

    // A format it cannot work on is refused and changes nothing.
    EXPECT_TRUE(FAILED(g->push->ChangeFormat(MakeVideoInfoType(MEDIASUBTYPE_YUY2, 64, 32, 16, kFrame))));
    ASSERT_EQ(S_OK, g->config->GetInputFormat(&in));
    EXPECT_EQ(64, in.bmiHeader.biWidth);
    EXPECT_EQ(24, in.bmiHeader.biBitCount);
    ComPtr<IPin> input(FirstPin(g->resizer.Get(), PINDIR_INPUT));
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, input->ConnectionMediaType(&mt));
    EXPECT_TRUE(mt.subtype == MEDIASUBTYPE_RGB24);
    FreeMediaType(mt);

    std::vector<ReceivedSample> got = g->sink->WaitSamples(2);
    ASSERT_EQ(2u, got.size());
    EXPECT_TRUE(got[0].data == UniformPicture(32, 16, 5, 6, 7));
    EXPECT_TRUE(got[1].data == UniformPicture(32, 16, 50, 60, 70));
}

TEST_F(ResizerStream, TheClockIsOfferedOnRequestAndFollowsTheLastStopTime)
{
    ComPtr<IReferenceClock> clock;
    ResizeSettings s = DefaultResizeSettings();
    s.offerClock = 0;
    ASSERT_EQ(S_OK, ApplySettings(g->config.Get(), s));
    EXPECT_EQ(E_NOINTERFACE, g->resizer.As(&clock));
    EXPECT_FALSE(clock);

    Configure(0, 0);  // the default record offers the clock
    ASSERT_EQ(S_OK, g->resizer.As(&clock));
    // The clock lives inside the filter: it answers for the filter and the filter for it.
    ComPtr<IUnknown> viaClock, viaFilter;
    ASSERT_EQ(S_OK, clock.As(&viaClock));
    ASSERT_EQ(S_OK, g->resizer.As(&viaFilter));
    EXPECT_EQ(viaFilter.Get(), viaClock.Get());
    ComPtr<IIPPVideoResizeConfig> config;
    EXPECT_EQ(S_OK, clock.As(&config));

    Start(32, 16);
    // The graph runs by it: the resizer is the first filter that offers a clock.
    ComPtr<IMediaFilter> graphFilter;
    ASSERT_EQ(S_OK, g->graph.As(&graphFilter));
    ComPtr<IReferenceClock> graphClock;
    ASSERT_EQ(S_OK, graphFilter->GetSyncSource(graphClock.GetAddressOf()));
    EXPECT_EQ(clock.Get(), graphClock.Get());
    const std::vector<BYTE> picture = UniformPicture(32, 16, 0, 0, 0);
    REFERENCE_TIME now = -1;
    Push(0, picture);
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&now)));
    EXPECT_EQ(kFrame, now);
    Push(kFrame, picture);
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&now)));
    EXPECT_EQ(2 * kFrame, now);
    // Pictures the gate drops move it as well.
    ASSERT_EQ(S_OK, g->config->EnableDelivery(FALSE));
    Push(5 * kFrame, picture);
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&now)));
    EXPECT_EQ(6 * kFrame, now);
    EXPECT_EQ(2u, g->sink->WaitSamples(2).size());
}

// The application ends a ranged conversion when the graph's position, which follows this
// clock, reaches the range's end; Stop then drops what the output queue still holds. So the
// clock gets there only once the pictures before have gone downstream.
TEST_F(ResizerStream, TheClockReachesTheRangesEndOnlyAfterThePicturesBefore)
{
    Configure(0, 0);
    Start(32, 16);
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(S_OK, g->resizer.As(&clock));
    ASSERT_EQ(S_OK, g->config->SetRange(0, 2 * kFrame));
    const std::vector<BYTE> picture = UniformPicture(32, 16, 9, 9, 9);

    g->sink->HoldReceives(true);
    std::thread pusher([&] {
        g->push->Push(0, kFrame, picture);
        g->push->Push(kFrame, 2 * kFrame, picture);  // ends at the range's end
    });
    ASSERT_TRUE(WaitUntil([&] { return g->sink->EnteredCount() == 1; }, 5000));
    // The second picture is now blocked inside the resizer with no event of its own to wait
    // for: the pause only gives a clock that runs ahead the time to show it. It cannot fail a
    // sound resizer, however slow the machine.
    Sleep(100);
    REFERENCE_TIME now = -1;
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&now)));
    EXPECT_EQ(kFrame, now) << "the clock ran ahead of the pictures held downstream";

    g->sink->HoldReceives(false);
    pusher.join();
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&now)));
    EXPECT_EQ(2 * kFrame, now);
    EXPECT_EQ(2u, g->sink->Samples().size());
}

struct Colour {
    BYTE b, g, r;
};

TEST_F(ResizerStream, AFrameTargetRepeatsAndDropsPicturesIntoItsSlots)
{
    const int w = 16, h = 8;
    Configure(w, h, 333333);
    Start(w, h);
    const Colour colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i)
        Push(i * kFrame, UniformPicture(w, h, colours[i].b, colours[i].g, colours[i].r));
    ASSERT_EQ(S_OK, g->push->EndStream());
    ASSERT_TRUE(WaitForEventCode(g->events.Get(), EC_COMPLETE, 5000));

    // 25 fps into 30 fps slots: the first picture twice, then one each.
    struct Expected {
        REFERENCE_TIME start;
        int picture;
    };
    const Expected expected[] = {{0, 0}, {333333, 0}, {666666, 1}, {999999, 2}};
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(4u, got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const Colour &c = colours[expected[i].picture];
        EXPECT_EQ(expected[i].start, got[i].start);
        EXPECT_EQ(expected[i].start + 333333, got[i].stop);
        EXPECT_TRUE(got[i].mediaTimeValid);
        EXPECT_EQ(expected[i].start, got[i].mediaStart);
        EXPECT_TRUE(got[i].data == UniformPicture(w, h, c.b, c.g, c.r));
    }
    EXPECT_EQ(333333, g->OutputFormat().AvgTimePerFrame);
}

TEST(ResizerStreamHeld, EveryRepeatIsASampleOfItsOwnThatNeverChangesAfterDelivery)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        CResizerGraph g;
        ASSERT_TRUE(g.Create(CLSID_FilterGraph, false)) << g.error;
        const int w = 16, h = 8;
        ResizeSettings s = DefaultResizeSettings();
        s.keepAspect = s.letterBox = 0;
        s.width = w;
        s.height = h;
        s.avgTimePerFrame = 333333;
        ASSERT_EQ(S_OK, ApplySettings(g.config.Get(), s));
        g.push.Attach(CPushSource::Create(MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame), kBufferBytes));
        ComPtr<CHoldingSink> sink;
        sink.Attach(CHoldingSink::Create(8));
        ASSERT_EQ(S_OK, g.graph->AddFilter(g.push.Get(), L"Push source"));
        ASSERT_EQ(S_OK, g.graph->AddFilter(sink.Get(), L"Holding sink"));
        ASSERT_EQ(S_OK, ConnectPins(g.graph.Get(), g.push.Get(), g.resizer.Get()));
        ASSERT_EQ(S_OK, ConnectPins(g.graph.Get(), g.resizer.Get(), sink.Get()));
        ASSERT_TRUE(SUCCEEDED(g.control->Run()));
        OAFilterState state;
        ASSERT_EQ(S_OK, g.control->GetState(5000, &state));

        // The first picture fills two slots, the second and third one each; the sink holds
        // all four samples while the next ones are made.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(S_OK, g.push->Push(i * kFrame, (i + 1) * kFrame, UniformPicture(w, h, BYTE(40 * i + 10), 0, 0)));
        CHoldingPin &pin = sink->Pin();
        const std::vector<CHoldingPin::Arrival> arrivals = pin.WaitArrivals(4);
        ASSERT_EQ(4u, arrivals.size());
        for (size_t i = 0; i < arrivals.size(); ++i) {
            SCOPED_TRACE(i);
            const CHoldingPin::Arrival &a = arrivals[i];
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(arrivals[j].sample, a.sample);
            REFERENCE_TIME start = -1, stop = -1;
            ASSERT_EQ(S_OK, a.sample->GetTime(&start, &stop));
            EXPECT_EQ(a.start, start);
            EXPECT_EQ(a.stop, stop);
            BYTE *p = nullptr;
            a.sample->GetPointer(&p);
            ASSERT_EQ(LONG(a.data.size()), a.sample->GetActualDataLength());
            EXPECT_EQ(0, memcmp(p, a.data.data(), a.data.size()));
        }
        EXPECT_EQ(333333, arrivals[1].start);
        EXPECT_TRUE(arrivals[1].data == UniformPicture(w, h, 10, 0, 0));
        EXPECT_TRUE(arrivals[3].data == UniformPicture(w, h, 90, 0, 0));
        pin.ReleaseAll();
        g.control->Stop();
    }
    CoUninitialize();
}

TEST_F(ResizerStream, ASeekRestartsTheFrameSlots)
{
    const int w = 16, h = 8;
    Configure(w, h, 400000);
    Start(w, h);
    Push(2000000, UniformPicture(w, h, 1, 1, 1));
    Push(2400000, UniformPicture(w, h, 2, 2, 2));
    // A flush drops what is still on its way: these two are let through first.
    ASSERT_EQ(2u, g->sink->WaitSamples(2).size());
    // Back by less than a second, as a seek does: without the restart every picture would
    // wait for the old slot clock and the preview would freeze.
    ASSERT_EQ(S_OK, g->push->Flush());
    Push(1600000, UniformPicture(w, h, 3, 3, 3));
    Push(2000000, UniformPicture(w, h, 4, 4, 4));

    std::vector<ReceivedSample> got = g->sink->WaitSamples(4);
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(2000000, got[0].start);
    EXPECT_EQ(2400000, got[1].start);
    EXPECT_EQ(1600000, got[2].start);
    EXPECT_TRUE(got[2].data == UniformPicture(w, h, 3, 3, 3));
    EXPECT_EQ(2000000, got[3].start);
    EXPECT_TRUE(got[3].data == UniformPicture(w, h, 4, 4, 4));
}

}  // namespace

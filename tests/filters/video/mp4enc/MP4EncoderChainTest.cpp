// The encoder behind the resizer, both made by class id as the engine's AVI chain makes them:
// the resizer's RGB24 output of the chosen size becomes an MPEG-4 stream of that size.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <memory>

#include "filters/include/IIPPVideoResizeConfig.h"
#include "tests/filters/video/mp4enc/Mp4EncoderFixture.h"
#include "tests/support/FfProbe.h"
#include "tests/support/TestScratch.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

// Runs 640 x 480 RGB24 pictures from a test source through the resizer and the fixture's encoder,
// then checks the encoder's announced format, its samples and the stream as a probe tool reads it.
// The filters are connected from the source downwards before the output format is read, and the
// graph runs to its end before samples are collected.
class EncoderChain : public EncoderGraphTest {
protected:
    // Lets go of the reference this class adds to those of the base fixture.
    void ReleaseFilters() override { resizer.Reset(); }

    Microsoft::WRL::ComPtr<IBaseFilter> resizer;
};

TEST_F(EncoderChain, ResizedPicturesBecomeAnMpeg4StreamOfTheResizersSize)
{
    const int inW = 640, inH = 480, outW = 320, outH = 240, n = 25;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_IPPVideoResize, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void **>(resizer.GetAddressOf())));
    ComPtr<IIPPVideoResizeConfig> resize;
    ASSERT_EQ(S_OK, resizer.As(&resize));
    // No aspect handling or crop, linear interpolation, no adjustments, no clock.
    ASSERT_EQ(S_OK, resize->SetParams(0, outW, outH, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_EQ(S_OK, g->graph->AddFilter(resizer.Get(), L"Vistrel"));

    ComPtr<CTestSource> source;
    // Attach takes over the reference Create returns without adding one, so the source is released
    // exactly once.
    source.Attach(CTestSource::Create(MakeVideoInfoType(MEDIASUBTYPE_RGB24, inW, inH, 24, kFrame25),
                                      PatternFrames(inW, inH, n, kFrame25), n * kFrame25));
    ASSERT_TRUE(source);
    ASSERT_EQ(S_OK, g->graph->AddFilter(source.Get(), L"Source"));
    ASSERT_EQ(S_OK, ConnectPins(g->graph.Get(), source.Get(), resizer.Get()));
    ASSERT_EQ(S_OK, ConnectPins(g->graph.Get(), resizer.Get(), g->encoder.Get()));
    ASSERT_EQ(S_OK, g->ConnectOutput());

    VIDEOINFOHEADER vih = g->OutputFormat();
    EXPECT_EQ(0x44495658u, vih.bmiHeader.biCompression);
    EXPECT_EQ(outW, vih.bmiHeader.biWidth);
    EXPECT_EQ(outH, vih.bmiHeader.biHeight);
    int bitrate = 0, rate = 0;
    ASSERT_TRUE(g->Config(&bitrate, &rate));
    // The test never sets this rate; the encoder has to take it from the type that reaches it
    // through the resizer.
    EXPECT_EQ(25, rate);

    ASSERT_TRUE(g->RunToCompletion());
    std::vector<ReceivedSample> got = g->sink->Samples();
    // One sample for each picture: none dropped, merged or left in the encoder at the end of the
    // stream.
    ASSERT_EQ(size_t(n), got.size());
    // A decoder can only start at a sync sample, so the first one must be marked.
    EXPECT_TRUE(got[0].sync);

    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    const std::string file = dir.File("resized.m4v");
    ASSERT_TRUE(WriteBytes(file, g->Bitstream()));
    ProbeResult probe = ProbeFile(file);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_NE(nullptr, probe.Video());
    EXPECT_EQ("mpeg4", probe.Video()->codecName);
    // 320 x 240 rather than the source's 640 x 480 shows that the resized pictures were encoded,
    // and the frame count that all 25 can be read back.
    EXPECT_EQ(outW, probe.Video()->width);
    EXPECT_EQ(outH, probe.Video()->height);
    EXPECT_EQ(n, probe.Video()->readFrames);
}

}  // namespace

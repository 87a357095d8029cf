// The MPEG-4 encoder streaming in Wine's filter graph: a moving pattern becomes an MPEG-4
// stream that ffprobe decodes, near the configured bit rate, with key frames as sync points;
// and the runs xvidcore would crash or overflow on.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "filters/video/mp4enc/XvidSession.h"
#include "tests/filters/video/mp4enc/Mp4EncoderFixture.h"
#include "tests/support/FfProbe.h"
#include "tests/support/GraphRun.h"
#include "tests/support/TestScratch.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

using EncoderGraph = EncoderGraphTest;

// One target bit rate, in bits per second; it is also the name of the test instance.
struct StreamCase {
    int bitrate;
};

class EncoderStream : public EncoderGraph, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(EncoderStream, PatternBecomesAnMpeg4StreamFfprobeDecodesAtAboutTheBitRate)
{
    // 50 frames at 25 per second are two seconds of video, long enough to need a second key frame
    // and to let the bit rate settle near its target.
    const int w = 640, h = 480, n = 50, bitrate = GetParam().bitrate;
    ASSERT_EQ(S_OK, g->config->SetEncoderConfig(bitrate, 25));
    ASSERT_EQ(S_OK, g->Connect(MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame25),
                               PatternFrames(w, h, n, kFrame25)));

    // The output type: Video / "XVID" with the picture's size and the configured bit rate.
    const SinkMediaType out = g->sink->ConnectedType();
    EXPECT_TRUE(out.majortype == MEDIATYPE_Video);
    EXPECT_TRUE(out.subtype == FourCCSubtypeOf("XVID"));
    VIDEOINFOHEADER vih = g->OutputFormat();
    // The four characters in little-endian order: 0x58 'X', 0x56 'V', 0x49 'I', 0x44 'D'.
    EXPECT_EQ(0x44495658u, vih.bmiHeader.biCompression);
    EXPECT_EQ(w, vih.bmiHeader.biWidth);
    EXPECT_EQ(h, vih.bmiHeader.biHeight);
    EXPECT_EQ(DWORD(bitrate), vih.dwBitRate);
    EXPECT_EQ(kFrame25, vih.AvgTimePerFrame);

    ASSERT_TRUE(g->RunToCompletion());
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(size_t(n), got.size());
    EXPECT_TRUE(got[0].sync) << "the first picture is a key frame";
    // `lastKey` can start at 0 because sample 0 was just expected to be a sync point.
    int keys = 0, lastKey = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(got[i].stopValid);
        // Times must match the source exactly: sample 2 runs from 800000 to 1200000, with no gap
        // or overlap to its neighbours.
        EXPECT_EQ(i * kFrame25, got[i].start);
        EXPECT_EQ((i + 1) * kFrame25, got[i].stop);
        EXPECT_GT(got[i].length, 0);
        if (got[i].sync) {
            ++keys;
            lastKey = i;
        }
        // Checked after `lastKey` is updated, so a key frame counts as distance 0. With at most 30
        // between key frames, 50 samples must hold a second one, which the count below expects.
        EXPECT_LE(i - lastKey, 30) << "sample " << i;
    }
    EXPECT_GE(keys, 2);
    EXPECT_LT(keys, n) << "not every picture may be a sync point";

    std::vector<BYTE> stream = g->Bitstream();
    // Bytes to bits, times the frame rate, over the number of frames: 75000 bytes give 600000 bits
    // over two seconds, or 300000 bits per second.
    const double achieved = double(stream.size()) * 8.0 * 25.0 / n;
    // The band is wide because rate control has just two seconds to settle. For 300000 it runs
    // from 180000 to 480000.
    EXPECT_GT(achieved, bitrate * 0.6);
    EXPECT_LT(achieved, bitrate * 1.6);

    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    const std::string file = dir.File("pattern.m4v");
    ASSERT_TRUE(WriteBytes(file, stream));
    ProbeResult probe = ProbeFile(file);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    const ProbeStream *video = probe.Video();
    ASSERT_NE(nullptr, video);
    EXPECT_EQ("mpeg4", video->codecName);
    EXPECT_EQ(w, video->width);
    EXPECT_EQ(h, video->height);
    // Counting the frames read back shows that each of the 50 samples became a picture; the empty
    // error text below shows ffprobe had no complaint about the stream.
    EXPECT_EQ(n, video->readFrames);
    EXPECT_EQ("", probe.errors);
}

INSTANTIATE_TEST_SUITE_P(BitRates, EncoderStream, ::testing::Values(StreamCase{300000}, StreamCase{1200000}),
                         [](const ::testing::TestParamInfo<StreamCase> &info) {
                             // The names become 300000 and 1200000. GoogleTest needs them unique,
                             // so two cases with the same bit rate would clash.
                             return std::to_string(info.param.bitrate);
                         });

TEST_F(EncoderGraph, BufferHoldsTheLargestFrameAndNoisyFramesOutgrowTheRawPicture)
{
    // 16x16 noise compresses to more bytes than the 768 of the raw picture.
    const int w = 16, h = 16, n = 60;
    const long raw = long(DibRowBytes(w, 24)) * h;
    std::vector<TestFrame> frames(n);
    // A fixed seed gives the same noise on each run, so the frame sizes can be repeated.
    uint32_t seed = 11;
    for (int f = 0; f < n; ++f) {
        frames[f].start = f * kFrame25;
        frames[f].stop = (f + 1) * kFrame25;
        frames[f].data.resize(size_t(raw));
        for (BYTE &b : frames[f].data) {
            seed = seed * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the low bits of this kind of generator repeat after a
            // short cycle and would compress too well.
            b = BYTE(seed >> 16);
        }
    }
    // 4000000 bits per second at 25 frames leave 20000 bytes a frame, far above the 768 of the raw
    // picture, so the rate target does not force the noise to be squeezed below it.
    ASSERT_EQ(S_OK, g->config->SetEncoderConfig(4000000, 25));
    ASSERT_EQ(S_OK, g->Connect(MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame25), frames));
    ALLOCATOR_PROPERTIES props = g->OutputAllocator();
    EXPECT_GE(props.cBuffers, 1);
    // One macroblock: 1536 + 4096 = 5632 bytes.
    EXPECT_EQ(long(kv::Mp4MaxFrameBytes(w, h)), props.cbBuffer);
    // The type still announces the raw picture size.
    EXPECT_EQ(ULONG(raw), g->sink->ConnectedType().sampleSize);

    ASSERT_TRUE(g->RunToCompletion());
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(size_t(n), got.size());
    long largest = 0;
    for (const ReceivedSample &s : got) {
        EXPECT_LE(s.length, props.cbBuffer);
        largest = std::max(largest, s.length);
    }
    // Without this the test would prove little: it shows that a buffer of the announced sample
    // size would have been too small for this very input.
    EXPECT_GT(largest, raw);

    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    const std::string file = dir.File("noise.m4v");
    ASSERT_TRUE(WriteBytes(file, g->Bitstream()));
    ProbeResult probe = ProbeFile(file);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_NE(nullptr, probe.Video());
    EXPECT_EQ(n, probe.Video()->readFrames);
}

TEST_F(EncoderGraph, PictureOfOneFrameEveryThreeSecondsEncodesAtOneFramePerSecond)
{
    // 10^7 / 3 s rounds to 0 frames per second, which xvidcore divides by.
    const REFERENCE_TIME slow = 30000000;
    const int w = 64, h = 48, n = 3;
    // Nothing is configured beforehand, so the rate read below replaces the default of 25. Both
    // the type and the time stamps use the three-second duration.
    ASSERT_EQ(S_OK, g->Connect(MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, slow), PatternFrames(w, h, n, slow)));
    int bitrate = 0, rate = 0;
    ASSERT_TRUE(g->Config(&bitrate, &rate));
    EXPECT_EQ(1, rate);
    ASSERT_TRUE(g->RunToCompletion());
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(size_t(n), got.size());
    EXPECT_TRUE(got[0].sync);
}

TEST_F(EncoderGraph, InputTheEncoderCannotTakeAbortsTheRunWithoutAPicture)
{
    // A top-down picture: xvidcore refuses to make an encoder for a negative height.
    const int w = 64, h = 48;
    std::vector<TestFrame> frames = PatternFrames(w, h, 3, kFrame25);
    // The negative height is in the media type alone; the frame data is that of a normal picture.
    // The connection still succeeds, so the refusal can first show once the graph runs.
    ASSERT_EQ(S_OK, g->Connect(MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, -h, 24, kFrame25), frames));
    // RunToCompletion gives one bool for completion, which cannot tell an abort from a timeout, so
    // this run uses the helper that reports each ending and its result code.
    GraphRunResult run = RunGraphUntilDone(g->graph.Get(), 20000);
    // Starting the graph succeeds. The error arrives later, when the first picture is delivered,
    // as an abort that carries E_FAIL.
    EXPECT_EQ(S_OK, run.runHr);
    EXPECT_FALSE(run.timedOut);
    EXPECT_FALSE(run.completed);
    ASSERT_TRUE(run.aborted);
    EXPECT_EQ(E_FAIL, run.abortHr);
    EXPECT_EQ(S_OK, run.stopHr);
    EXPECT_EQ(0u, g->sink->Samples().size());
    std::vector<HRESULT> delivered = g->source->DeliverResults();
    ASSERT_EQ(1u, delivered.size()) << "the source stops at the first refused picture";
    EXPECT_EQ(E_FAIL, delivered[0]);

    // The filter is still usable: a bottom-up source streams afterwards.
    ASSERT_EQ(S_OK, g->graph->RemoveFilter(g->source.Get()));
    ComPtr<IPin> out = g->EncoderPin(PINDIR_OUTPUT);
    // A graph's Disconnect acts on one pin, so the encoder's output and the sink's input each need
    // a call before they can be connected again.
    ASSERT_EQ(S_OK, g->graph->Disconnect(out.Get()));
    ComPtr<IPin> sinkIn;
    sinkIn.Attach(FirstPin(g->sink.Get(), PINDIR_INPUT));
    ASSERT_EQ(S_OK, g->graph->Disconnect(sinkIn.Get()));
    ASSERT_EQ(S_OK, g->Connect(MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame25), frames));
    ASSERT_TRUE(g->RunToCompletion());
    EXPECT_EQ(3u, g->sink->Samples().size());
}

TEST_F(EncoderGraph, SampleShorterThanThePictureIsDroppedAndTheStreamGoesOn)
{
    const int w = 64, h = 48;
    std::vector<TestFrame> frames = PatternFrames(w, h, 4, kFrame25);
    // A 64x48 picture is 192 x 48 = 9216 bytes, so frame 1 now holds 4608. The media type still
    // promises the full size.
    frames[1].data.resize(frames[1].data.size() / 2);
    ASSERT_EQ(S_OK, g->Connect(MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame25), frames));
    ASSERT_TRUE(g->RunToCompletion());
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(0, got[0].start);
    // The second delivered sample is frame 2 with its own time, 800000. Output times follow the
    // input sample and are not counted from the samples delivered, so the dropped frame leaves a
    // gap.
    EXPECT_EQ(2 * kFrame25, got[1].start);
    EXPECT_TRUE(got[1].discontinuity) << "the sample after a dropped one is a discontinuity";
    EXPECT_EQ(3 * kFrame25, got[2].start);
}

}  // namespace

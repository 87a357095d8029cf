// The MPEG-2 program stream splitter stand-in in real Wine graphs, on files ffmpeg wrote (which
// start their time stamps above 0): the system's file source, the splitter, the decoder
// stand-ins and a sink. Every picture and the whole sound arrive, timed from 0.
#include "tests/platform/wine/filters/StandInFixture.h"

#include <cmath>

#include "platform/wine/filters/MpegAudioDecoder.h"
#include "platform/wine/filters/MpegPsSplitter.h"
#include "platform/wine/filters/MpegVideoDecoder.h"
#include "tests/support/HostCommand.h"

using namespace kvtest;

namespace {

// One picture at 25 per second, in units of 100 ns: 40 ms.
const REFERENCE_TIME kFrameTime = 400000;

struct PsCase {
    const char *name;
    std::vector<std::string> codecArgs;
    int sampleRate;
};

// The third case moves all time stamps 3.3 seconds later. A splitter that handed them on unchanged
// would be 33000000 units out, far beyond the tolerances below.
const PsCase kCases[] = {
    {"Mpeg2Mp2", {"-c:v", "mpeg2video", "-c:a", "mp2", "-ac", "2", "-f", "vob"}, 44100},
    {"Mpeg2Ac3Dvd", {"-c:v", "mpeg2video", "-c:a", "ac3", "-ac", "6", "-f", "dvd"}, 48000},
    {"Mpeg2Mp2StartingLate", {"-c:v", "mpeg2video", "-c:a", "mp2", "-ac", "2", "-output_ts_offset", "3.3", "-f", "vob"}, 44100},
};

// GoogleTest finds this function by its name and argument types, and shows the case name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const PsCase &c, std::ostream *os)
{
    *os << c.name;
}

class MpegPsSplitting : public StandInTest, public ::testing::WithParamInterface<PsCase> {
protected:
    // The base class lets go of the graph first; the references the test itself holds on its sinks
    // are dropped after that.
    void TearDown() override
    {
        StandInTest::TearDown();
        for (CTestSink *s : m_sinks)
            s->Release();
    }
    // Only the major type is filled in and the rest of the pattern stays zero. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value, so a failure to
    // create the sink comes back as null and the caller has to test for it. The fixture keeps the
    // reference; callers must not release it.
    CTestSink *Sink(const GUID &major, LPCWSTR name)
    {
        AM_MEDIA_TYPE pattern = {};
        pattern.majortype = major;
        CTestSink *sink = nullptr;
        EXPECT_EQ(S_OK, CTestSink::Create(pattern, &sink));
        if (sink) {
            m_sinks.push_back(sink);
            EXPECT_EQ(S_OK, g.graph->AddFilter(sink, name));
        }
        return sink;
    }
    std::vector<CTestSink *> m_sinks;
};

TEST_P(MpegPsSplitting, HandsOutEveryPictureAndTheSoundTimedFromZero)
{
    const PsCase &c = GetParam();
    ASSERT_TRUE(HostCommandAvailable());
    const std::string path = File("source.mpg");
    // Up to two B pictures in a row make the coded order differ from the order of display, so the
    // even spacing checked below also shows that the pictures come out reordered.
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y",
                                     "-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2",
                                     "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                                     "-ar", std::to_string(c.sampleRate), "-g", "12", "-bf", "2"};
    // ffmpeg applies options to the output file named after them, so the path has to be the last
    // argument.
    argv.insert(argv.end(), c.codecArgs.begin(), c.codecArgs.end());
    argv.push_back(HostPathOf(path));
    const HostCommandResult made = RunHostCommand(argv);
    ASSERT_TRUE(made.started && made.exitCode == 0) << made.output << made.error;
    const ProbeResult probe = ProbeFile(path);
    ASSERT_TRUE(probe.Ok() && probe.Video()) << probe.errors;
    const int64_t frames = probe.Video()->readFrames;
    ASSERT_EQ(50, frames);

    ComPtr<IBaseFilter> source;
    ASSERT_EQ(S_OK, g.graph->AddSourceFilter(Widen(path).c_str(), L"Source", source.GetAddressOf()));
    ComPtr<IBaseFilter> splitter = Filter(CLSID_KvMpegPsSplitter, L"MPEG-2 Splitter");
    ComPtr<IBaseFilter> video = Filter(CLSID_KvMpeg2VideoDecoder, L"MPEG-2 Decoder");
    ComPtr<IBaseFilter> audio = Filter(CLSID_KvAc3Decoder, L"AC3 Decoder");
    CTestSink *pictures = Sink(MEDIATYPE_Video, L"Pictures");
    CTestSink *sound = Sink(MEDIATYPE_Audio, L"Sound");
    ASSERT_TRUE(splitter && video && audio && pictures && sound);
    // The splitter has to be joined to the source first, because its output pins depend on the
    // streams found in the file. After that ConnectFree takes the first output still free: the
    // video decoder gets the first one and the sound decoder the one left over, so the order of
    // these calls matters.
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source.Get(), splitter.Get()));
    ASSERT_EQ(3, CountPins(splitter.Get(), PINDIR_OUTPUT) + 1) << "one video and one sound stream";
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), splitter.Get(), video.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), splitter.Get(), audio.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), video.Get(), pictures));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), audio.Get(), sound));

    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, g.graph.As(&seeking));
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
    // The tolerance is 50 ms. With the late start counted in, the third case would give about 5.3
    // seconds instead of 2.
    EXPECT_NEAR(2e7, double(duration), 0.05e7) << "measured from the first time stamp";
    RunToCompletion();

    const std::vector<ReceivedSample> shown = pictures->Samples();
    ASSERT_EQ(size_t(frames), shown.size());
    // The first sample of either stream is time 0; the pictures keep their distance from the sound.
    ASSERT_TRUE(shown[0].timeValid);
    EXPECT_GE(shown[0].start, 0);
    EXPECT_LT(shown[0].start, kFrameTime);
    for (size_t i = 0; i < shown.size(); ++i) {
        ASSERT_TRUE(shown[i].timeValid);
        // Each time is compared with the first picture's and not with its neighbour's, so small
        // errors cannot add up unseen. The last of the 50 pictures must start exactly 49 * 400000
        // = 19600000 units after the first.
        EXPECT_EQ(shown[0].start + REFERENCE_TIME(i) * kFrameTime, shown[i].start) << "picture " << i;
    }
    EXPECT_LT(shown.back().start, duration) << "the last picture lies within the stated length";

    const std::vector<ReceivedSample> heard = sound->Samples();
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(0.0, double(heard.front().start), 0.05e7) << "sound starts with the pictures";
    int64_t bytes = 0;
    for (const ReceivedSample &s : heard)
        bytes += s.length;
    // Four bytes are one 16-bit stereo sample, and the tolerance is a tenth of a second. At 44100
    // Hz that is 352800 bytes, give or take 17640. The six-channel AC-3 case expects stereo as
    // well, so its sound must arrive mixed down.
    EXPECT_NEAR(2.0 * c.sampleRate * 4, double(bytes), 0.1 * c.sampleRate * 4) << "two seconds of stereo";
}

INSTANTIATE_TEST_SUITE_P(Files, MpegPsSplitting, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StandInTest, MpegPsSplitterRefusesOtherFiles)
{
    const std::string path = File("not.mpg");
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    const char text[] = "RIFF....AVI LIST not a program stream at all, just some bytes";
    for (int i = 0; i < 100; ++i)
        fwrite(text, 1, sizeof text, f);
    fclose(f);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(S_OK, g.graph->AddSourceFilter(Widen(path).c_str(), L"Source", source.GetAddressOf()));
    ComPtr<IBaseFilter> splitter = Filter(CLSID_KvMpegPsSplitter, L"MPEG-2 Splitter");
    // Refusal has to show in two ways: the connection fails, and no output pins are left behind
    // for streams that do not exist.
    EXPECT_TRUE(FAILED(ConnectFree(g.graph.Get(), source.Get(), splitter.Get())));
    EXPECT_EQ(0, CountPins(splitter.Get(), PINDIR_OUTPUT));
}

}  // namespace

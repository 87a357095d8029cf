// Sources as users bring them, made by ffmpeg the way common tools write them, converted
// through the task's road (analysis, manager, the profile's chain) under wine64 into outputs
// whose streams the source's rates cannot enter as they are: a 15 frames/s web video, a phone
// clip of variable rate, a 96 kHz 24-bit studio recording, an old AVI of 8-bit 11 kHz mono
// sound. Each converts within its deadline; ffprobe reads what came out.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/engine/analysis/VideoParser.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"

using namespace kvtest;

namespace {

struct SourceKind {
    const char* file;
    double seconds;
    std::vector<std::string> args;  // ffmpeg's inputs, filters, codecs and container
};

// 320x240 pictures of ffmpeg's test pattern; sound a 440 Hz tone.
SourceKind Flv15()
{
    return {"web15.flv", 3.0,
            {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=15:duration=3", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=22050:duration=3", "-ac", "1", "-c:v", "flv", "-c:a", "libmp3lame",
             "-b:a", "64k"}};
}

// 30 frames/s for 1.5 s, then every third frame: 20 frames/s on average, as a phone writes.
SourceKind PhoneClip()
{
    return {"phone.mp4", 3.0,
            {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=3", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=48000:duration=3", "-vf", "select='lt(t\\,1.5)+not(mod(n\\,3))'",
             "-fps_mode", "vfr", "-ac", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}};
}

SourceKind StudioWav()
{
    return {"studio96k.wav", 2.0,
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=96000:duration=2", "-ac", "2", "-c:a", "pcm_s24le"}};
}

SourceKind Wav22k()
{
    return {"voice22k.wav", 2.0,
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2", "-ac", "2", "-c:a", "pcm_s16le"}};
}

// Uncompressed pictures with PCM sound of the given codec, rate and channels.
SourceKind OldAvi(const char* file, const char* codec, int rate, int channels)
{
    return {file, 2.0,
            {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=2", "-ac",
             std::to_string(channels), "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", codec}};
}

struct UnusualCase {
    const char* name;
    SourceKind source;
    const char* profile;
    const char* output;
    // Expected video (empty codec: none), at this rate and size (0: not checked).
    const char* videoCodec;
    double frameRate;
    int width, height;
    const char* audioCodec;
    int sampleRate, channels;
};

void PrintTo(const UnusualCase& c, std::ostream* os) { *os << c.name; }

const UnusualCase kCases[] = {
    // Frame and sample rates MPEG cannot carry become the nearest it can.
    {"Flv15ToMpeg1", Flv15(), "General MPEG-1", "web.MPG", "mpeg1video", 24000.0 / 1001, 320, 240, "mp2", 22050, 1},
    {"Flv15ToVcd", Flv15(), "VCD File", "web.DAT", "mpeg1video", 30000.0 / 1001, 352, 240, "mp2", 44100, 2},
    {"Flv15ToMpeg2", Flv15(), "General MPEG-2", "web.MP2", "mpeg2video", 24000.0 / 1001, 320, 240, "ac3", 32000, 1},
    {"Flv15ToDvd", Flv15(), "DVD File", "web.VOB", "mpeg2video", 30000.0 / 1001, 720, 480, "ac3", 48000, 1},
    {"PhoneToMpeg1", PhoneClip(), "General MPEG-1", "phone.MPG", "mpeg1video", 24000.0 / 1001, 320, 240, "mp2", 48000, 1},
    {"PhoneToMpeg2", PhoneClip(), "General MPEG-2", "phone.MP2", "mpeg2video", 24000.0 / 1001, 320, 240, "ac3", 48000, 1},
    // Sound an encoder refuses as it is: the audio filter gives the nearest it takes.
    {"StudioToMp3", StudioWav(), "General MP3", "studio.MP3", "", 0, 0, 0, "mp3", 48000, 2},
    {"StudioToM4a", StudioWav(), "General M4A", "studio.M4A", "", 0, 0, 0, "aac", 96000, 2},
    {"Voice22kToM4a", Wav22k(), "General M4A", "voice.M4A", "", 0, 0, 0, "aac", 22050, 2},
    {"U8MonoToMpeg1", OldAvi("u8mono.avi", "pcm_u8", 11025, 1), "General MPEG-1", "old.MPG", "mpeg1video", 25, 320, 240,
     "mp2", 16000, 1},
    {"U8MonoToMpeg2", OldAvi("u8mono.avi", "pcm_u8", 11025, 1), "General MPEG-2", "old.MP2", "mpeg2video", 25, 320, 240,
     "ac3", 32000, 1},
    {"U8MonoToVcd", OldAvi("u8mono.avi", "pcm_u8", 11025, 1), "VCD File", "old.DAT", "mpeg1video", 30000.0 / 1001, 352,
     240, "mp2", 44100, 2},
    {"U8MonoToDvd", OldAvi("u8mono.avi", "pcm_u8", 11025, 1), "DVD File", "old.VOB", "mpeg2video", 30000.0 / 1001, 720,
     480, "ac3", 48000, 1},
    {"U8MonoToMp4", OldAvi("u8mono.avi", "pcm_u8", 11025, 1), "General MP4", "old.MP4", "mpeg4", 25, 320, 240, "aac",
     11025, 1},
    {"U8MonoToM4a", OldAvi("u8mono.avi", "pcm_u8", 11025, 1), "General M4A", "old.M4A", "", 0, 0, 0, "aac", 11025, 1},
    // Discs take their standard's sound whatever the source's.
    {"StereoToDvd", OldAvi("cd.avi", "pcm_s16le", 44100, 2), "DVD File", "cd.VOB", "mpeg2video", 30000.0 / 1001, 720,
     480, "ac3", 48000, 2},
    {"Mono48kToVcd", OldAvi("mono48k.avi", "pcm_s16le", 48000, 1), "VCD File", "mono.DAT", "mpeg1video", 30000.0 / 1001,
     352, 240, "mp2", 44100, 2},
    // MP3 at a quarter rate in AVI.
    {"Mono11kToAvi", OldAvi("mono11k.avi", "pcm_s16le", 11025, 1), "General AVI", "mono.AVI", "mpeg4", 25, 320, 240,
     "mp3", 11025, 1},
};

std::string PrintName(const ::testing::TestParamInfo<UnusualCase>& info) { return info.param.name; }

// Decoding the whole file with ffmpeg at its warning level: what it complained about.
std::string DecodeWarnings(const std::string& path)
{
    const HostCommandResult r = RunHostCommand(
        {"/usr/bin/ffmpeg", "-nostdin", "-v", "warning", "-i", HostPathOf(path), "-f", "null", "-"});
    return r.started ? r.output + r.error : "ffmpeg did not start";
}

// The audio bit rate ffprobe states for the first audio stream, bit/s; 0 when not stated.
long AudioBitRate(const std::string& path)
{
    const HostCommandResult r = RunHostCommand({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0",
                                                "-show_entries", "stream=bit_rate", "-of", "csv=p=0",
                                                HostPathOf(path)});
    return r.started && r.exitCode == 0 ? std::atol(r.output.c_str()) : 0;
}

class UnusualSources : public ConversionTest, public ::testing::WithParamInterface<UnusualCase> {
protected:
    void SetUp() override
    {
        ConversionTest::SetUp();
        ASSERT_TRUE(HostCommandAvailable()) << "the host's ffmpeg and ffprobe are needed";
    }

    std::string MakeSource(const SourceKind& kind)
    {
        const std::string path = m_scratch.File(kind.file);
        std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error", "-y"};
        argv.insert(argv.end(), kind.args.begin(), kind.args.end());
        argv.push_back(HostPathOf(path));
        const HostCommandResult made = RunHostCommand(argv);
        EXPECT_TRUE(made.started && made.exitCode == 0) << made.output << made.error;
        return path;
    }
};

TEST_P(UnusualSources, ConvertsWithTheNearestRatesTheOutputCarries)
{
    const UnusualCase& c = GetParam();
    const std::string src = MakeSource(c.source);

    CVideoParser parser;
    ASSERT_EQ(S_OK, parser.ParseVideoFile(src.c_str())) << ReadLog();
    CnvMediaInfo info = {};
    parser.FillMediaInfo(info);
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams(c.profile, manager.Params())) << c.profile;
    manager.m_mediaInfo = info;
    // A conversion of a few seconds that has not ended within two minutes hangs.
    const ConversionResult r = Convert(manager, src, m_scratch.File(c.output));
    ASSERT_EQ(S_OK, r.prepareHr) << HexCode(r.prepareHr) << "\n" << ReadLog();
    ASSERT_TRUE(SUCCEEDED(r.runHr)) << HexCode(r.runHr) << "\n" << ReadLog();
    ASSERT_EQ(EC_COMPLETE, r.endCode) << ReadLog();

    const ProbeResult out = ProbeFile(r.dstFile);
    ASSERT_TRUE(out.Ok()) << out.errors;
    const ProbeStream* v = out.Video();
    if (*c.videoCodec) {
        ASSERT_TRUE(v);
        EXPECT_EQ(c.videoCodec, v->codecName);
        EXPECT_EQ(c.width, v->width);
        EXPECT_EQ(c.height, v->height);
        EXPECT_NEAR(c.frameRate, v->frameRate, 0.01);
        // Every frame of the output's rate over the source's length.
        EXPECT_NEAR(c.source.seconds, v->readFrames / c.frameRate, 0.15 + 1.0 / c.frameRate) << v->readFrames;
    } else {
        EXPECT_FALSE(v);
    }
    const ProbeStream* a = out.Audio();
    ASSERT_TRUE(a);
    EXPECT_EQ(c.audioCodec, a->codecName);
    EXPECT_EQ(c.sampleRate, a->sampleRate);
    EXPECT_EQ(c.channels, a->channels);
    const double audioSeconds = a->duration > 0 ? a->duration : out.duration;
    EXPECT_NEAR(c.source.seconds, audioSeconds, 0.15);
    if (std::string(c.profile) == "VCD File") {
        EXPECT_EQ(224000, AudioBitRate(r.dstFile));
    }
    const std::string warnings = DecodeWarnings(r.dstFile);
    EXPECT_EQ(std::string::npos, warnings.find("non monotonically")) << warnings;
    EXPECT_EQ(std::string::npos, warnings.find("rror")) << warnings;
}

INSTANTIATE_TEST_SUITE_P(Sources, UnusualSources, ::testing::ValuesIn(kCases), PrintName);

// An output the encoder cannot be opened for ends the conversion with a logged code, never
// a run that waits for an end of stream that does not come.
TEST_F(ConversionTest, AnEncoderThatCannotOpenEndsTheRunWithItsCode)
{
    AviParams avi = FiveSecondsWithSound();
    avi.width = 320;
    avi.height = 240;
    avi.durationMs = 1000;
    const std::string src = m_scratch.File("source.avi");
    std::string error;
    ASSERT_TRUE(WriteAvi(src, avi, nullptr, &error)) << error;
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General MPEG-1", manager.Params()));
    // H.263 has five picture sizes, and 320x240 is none of them.
    manager.Params().videoCodec = CNV_VCODEC_H263;
    manager.m_mediaInfo = MediaInfoOf(avi);
    // Convert closes the graph in every case: a close that returns is part of the proof.
    const ConversionResult r = Convert(manager, src, m_scratch.File("refused.MPG"));
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    EXPECT_TRUE(FAILED(r.runHr)) << HexCode(r.runHr);
    EXPECT_TRUE(r.stoppedAfterClose);
    EXPECT_NE(std::string::npos,
              ReadLog().find("CCnvManagerBase::Run [ m_pControl->Run() ] - Failed: 0x" + HexCode(r.runHr)))
        << ReadLog();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(r.dstFile.c_str()));
}

}  // namespace

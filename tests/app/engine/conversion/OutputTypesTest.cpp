// The MPEG, MP4 and MKV output types end to end under wine64: a generated 640x480 AVI with
// sound through CCnvManager with each type's default profile into the stand-in MPEG encoder,
// MP4 writer and MKV multiplexer (libavcodec and libavformat through the kvlibav bridge),
// every output read back and decoded by Debian's ffprobe and ffmpeg; and each type's video bit
// rate against its profile's over twelve seconds of a noisy picture.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/engine/analysis/VideoParser.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"

using namespace kvtest;

namespace {

struct OutputCase {
    const char* profile;
    DWORD isPal;
    const char* file;
    const char* format;      // ffprobe's format_name
    const char* videoCodec;  // null: a file without video
    int width, height;
    double frameRate;
    const char* audioCodec;
    int sampleRate, channels;
    int audioFrame;  // samples a frame of the audio codec holds
};

// Sizes and rates are what each kind of file must have: the source's 640x480 at 25 frames/s
// where the profile says "as the source", the disc standards for VCD and DVD, QCIF at
// 15 frames/s for the 3GPP profiles; AMR-NB is 8000 Hz mono by definition.
// Two programs share this file, one per family of types, so each stays short.
const OutputCase kCases[] = {
#ifdef KV_OUTPUT_FAMILY_MPEG
    {"General MPEG-1", 0, "out.MPG", "mpeg", "mpeg1video", 640, 480, 25.0, "mp2", 44100, 2, 1152},
    {"VCD File", 0, "out.DAT", "mpeg", "mpeg1video", 352, 240, 30000.0 / 1001, "mp2", 44100, 2, 1152},
    {"VCD File", 1, "pal.DAT", "mpeg", "mpeg1video", 352, 288, 25.0, "mp2", 44100, 2, 1152},
    {"General MPEG-2", 0, "out.MP2", "mpeg", "mpeg2video", 640, 480, 25.0, "ac3", 44100, 2, 1536},
    {"DVD File", 0, "out.VOB", "mpeg", "mpeg2video", 720, 480, 30000.0 / 1001, "ac3", 48000, 2, 1536},  // DVD-Video sound is 48 kHz
#else
    {"General MP4", 0, "out.MP4", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", 640, 480, 25.0, "aac", 44100, 2, 1024},
    {"General 3GP", 0, "out.3GP", "mov,mp4,m4a,3gp,3g2,mj2", "h263", 176, 144, 15.0, "amr_nb", 8000, 1, 160},
    {"General 3G2", 0, "out.3G2", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", 176, 144, 15.0, "aac", 8000, 1, 1024},
    {"General M4A", 0, "out.M4A", "mov,mp4,m4a,3gp,3g2,mj2", nullptr, 0, 0, 0, "aac", 44100, 2, 1024},
    {"MKV File", 0, "out.MKV", "matroska,webm", "mpeg4", 640, 480, 25.0, "mp3", 44100, 2, 1152},
#endif
};

class OutputTypes : public ConversionTest, public ::testing::WithParamInterface<OutputCase> {
protected:
    void TearDown() override { GetOptionStore()->SetDWORD("isPAL", 0); }

    ConversionResult ConvertWith(const char* profile, DWORD isPal, const AviParams& avi, const char* file)
    {
        const std::string src = m_scratch.File("source.avi");
        std::string error;
        EXPECT_TRUE(WriteAvi(src, avi, nullptr, &error)) << error;
        // The profile reader and the MPEG chain both read the video standard.
        GetOptionStore()->SetDWORD("isPAL", isPal);
        CCnvManager manager;
        EXPECT_TRUE(LoadProfileParams(profile, manager.Params())) << profile;
        manager.m_mediaInfo = MediaInfoOf(avi);
        return Convert(manager, src, m_scratch.File(file));
    }
};

TEST_P(OutputTypes, FiveSecondsWithSoundGiveTheProfilesStreams)
{
    const OutputCase& c = GetParam();
    const ConversionResult r = ConvertWith(c.profile, c.isPal, FiveSecondsWithSound(), c.file);
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    ASSERT_TRUE(SUCCEEDED(r.runHr)) << HexCode(r.runHr) << ReadLog();
    ASSERT_EQ(EC_COMPLETE, r.endCode) << ReadLog();

    const ProbeResult probe = ProbeFile(r.dstFile);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_EQ(c.format, probe.formatName);
    const ProbeStream* v = probe.Video();
    if (c.videoCodec) {
        ASSERT_TRUE(v);
        EXPECT_EQ(c.videoCodec, v->codecName);
        EXPECT_EQ(c.width, v->width);
        EXPECT_EQ(c.height, v->height);
        EXPECT_NEAR(c.frameRate, v->frameRate, 0.01);
        // The source's five seconds within a frame, counted from the decoded frames.
        ASSERT_GT(v->readFrames, 0);
        EXPECT_NEAR(5.0, v->readFrames / c.frameRate, 1.0 / c.frameRate + 1e-6) << v->readFrames << " frames";
    } else {
        EXPECT_EQ(nullptr, v);
    }
    const ProbeStream* a = probe.Audio();
    ASSERT_TRUE(a);
    EXPECT_EQ(c.audioCodec, a->codecName);
    EXPECT_EQ(c.sampleRate, a->sampleRate);
    EXPECT_EQ(c.channels, a->channels);
    // The sound ends padded to a whole frame of its codec, behind the encoder's one frame of
    // priming at most.
    const double audioFrame = double(c.audioFrame) / c.sampleRate;
    EXPECT_NEAR(5.0, a->duration > 0 ? a->duration : probe.duration, 2 * audioFrame + 1e-3);
    EXPECT_NEAR(5.0, probe.duration, std::max(c.videoCodec ? 1.0 / c.frameRate : 0.0, 2 * audioFrame) + 1e-3);
    EXPECT_TRUE(DecodesCleanly(r.dstFile));
}

INSTANTIATE_TEST_SUITE_P(DefaultProfiles, OutputTypes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                             std::string name = info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// The video bit rate the profile asks for, over a clip long enough for the encoder's rate
// control to settle: twelve seconds of a noisy 320x240 picture (work for the encoder on
// every frame) with sound, made by ffmpeg and described by the program's own analysis.
struct RateCase {
    const char* profile;
    const char* file;
};

const RateCase kRateCases[] = {
#ifdef KV_OUTPUT_FAMILY_MPEG
    {"General MPEG-1", "rate.MPG"},
    {"General MPEG-2", "rate.MP2"},
#else
    {"General MP4", "rate.MP4"},
    {"General 3GP", "rate.3GP"},
    {"General 3G2", "rate.3G2"},
    {"MKV File", "rate.MKV"},
    {"General WMV", "rate.WMV"},
    {"General ASF", "rate.ASF"},
#endif
};

constexpr double kRateSourceSeconds = 12.0;

class OutputRates : public ConversionTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(OutputRates, TwelveNoisySecondsComeWithinFivePercentOfTheProfilesRate)
{
    const RateCase& c = GetParam();
    const std::string src = m_scratch.File("noisy.avi");
    char picture[160];
    snprintf(picture, sizeof picture, "testsrc2=size=320x240:rate=25:duration=%.0f,noise=alls=20:allf=t",
             kRateSourceSeconds);
    char sound[128];
    snprintf(sound, sizeof sound, "sine=frequency=440:sample_rate=44100:duration=%.0f", kRateSourceSeconds);
    const HostCommandResult made = RunHostCommand({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f",
                                                   "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-ac", "2",
                                                   "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le",
                                                   HostPathOf(src)});
    ASSERT_TRUE(made.started && made.exitCode == 0) << made.output << made.error;

    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams(c.profile, manager.Params())) << c.profile;
    CVideoParser parser;
    ASSERT_EQ(S_OK, parser.ParseVideoFile(src.c_str()));
    parser.FillMediaInfo(manager.m_mediaInfo);
    const double wanted = manager.Params().videoBitrate;
    ASSERT_GT(wanted, 0.0) << c.profile;
    const ConversionResult r = Convert(manager, src, m_scratch.File(c.file), 300000);
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    ASSERT_TRUE(SUCCEEDED(r.runHr)) << HexCode(r.runHr) << ReadLog();
    ASSERT_EQ(EC_COMPLETE, r.endCode) << ReadLog();

    ProbeOptions options;
    options.sumPackets = true;
    const ProbeResult probe = ProbeFile(r.dstFile, options);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    const ProbeStream* v = probe.Video();
    ASSERT_TRUE(v);
    ASSERT_GT(v->frameRate, 0.0);
    ASSERT_GT(v->readFrames, 0);
    // The stream's own bytes over the time its pictures cover.
    const double seconds = v->readFrames / v->frameRate;
    EXPECT_NEAR(kRateSourceSeconds, seconds, 0.2);
    const double rate = v->packetBytes * 8.0 / seconds;
    EXPECT_NEAR(wanted, rate, 0.05 * wanted) << c.profile << ": " << rate << " bit/s against " << wanted;
    std::printf("%s: %.0f bit/s against %.0f (%+.1f%%)\n", c.profile, rate, wanted, 100.0 * (rate / wanted - 1));
}

INSTANTIATE_TEST_SUITE_P(DefaultProfiles, OutputRates, ::testing::ValuesIn(kRateCases),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             std::string name = info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace

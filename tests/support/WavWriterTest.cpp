/*
 * Checks the WAV writer from two sides: byte by byte against its own plan and sample generator,
 * and through ffprobe as an independent reader. A table of formats drives both parameterised
 * tests, each row turned into WavParams by ParamsOf. Separate tests cover a cut file and refused
 * parameters. The ffprobe tests skip themselves where host programs cannot be run.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WavWriter.h"

namespace kvtest {
namespace {

struct WavCase {
    const char *name;
    int rate, channels, bits;
    uint32_t durationMs;
    // The name ffprobe gives the sample format: unsigned for 8 bits, signed little-endian for the
    // wider ones.
    const char *codec;
};

// Two rows do not divide evenly and so exercise the rounding: 11025 Hz for 500 ms gives 5512
// frames, 22050 Hz for 333 ms gives 7342.
const WavCase kCases[] = {
    {"u8_mono_8k", 8000, 1, 8, 1000, "pcm_u8"},
    {"u8_stereo_11k", 11025, 2, 8, 500, "pcm_u8"},
    {"s16_stereo_44k", 44100, 2, 16, 1500, "pcm_s16le"},
    {"s16_mono_22k", 22050, 1, 16, 333, "pcm_s16le"},
    {"s24_stereo_48k", 48000, 2, 24, 1000, "pcm_s24le"},
    {"s24_mono_96k", 96000, 1, 24, 250, "pcm_s24le"},
    {"s16_six_channels", 48000, 6, 16, 400, "pcm_s16le"},
};

WavParams ParamsOf(const WavCase &c)
{
    WavParams p;
    p.pcm.sampleRate = c.rate;
    p.pcm.channels = c.channels;
    p.pcm.bitsPerSample = c.bits;
    p.durationMs = c.durationMs;
    return p;
}

class WavWriterCase : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavWriterCase, LayoutHoldsTheGeneratedSamples)
{
    WavParams p = ParamsOf(GetParam());
    ASSERT_EQ("", CheckWavParams(p));
    WavLayout l;
    std::vector<uint8_t> b = BuildWav(p, &l);
    ASSERT_EQ(l.fileBytes, b.size());
    EXPECT_EQ(static_cast<uint64_t>(p.durationMs) * p.pcm.sampleRate / 1000, l.samples);
    EXPECT_EQ(0, std::memcmp(b.data(), "RIFF", 4));
    EXPECT_EQ(0, std::memcmp(b.data() + 8, "WAVEfmt ", 8));
    EXPECT_EQ(0, std::memcmp(b.data() + l.dataOffset - 8, "data", 4));
    std::vector<uint8_t> expected;
    AppendPcm(p.pcm, 0, l.samples, expected);
    // The sizes must match before the comparison below, which walks the whole of expected through
    // b.
    ASSERT_EQ(l.dataBytes, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), b.begin() + l.dataOffset));
}

TEST_P(WavWriterCase, FfprobeReadsWhatWasWritten)
{
    if (!HostCommandAvailable())
        GTEST_SKIP() << "host programs cannot be run from this build";
    const WavCase &c = GetParam();
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    std::string path = dir.File("fixture.wav"), error;
    WavLayout l;
    ASSERT_TRUE(WriteWav(path, ParamsOf(c), &l, &error)) << error;

    ProbeOptions options;
    options.sumPackets = true;
    ProbeResult r = ProbeFile(path, options);
    ASSERT_TRUE(r.Ok()) << r.errors;
    EXPECT_EQ("", r.errors);
    EXPECT_EQ("wav", r.formatName);
    ASSERT_EQ(1u, r.streams.size());
    const ProbeStream *a = r.Audio();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(c.codec, a->codecName);
    EXPECT_EQ(c.rate, a->sampleRate);
    EXPECT_EQ(c.channels, a->channels);
    EXPECT_EQ(c.bits, a->bitsPerSample);
    EXPECT_EQ(static_cast<int64_t>(l.dataBytes), a->packetBytes);
    // Compared with the frames written, not durationMs, as rounding shortens some files: 7342 /
    // 22050 is 0.33297 s, not 0.333.
    EXPECT_NEAR(static_cast<double>(l.samples) / c.rate, a->duration, 1e-3);
}

// Row names become part of the test names, so they must be unique and use letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WavWriterCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WavCase> &info) { return std::string(info.param.name); });

// The header still promises the full data size while 1000 bytes of samples remain, and ffprobe
// must count the bytes present.
TEST(WavWriter, TruncatedFileReadsShortInFfprobe)
{
    if (!HostCommandAvailable())
        GTEST_SKIP() << "host programs cannot be run from this build";
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    WavParams p;
    WavLayout whole = PlanWav(p);
    p.damage.truncateAt = whole.dataOffset + 1000;
    std::string path = dir.File("cut.wav"), error;
    ASSERT_TRUE(WriteWav(path, p, nullptr, &error)) << error;
    ProbeOptions options;
    options.sumPackets = true;
    ProbeResult r = ProbeFile(path, options);
    ASSERT_TRUE(r.Ok()) << r.errors;
    ASSERT_NE(nullptr, r.Audio());
    EXPECT_EQ(1000, r.Audio()->packetBytes);
}

TEST(WavWriter, RejectsParametersItCannotWrite)
{
    WavParams p;
    p.pcm.bitsPerSample = 20;
    EXPECT_NE("", CheckWavParams(p));
    // Each refusal starts again from default parameters, so one bad value alone is responsible.
    p = WavParams();
    p.pcm.channels = 9;
    EXPECT_NE("", CheckWavParams(p));
    p = WavParams();
    p.pcm.sampleRate = 0;
    EXPECT_NE("", CheckWavParams(p));
    std::string error;
    // p still has a zero sample rate; WriteWav stops at the check, before it touches the path.
    EXPECT_FALSE(WriteWav("never-written.wav", p, nullptr, &error));
    EXPECT_NE("", error);
}

}  // namespace
}  // namespace kvtest

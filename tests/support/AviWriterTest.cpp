/*
 * Checks the AVI fixture writer from two sides. One reads the built bytes back through idx1 and
 * compares them with freshly generated data; the other writes the file to a scratch folder and
 * compares ffprobe's report with the planned layout. Both run over the same table of cases, which
 * ParamsOf turns into writer parameters. Separate tests cover cut and garbage-filled files, the
 * counts of what a cut leaves, and rejected parameters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/support/AviWriter.h"
#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"

namespace kvtest {
namespace {

// Reads a little-endian value without a bounds check, so callers must keep pos + 3 inside the
// buffer. The top byte is cast first because shifting it as a signed int could reach the sign bit.
uint32_t U32At(const std::vector<uint8_t> &b, size_t pos)
{
    return b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) | (static_cast<uint32_t>(b[pos + 3]) << 24);
}

std::string FourCCAt(const std::vector<uint8_t> &b, size_t pos)
{
    return std::string(reinterpret_cast<const char *>(&b[pos]), 4);
}

// A null pixFmt or audioCodec means that ffprobe must find no such stream.
struct AviCase {
    const char *name;
    AviVideo video;
    int width, height;
    uint32_t fpsNum, fpsDen;
    bool audio;
    int rate, channels, bits;
    uint32_t durationMs;
    // What ffprobe must report.
    const char *pixFmt;
    const char *audioCodec;
};

// Several rows reach rounding and padding. 98 pixels make 294-byte rows, which a DIB pads to 296;
// 8000 Hz at 15 fps gives 8-bit mono chunks of 533, 533 and 534 bytes, so some need a pad byte;
// and 1500 ms at 30000/1001 fps hold only 44 whole frames.
const AviCase kCases[] = {
    {"bgr24_s16_stereo", AviVideo::Bgr24, 160, 120, 25, 1, true, 44100, 2, 16, 2000, "bgr24", "pcm_s16le"},
    {"bgr24_u8_mono", AviVideo::Bgr24, 98, 50, 15, 1, true, 8000, 1, 8, 1000, "bgr24", "pcm_u8"},
    {"yuy2_s16_mono", AviVideo::Yuy2, 320, 240, 30000, 1001, true, 48000, 1, 16, 1500, "yuyv422", "pcm_s16le"},
    {"yuy2_u8_stereo", AviVideo::Yuy2, 64, 32, 10, 1, true, 11025, 2, 8, 3000, "yuyv422", "pcm_u8"},
    {"bgr24_video_only", AviVideo::Bgr24, 176, 144, 24, 1, false, 0, 0, 0, 1000, "bgr24", nullptr},
    {"bgr24_top_down_s16_six", AviVideo::Bgr24TopDown, 160, 120, 25, 1, true, 48000, 6, 16, 1000, "bgr24", "pcm_s16le"},
    {"audio_only_s16", AviVideo::None, 0, 0, 25, 1, true, 22050, 2, 16, 1200, nullptr, "pcm_s16le"},
    {"audio_only_u8", AviVideo::None, 0, 0, 25, 1, true, 32000, 1, 8, 700, nullptr, "pcm_u8"},
};

AviParams ParamsOf(const AviCase &c)
{
    AviParams p;
    p.video = c.video;
    p.width = c.width;
    p.height = c.height;
    p.fpsNum = c.fpsNum;
    p.fpsDen = c.fpsDen;
    p.audio = c.audio;
    // The zeros of a video-only row do not reach the PCM format, which keeps its defaults.
    if (c.audio) {
        p.pcm.sampleRate = c.rate;
        p.pcm.channels = c.channels;
        p.pcm.bitsPerSample = c.bits;
    }
    p.durationMs = c.durationMs;
    return p;
}

class AviWriterCase : public ::testing::TestWithParam<AviCase> {};

// Walks idx1 and checks that every entry points at a chunk holding exactly the generated data.
TEST_P(AviWriterCase, IndexPointsAtTheGeneratedChunks)
{
    AviParams p = ParamsOf(GetParam());
    ASSERT_EQ("", CheckAviParams(p));
    AviLayout l;
    std::vector<uint8_t> b = BuildAvi(p, &l);
    // A mismatch must stop the test, because the reads below use planned offsets without bounds
    // checks.
    ASSERT_EQ(l.fileBytes, b.size());
    EXPECT_EQ(l.fileBytes, PlanAvi(p).fileBytes);
    EXPECT_EQ("RIFF", FourCCAt(b, 0));
    EXPECT_EQ(b.size() - 8, U32At(b, 4));
    EXPECT_EQ("AVI ", FourCCAt(b, 8));
    EXPECT_EQ("movi", FourCCAt(b, l.moviOffset));
    ASSERT_EQ("idx1", FourCCAt(b, l.idx1Offset));

    uint32_t entries = U32At(b, l.idx1Offset + 4) / 16;
    EXPECT_EQ(l.frames + l.audioChunks, entries);
    const std::string audioId = p.video == AviVideo::None ? "00wb" : "01wb";
    std::vector<uint8_t> audio;
    uint32_t frame = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        // An entry is 16 bytes: id, flags at 4, offset at 8 and size at 12. The offset counts from
        // the "movi" form type, hence the moviOffset added below.
        size_t e = l.idx1Offset + 8 + 16 * i;
        std::string id = FourCCAt(b, e);
        size_t chunk = l.moviOffset + U32At(b, e + 8);
        uint32_t size = U32At(b, e + 12);
        ASSERT_EQ(id, FourCCAt(b, chunk)) << "entry " << i;
        ASSERT_EQ(size, U32At(b, chunk + 4)) << "entry " << i;
        std::vector<uint8_t> data(b.begin() + chunk + 8, b.begin() + chunk + 8 + size);
        if (id == "00db") {
            EXPECT_EQ(AviFrameBytes(p, static_cast<int>(frame)), data) << "frame " << frame;
            ++frame;
        } else {
            ASSERT_EQ(audioId, id);
            // The chunks are joined and later compared with one run generated from sample 0, so
            // the borders between chunks are checked as well as their contents.
            audio.insert(audio.end(), data.begin(), data.end());
        }
    }
    EXPECT_EQ(l.frames, frame);
    std::vector<uint8_t> expectedAudio;
    if (p.audio)
        AppendPcm(p.pcm, 0, l.audioSamples, expectedAudio);
    EXPECT_EQ(l.audioBytes, audio.size());
    EXPECT_TRUE(expectedAudio == audio);
}

TEST_P(AviWriterCase, FfprobeReadsWhatWasWritten)
{
    if (!HostCommandAvailable())
        GTEST_SKIP() << "host programs cannot be run from this build";
    const AviCase &c = GetParam();
    AviParams p = ParamsOf(c);
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    std::string path = dir.File("fixture.avi");
    AviLayout l;
    std::string error;
    ASSERT_TRUE(WriteAvi(path, p, &l, &error)) << error;

    ProbeOptions options;
    options.sumPackets = true;
    ProbeResult r = ProbeFile(path, options);
    ASSERT_TRUE(r.Ok()) << r.errors;
    EXPECT_EQ("", r.errors);
    EXPECT_EQ("avi", r.formatName);
    EXPECT_EQ((c.pixFmt ? 1u : 0u) + (c.audioCodec ? 1u : 0u), r.streams.size());

    double seconds = c.durationMs / 1000.0;
    if (c.pixFmt) {
        const ProbeStream *v = r.Video();
        ASSERT_NE(nullptr, v);
        EXPECT_EQ("rawvideo", v->codecName);
        EXPECT_EQ(c.pixFmt, v->pixFmt);
        EXPECT_EQ(c.width, v->width);
        EXPECT_EQ(c.height, v->height);
        EXPECT_EQ(l.frames, v->readFrames);
        EXPECT_EQ(l.frames, v->headerFrames);
        EXPECT_EQ(static_cast<int64_t>(l.frames) * l.frameBytes, v->packetBytes);
        // The video lasts whole frames: at most one frame short of the asked duration.
        double frameSeconds = static_cast<double>(c.fpsDen) / c.fpsNum;
        EXPECT_NEAR(l.frames * frameSeconds, v->duration, 1e-3);
        // The video may fall short by less than a frame. In the 30000/1001 case 44 frames last
        // 1.4681 s, which is 0.0319 s short of 1.5 s, and a frame lasts 0.0334 s.
        EXPECT_LE(seconds - v->duration, frameSeconds + 1e-6);
    }
    if (c.audioCodec) {
        const ProbeStream *a = r.Audio();
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(c.audioCodec, a->codecName);
        EXPECT_EQ(c.rate, a->sampleRate);
        EXPECT_EQ(c.channels, a->channels);
        EXPECT_EQ(c.bits, a->bitsPerSample);
        EXPECT_EQ(static_cast<int64_t>(l.audioBytes), a->packetBytes);
        // This holds the plan against the requested time: rounding down may lose less than one
        // sample.
        EXPECT_NEAR(seconds, static_cast<double>(l.audioSamples) / c.rate, 1.0 / c.rate);
    }
    // Files with video get one frame of slack, since only whole frames are written; audio alone
    // gets 10 ms.
    EXPECT_NEAR(seconds, r.duration, c.pixFmt ? static_cast<double>(c.fpsDen) / c.fpsNum : 0.01);
}

// The row's name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AviWriterCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AviCase> &info) { return std::string(info.param.name); });

TEST(AviWriter, TruncatedFileReadsShortInFfprobe)
{
    if (!HostCommandAvailable())
        GTEST_SKIP() << "host programs cannot be run from this build";
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    AviParams p;
    p.durationMs = 2000;
    AviLayout whole = PlanAvi(p);
    // The 50 frames and their audio make a file of 3235534 bytes. Half of it, 1617767, ends 641
    // bytes into the chunk of the 26th frame, so 25 frames are whole and the index at the end is
    // gone.
    p.damage.truncateAt = whole.fileBytes / 2;
    std::string path = dir.File("cut.avi"), error;
    ASSERT_TRUE(WriteAvi(path, p, nullptr, &error)) << error;

    ProbeResult r = ProbeFile(path);
    // Asks only that ffprobe ran, not that it succeeded, since a cut file is expected to produce
    // errors.
    ASSERT_TRUE(r.ran) << r.errors;
    const ProbeStream *v = r.Video();
    ASSERT_NE(nullptr, v) << r.errors;
    // The header still promises every frame; fewer can be read and ffprobe says why.
    EXPECT_EQ(whole.frames, v->headerFrames);
    EXPECT_GT(v->readFrames, 0);
    EXPECT_LT(v->readFrames, static_cast<int64_t>(whole.frames));
    EXPECT_NE("", r.errors);
}

TEST(AviWriter, FileCutInsideTheHeaderIsRejectedByFfprobe)
{
    if (!HostCommandAvailable())
        GTEST_SKIP() << "host programs cannot be run from this build";
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    AviParams p;
    // The RIFF header, the hdrl list header and avih take 88 bytes, and the strl list header ends
    // at 100, so the cut falls just before the first strh and no stream is described.
    p.damage.truncateAt = 100;
    std::string path = dir.File("cut.avi"), error;
    ASSERT_TRUE(WriteAvi(path, p, nullptr, &error)) << error;
    ProbeResult r = ProbeFile(path);
    ASSERT_TRUE(r.ran) << r.errors;
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(0, r.exitCode);
    EXPECT_NE("", r.errors);
}

TEST(AviWriter, DamageCutsAndAddsGarbage)
{
    AviParams p;
    p.durationMs = 400;
    std::vector<uint8_t> whole = BuildAvi(p);

    p.damage.truncateAt = 5000;
    std::vector<uint8_t> cut = BuildAvi(p);
    ASSERT_EQ(5000u, cut.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));

    // With garbageAt left at its default, the garbage follows the cut end: 5000 + 300 bytes.
    p.damage.garbageBytes = 300;
    std::vector<uint8_t> tail = BuildAvi(p);
    ASSERT_EQ(5300u, tail.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), tail.begin()));
    EXPECT_EQ(tail, BuildAvi(p)) << "garbage must be the same on every run";

    // A truncateAt of 0 means no cut. With garbageAt set, the 300 bytes overwrite positions 20 to
    // 319 and the file keeps its size.
    p.damage.truncateAt = 0;
    p.damage.garbageAt = 20;
    std::vector<uint8_t> overwritten = BuildAvi(p);
    ASSERT_EQ(whole.size(), overwritten.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 20, overwritten.begin()));
    EXPECT_TRUE(std::equal(whole.begin() + 320, whole.end(), overwritten.begin() + 320));
    EXPECT_FALSE(std::equal(whole.begin() + 20, whole.begin() + 320, overwritten.begin() + 20));
}

TEST(AviWriter, ContentWithinACutCountsWholeChunks)
{
    AviParams p;  // 160x120 BGR24 at 25 fps, 44.1 kHz stereo 16-bit: 1764 samples per frame
    p.durationMs = 400;
    AviLayout l = PlanAvi(p);
    // A frame is 160 * 3 * 120 = 57600 bytes and its audio 1764 * 4 = 7056, each after an 8-byte
    // chunk header. Both are even, so no pad byte enters these sums.
    const uint64_t frameChunk = 8 + l.frameBytes, audioChunk = 8 + 1764 * 4;
    // The cuts fall inside the header, one byte before the first frame is whole, exactly at its
    // end, 1000 bytes into the first audio payload, after three pairs of frame and audio, and at
    // the end of the file.
    struct Cut {
        uint64_t at;
        uint32_t frames;
        uint64_t audioBytes, partialAudioBytes;
    } cuts[] = {
        {100, 0, 0, 0},
        {l.firstChunkOffset + frameChunk - 1, 0, 0, 0},
        {l.firstChunkOffset + frameChunk, 1, 0, 0},
        {l.firstChunkOffset + frameChunk + 8 + 1000, 1, 0, 1000},
        {l.firstChunkOffset + 3 * (frameChunk + audioChunk), 3, 3 * 7056, 0},
        {l.fileBytes, l.frames, l.audioBytes, 0},
    };
    for (const Cut &c : cuts) {
        AviPrefix r = AviContentWithin(p, c.at);
        EXPECT_EQ(c.frames, r.frames) << "cut at " << c.at;
        EXPECT_EQ(c.audioBytes, r.audioBytes) << "cut at " << c.at;
        EXPECT_EQ(c.partialAudioBytes, r.partialAudioBytes) << "cut at " << c.at;
    }
}

TEST(AviWriter, RejectsParametersItCannotWrite)
{
    // Each change is applied to a fresh default set, so the named problem is the only one. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct Bad {
        const char *what;
        void (*change)(AviParams &);
    } cases[] = {
        {"no stream", [](AviParams &p) { p.video = AviVideo::None; p.audio = false; }},
        {"zero frame rate", [](AviParams &p) { p.fpsNum = 0; }},
        {"zero rate denominator", [](AviParams &p) { p.fpsDen = 0; }},
        {"picture too small", [](AviParams &p) { p.width = 16; }},
        {"odd YUY2 width", [](AviParams &p) { p.video = AviVideo::Yuy2; p.width = 161; }},
        {"12-bit PCM", [](AviParams &p) { p.pcm.bitsPerSample = 12; }},
        {"no channels", [](AviParams &p) { p.pcm.channels = 0; }},
        {"zero sample rate", [](AviParams &p) { p.pcm.sampleRate = 0; }},
        {"larger than 2 GB", [](AviParams &p) { p.width = 4096; p.height = 4096; p.durationMs = 60000; }},
    };
    for (const Bad &c : cases) {
        AviParams p;
        c.change(p);
        EXPECT_NE("", CheckAviParams(p)) << c.what;
        std::string error;
        // The parameter check fails before anything is built or written, so a bare file name is
        // enough. In the 2 GB case, 1500 frames of 50331648 bytes are therefore not generated.
        EXPECT_FALSE(WriteAvi("never-written.avi", p, nullptr, &error)) << c.what;
        EXPECT_EQ(CheckAviParams(p), error);
    }
}

}  // namespace
}  // namespace kvtest

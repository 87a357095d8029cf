// The encoder's own frame analysis chooses modes and vectors: its streams decode in ffmpeg to
// exactly the reconstruction, a known pan is found to the quarter pixel, and the quantiser
// index trades quality against bits.
#include <gtest/gtest.h>

#include "codecs/vp6/Vp6FrameBody.h"
#include "codecs/vp6/Vp6Tables.h"
#include "tests/codecs/vp6/Vp6ScriptedEncoder.h"
#include "tests/support/TestScratch.h"

namespace kvtest {
namespace {

struct CodedStream {
    std::vector<Vp6FlvFrame> frames;
    std::vector<Vp6Picture> reconstructions;
    std::vector<Vp6Picture> decoded;
    std::string error;
};

// Wraps the coded frames in an FLV of the test's scratch folder and decodes it with ffmpeg.
void DecodeStream(CodedStream *s, int w, int h, const std::string &name)
{
    const CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    const std::string flv = scratch.File(name);
    ASSERT_TRUE(WriteVp6Flv(flv, s->frames, w, h));
    ASSERT_TRUE(DecodeVp6Flv(flv, w, h, &s->decoded, &s->error)) << s->error;
    ASSERT_EQ(s->decoded.size(), s->reconstructions.size());
}

// Codes the first picture as a key frame and the rest as analysed inter frames at index q,
// then decodes the stream with ffmpeg.
void CodeAndDecode(CVp6ScriptedEncoder &encoder, const std::vector<Vp6Picture> &pictures, int q, CodedStream *out)
{
    ASSERT_TRUE(encoder.Ok());
    for (size_t i = 0; i < pictures.size(); ++i) {
        Vp6FrameScript script;
        script.key = i == 0;
        script.quantIndex = q;
        script.analyse = true;
        Vp6FlvFrame frame;
        frame.key = script.key;
        ASSERT_TRUE(encoder.CodeFrame(script, pictures[i], &frame.bytes)) << "frame " << i;
        out->frames.push_back(frame);
        out->reconstructions.push_back(encoder.Reconstruction());
    }
    DecodeStream(out, pictures[0].width, pictures[0].height, "stream-q" + std::to_string(q) + ".flv");
}

void ExpectBitExact(const CodedStream &s)
{
    EXPECT_TRUE(s.error.empty()) << s.error;
    for (size_t i = 0; i < s.decoded.size(); ++i)
        EXPECT_EQ(DescribeDifference(s.decoded[i], s.reconstructions[i]), "") << "frame " << i;
}

size_t Bytes(const CodedStream &s, size_t from)
{
    size_t n = 0;
    for (size_t i = from; i < s.frames.size(); ++i)
        n += s.frames[i].bytes.size();
    return n;
}

struct ProfileCase {
    Vp6Profile profile;
    int width, height, frames;
};

class Vp6AnalysedStream : public ::testing::TestWithParam<ProfileCase> {};

// ffmpeg's moving pattern through every profile: whatever modes the analysis picks, the
// decoder shows exactly what the encoder reconstructed.
TEST_P(Vp6AnalysedStream, DecodesToTheReconstruction)
{
    const ProfileCase c = GetParam();
    const CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    const std::vector<Vp6Picture> pictures = MakeFfmpegPictures(c.width, c.height, c.frames, scratch.Path());
    ASSERT_EQ(pictures.size(), size_t(c.frames));
    CVp6ScriptedEncoder encoder(c.profile, c.width, c.height);
    CodedStream s;
    CodeAndDecode(encoder, pictures, 36, &s);
    ASSERT_FALSE(HasFatalFailure());
    ExpectBitExact(s);
    // The pattern moves: the analysis must have found vectors, not only intra and zero.
    const Vp6Encoder &e = encoder.Encoder();
    EXPECT_GT(e.modeCounts[Vp6InterDelta] + e.modeCounts[Vp6InterNearest] + e.modeCounts[Vp6InterNear] +
                  e.modeCounts[Vp6InterFourVectors],
              0u);
    for (size_t i = 1; i < s.decoded.size(); ++i)
        EXPECT_GT(LumaPsnr(s.decoded[i], pictures[i]), 28.0) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Profiles, Vp6AnalysedStream,
                         ::testing::Values(ProfileCase{Vp6Profile::VP62, 320, 240, 12},
                                           ProfileCase{Vp6Profile::VP61, 176, 144, 12},
                                           ProfileCase{Vp6Profile::VP60, 320, 240, 12},
                                           ProfileCase{Vp6Profile::VP62, 640, 480, kVp6ShortStreams ? 15 : 60}));

struct DecisionCase {
    int speedPreset;     // 0 rate-distortion decision, 1 fast decision
    int deblockingMode;  // 2: search errors against the edge-filtered reference
};

class Vp6MotionAnalysis : public ::testing::TestWithParam<DecisionCase> {};

// Frame header fields of a deblocked version-8 stream, as the frame level sets them.
void Deblocked(Vp6FrameScript *script, int deblockingMode)
{
    script->deblockingMode = deblockingMode;
    if (deblockingMode) {
        script->filterMode = 2;
        script->varianceThreshold = 31;
        script->maxVectorExponent = 4;
    }
}

// A pan by a known quarter-pixel displacement each frame: interior macroblocks get the true
// vector into their reference (the previous frame, or the key frame that is the golden
// frame); a four-vector macroblock counts when all its blocks do.
TEST_P(Vp6MotionAnalysis, FindsTheTrueSubpixelPan)
{
    const DecisionCase c = GetParam();
    const int w = 640, h = 480;
    const double sx = 3.25, sy = -1.5;  // pixels per frame
    std::vector<Vp6Picture> pictures;
    for (int i = 0; i < 4; ++i)
        pictures.push_back(MakePanPicture(w, h, sx * i, sy * i, 17));
    CVp6ScriptedEncoder encoder(Vp6Profile::VP62, w, h);
    ASSERT_TRUE(encoder.Ok());
    encoder.Encoder().speedPreset = c.speedPreset;
    const Vp6Encoder &e = encoder.Encoder();
    CodedStream s;
    for (size_t i = 0; i < pictures.size(); ++i) {
        Vp6FrameScript script;
        script.key = i == 0;
        script.quantIndex = 62;
        script.analyse = true;
        Deblocked(&script, c.deblockingMode);
        Vp6FlvFrame frame;
        frame.key = script.key;
        ASSERT_TRUE(encoder.CodeFrame(script, pictures[i], &frame.bytes));
        s.frames.push_back(frame);
        s.reconstructions.push_back(encoder.Reconstruction());
        if (i == 0)
            continue;
        EXPECT_EQ(e.filteredSearchErrors, c.deblockingMode != 0);
        const Vp6Vector truth[3] = {{0, 0}, {int8_t(sx * 4), int8_t(sy * 4)}, {int8_t(sx * 4 * i), int8_t(sy * 4 * i)}};
        int interior = 0, found = 0;
        for (int row = 1; row < e.mbRows - 1; ++row)
            for (int col = 1; col < e.mbCols - 1; ++col) {
                const Vp6MacroblockRecord &mb = e.macroblocks[Vp6GridIndex(&e, row, col)];
                const Vp6Vector t = truth[Vp6ModeReference[mb.mode]];
                ++interior;
                bool ok = false;
                if (mb.mode == Vp6InterFourVectors) {
                    ok = true;
                    for (const Vp6Vector &v : mb.blockVectors)
                        ok = ok && v.x == t.x && v.y == t.y;
                } else if (Vp6ModeReference[mb.mode] != 0) {
                    ok = mb.vector.x == t.x && mb.vector.y == t.y;
                }
                found += ok;
            }
        EXPECT_GE(found * 10, interior * 9) << "frame " << i << ": " << found << " of " << interior;
    }
    DecodeStream(&s, w, h, "pan.flv");
    ASSERT_FALSE(HasFatalFailure());
    ExpectBitExact(s);
}

// A recovery request leaves the previous frame out: every macroblock is intra or refers to
// the golden frame, in either decision, and the stream still decodes exactly.
TEST_P(Vp6MotionAnalysis, RecoveryFrameUsesOnlyIntraAndGolden)
{
    const DecisionCase c = GetParam();
    const int w = 320, h = 240;
    std::vector<Vp6Picture> pictures;
    for (int i = 0; i < 4; ++i)
        pictures.push_back(MakeMovingPicture(w, h, i, 2, 1, 5));
    CVp6ScriptedEncoder encoder(Vp6Profile::VP62, w, h);
    ASSERT_TRUE(encoder.Ok());
    Vp6Encoder &e = encoder.Encoder();
    e.speedPreset = c.speedPreset;
    CodedStream s;
    for (size_t i = 0; i < pictures.size(); ++i) {
        Vp6FrameScript script;
        script.key = i == 0;
        script.quantIndex = 40;
        script.analyse = true;
        Deblocked(&script, c.deblockingMode);
        e.recoveryFrame = i == 2;
        Vp6FlvFrame frame;
        frame.key = script.key;
        ASSERT_TRUE(encoder.CodeFrame(script, pictures[i], &frame.bytes));
        s.frames.push_back(frame);
        s.reconstructions.push_back(encoder.Reconstruction());
        if (i != 2)
            continue;
        uint32_t golden = 0;
        for (int row = 0; row < e.mbRows; ++row)
            for (int col = 0; col < e.mbCols; ++col) {
                const int mode = e.macroblocks[Vp6GridIndex(&e, row, col)].mode;
                EXPECT_TRUE(mode == Vp6Intra || Vp6ModeReference[mode] == 2) << row << "," << col << ": " << mode;
                golden += Vp6ModeReference[mode] == 2;
            }
        EXPECT_GT(golden, 0u);
    }
    DecodeStream(&s, w, h, "recovery.flv");
    ASSERT_FALSE(HasFatalFailure());
    ExpectBitExact(s);
}

INSTANTIATE_TEST_SUITE_P(Decisions, Vp6MotionAnalysis,
                         ::testing::Values(DecisionCase{0, 0}, DecisionCase{0, 2}, DecisionCase{1, 0},
                                           DecisionCase{1, 2}));

// Pictures of the quantiser sweeps (smaller in the sanitised tree).
const int kSweepWidth = kVp6ShortStreams ? 320 : 640, kSweepHeight = kVp6ShortStreams ? 240 : 480;

// Indices 20, 40 and 60 over the same motion: a larger index quantises more finely, so
// quality and bits both rise with it; every stream decodes exactly.
TEST(Vp6QuantiserSweep, QualityAndBitsFollowTheIndex)
{
    const int w = kSweepWidth, h = kSweepHeight, count = 8;
    std::vector<Vp6Picture> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(MakeMovingPicture(w, h, i, 3, 1, 5));
    double lastPsnr = 0;
    size_t lastBytes = 0;
    for (int q : {20, 40, 60}) {
        CVp6ScriptedEncoder encoder(Vp6Profile::VP62, w, h);
        CodedStream s;
        CodeAndDecode(encoder, pictures, q, &s);
        ExpectBitExact(s);
        double psnr = 0;
        for (size_t i = 0; i < s.decoded.size(); ++i)
            psnr += LumaPsnr(s.decoded[i], pictures[i]) / double(s.decoded.size());
        const size_t bytes = Bytes(s, 0);
        EXPECT_GT(psnr, lastPsnr + 0.5) << "index " << q;
        EXPECT_GT(bytes, lastBytes) << "index " << q;
        lastPsnr = psnr;
        lastBytes = bytes;
    }
}

// A still picture: after the key frame the analysed inter frames cost almost nothing.
TEST(Vp6QuantiserSweep, StaticInterFramesAreCheap)
{
    const int w = kSweepWidth, h = kSweepHeight;
    const std::vector<Vp6Picture> pictures(6, MakeMovingPicture(w, h, 0, 0, 0, 9));
    for (int q : {20, 40, 60}) {
        CVp6ScriptedEncoder encoder(Vp6Profile::VP62, w, h);
        CodedStream s;
        CodeAndDecode(encoder, pictures, q, &s);
        ExpectBitExact(s);
        const size_t key = s.frames[0].bytes.size();
        for (size_t i = 1; i < s.frames.size(); ++i)
            EXPECT_LT(s.frames[i].bytes.size() * 20, key) << "index " << q << " frame " << i;
    }
}

// A target far below what index 60 costs: the recode loop lowers the index within a few
// passes, the frame shrinks, and the stream still decodes exactly.
TEST(Vp6RecodeLoop, LowersTheIndexToMeetATightTarget)
{
    const int w = 640, h = 480;
    std::vector<Vp6Picture> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back(MakeMovingPicture(w, h, i, 2, 1, 3));
    CVp6ScriptedEncoder encoder(Vp6Profile::VP62, w, h);
    ASSERT_TRUE(encoder.Ok());
    CodedStream s;
    std::vector<size_t> sizes;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < pictures.size(); ++i) {
            Vp6FrameScript script;
            script.key = i == 0;
            script.quantIndex = 60;
            script.analyse = true;
            script.frameTarget = pass == 0 ? 0 : 20000;
            Vp6FlvFrame frame;
            frame.key = script.key;
            ASSERT_TRUE(encoder.CodeFrame(script, pictures[i], &frame.bytes));
            Vp6Encoder &e = encoder.Encoder();
            if (pass == 1) {
                EXPECT_LT(e.quantizer.quantIndex, 60) << "frame " << i;
                EXPECT_GT(encoder.Passes(), 1) << "frame " << i;
                EXPECT_LE(encoder.Passes(), 16) << "frame " << i;
                EXPECT_LT(frame.bytes.size(), sizes[i]) << "frame " << i;
                // The estimate that steered the loop is of the right size.
                const double estimate = Vp6EstimateTokenBits(&e);
                EXPECT_GT(estimate, frame.bytes.size() * 8 * 0.5) << "frame " << i;
                EXPECT_LT(estimate, frame.bytes.size() * 8 * 1.5) << "frame " << i;
            } else {
                sizes.push_back(frame.bytes.size());
            }
            s.frames.push_back(frame);
            s.reconstructions.push_back(encoder.Reconstruction());
        }
    DecodeStream(&s, w, h, "recode.flv");
    ASSERT_FALSE(HasFatalFailure());
    ExpectBitExact(s);
}

struct BodyCase {
    const char *name;
    Vp6Profile profile;
    bool bufferModel;   // below its optimal level
    int minQ, baseQ;    // the loop may lower minQ toward baseQ
    int32_t target;     // bits per frame
    bool reorder;
};

class Vp6FrameBody : public ::testing::TestWithParam<BodyCase> {};

// The encoder's frame body over three analysed 640x480 frames: the bounds of the recode loop,
// the minimum index it may lower, the frame's own coefficient order and the simple profile's
// Huffman choice; every frame decodes to the reconstruction.
TEST_P(Vp6FrameBody, CodesWithinItsBoundsAndDecodes)
{
    const BodyCase c = GetParam();
    const int w = 640, h = 480;
    CVp6ScriptedEncoder encoder(c.profile, w, h);
    ASSERT_TRUE(encoder.Ok());
    Vp6Encoder &e = encoder.Encoder();
    e.speedPreset = 1;
    e.bufferModelOn = c.bufferModel;
    e.optimalLevel = 1000000;
    e.cappedBufferLevel = 500000;
    e.frameBitsAverage = c.target;
    e.minQ = c.minQ;
    e.baseQ = c.baseQ;
    e.maxQ = 63;
    CodedStream s;
    for (int i = 0; i < 3; ++i) {
        const Vp6Picture picture = MakeMovingPicture(w, h, i, 2, 1, 3);
        Vp6FrameScript script;
        script.key = i == 0;
        script.quantIndex = c.minQ;
        script.analyse = true;
        script.frameTarget = c.target;
        script.reorderAllowed = c.reorder;
        Vp6FlvFrame frame;
        frame.key = script.key;
        ASSERT_TRUE(encoder.CodeFrame(script, picture, &frame.bytes)) << "frame " << i;
        const double bits = frame.bytes.size() * 8.0;
        const int q = e.quantizer.quantIndex;
        if (c.bufferModel && !script.key && q < 60) {
            // Below the optimal level an inter frame spends at least 3/8 of its target.
            EXPECT_GE(bits, c.target * 3 / 8 * 0.8) << "frame " << i << " index " << q;
        }
        if (c.minQ > c.baseQ && !script.key) {
            EXPECT_LT(e.minQ, c.minQ) << "frame " << i;
            EXPECT_GE(e.minQ, c.baseQ) << "frame " << i;
            EXPECT_LT(q, c.minQ) << "frame " << i;
        }
        EXPECT_EQ(e.reorderThisFrame, c.reorder ? 1 : 0);
        if (c.profile == Vp6Profile::VP60) {
            EXPECT_EQ(e.useHuffman, bits > 72000 * 0.9 ? 1 : 0) << "frame " << i << " bits " << bits;
        }
        s.frames.push_back(frame);
        s.reconstructions.push_back(encoder.Reconstruction());
    }
    DecodeStream(&s, w, h, std::string(c.name) + ".flv");
    ASSERT_FALSE(HasFatalFailure());
    ExpectBitExact(s);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Vp6FrameBody,
    ::testing::Values(BodyCase{"buffer", Vp6Profile::VP62, true, 10, 10, 400000, false},
                      BodyCase{"minq", Vp6Profile::VP62, false, 40, 5, 15000, false},
                      BodyCase{"reorder", Vp6Profile::VP62, false, 30, 30, 120000, true},
                      BodyCase{"huffman", Vp6Profile::VP60, false, 30, 30, 150000, false},
                      BodyCase{"smallhuffman", Vp6Profile::VP60, false, 5, 5, 20000, false}),
    [](const ::testing::TestParamInfo<BodyCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvtest

// Streams from the scripted driver, decoded by ffmpeg, must equal the encoder's own
// reconstruction frame by frame.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/vp6/Vp6Tables.h"
#include "tests/codecs/vp6/Vp6ScriptedEncoder.h"
#include "tests/support/TestScratch.h"

namespace kvtest {
namespace {

// One coded stream, as two lists filled in step by ExpectBitExact: entry i of both belongs to
// script i. The lists must stay the same length and order, because the final comparison pairs a
// decoded picture with its reconstruction by index alone.
struct StreamCheck {
    std::vector<Vp6FlvFrame> frames;
    std::vector<Vp6Picture> reconstructions;
};

// Codes the scripts over the pictures and compares ffmpeg's decode with the reconstruction.
void ExpectBitExact(CVp6ScriptedEncoder &encoder, const std::vector<Vp6FrameScript> &scripts,
                    const std::vector<Vp6Picture> &pictures)
{
    // The ASSERT macros return from this helper only, so a test that calls it in a loop still goes
    // on to its next profile or filter case.
    ASSERT_TRUE(encoder.Ok());
    StreamCheck s;
    for (size_t i = 0; i < scripts.size(); ++i) {
        Vp6FlvFrame frame;
        frame.key = scripts[i].key;
        // Pictures repeat when there are more scripts than pictures: the quantiser-step test codes
        // four key frames from a single picture this way. The list must not be empty, since the
        // modulo and pictures[0] below both need an entry.
        ASSERT_TRUE(encoder.CodeFrame(scripts[i], pictures[i % pictures.size()], &frame.bytes)) << "frame " << i;
        s.frames.push_back(frame);
        // Taken straight after the frame is coded. The encoder is reused for the whole stream, so
        // a later call would give the reconstruction of a later frame.
        s.reconstructions.push_back(encoder.Reconstruction());
    }
    const CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    // The container gets the size of the first picture, so the pictures must all share the
    // encoder's size. A cropped display size cannot go through this helper;
    // DisplayedSizeCropsThePicture does its own comparison.
    const int w = pictures[0].width, h = pictures[0].height;
    const std::string flv = scratch.File("stream.flv");
    ASSERT_TRUE(WriteVp6Flv(flv, s.frames, w, h));
    std::vector<Vp6Picture> decoded;
    std::string error;
    ASSERT_TRUE(DecodeVp6Flv(flv, w, h, &decoded, &error)) << error;
    // A decode that reports success can still have left a message, and that counts as a failure
    // here too.
    EXPECT_TRUE(error.empty()) << error;
    // Must stop the helper on a mismatch: the loop runs over the decoded pictures and indexes the
    // reconstructions with the same i.
    ASSERT_EQ(decoded.size(), s.reconstructions.size());
    for (size_t i = 0; i < decoded.size(); ++i)
        EXPECT_EQ(DescribeDifference(decoded[i], s.reconstructions[i]), "") << "frame " << i;
}

// A key frame at quantiser index q with the other script fields at their defaults. In the tests it
// opens a stream, or restarts prediction in the middle of one.
Vp6FrameScript Key(int q)
{
    Vp6FrameScript s;
    s.key = true;
    s.quantIndex = q;
    return s;
}

// Hashes three numbers into 32 well-spread bits. The products wrap modulo 2^32 and are formed
// before the XORs, and the shifts then bring high bits down to where the callers' modulo looks. It
// keeps no state, so the same arguments give the same result in any call order, which makes the
// scripts repeatable.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t x = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}

// Every macroblock takes a mode from `modes` and, for new vectors, a vector within
// +-range quarter pixels, both drawn from (seed, row, col).
std::function<Vp6MacroblockScript(int, int)> RandomModes(std::vector<uint8_t> modes, int range, uint32_t seed)
{
    // Captures by value because the function is stored in a frame script and called after
    // RandomModes has returned. The result depends only on seed, row and col, so asking twice
    // about a macroblock gives the same answer.
    return [modes, range, seed](int row, int col) {
        Vp6MacroblockScript m;
        const uint32_t h = Mix(seed, uint32_t(row), uint32_t(col));
        // The list must not be empty. Repeating a mode raises its share: a mode listed twice among
        // four entries is drawn for about half the macroblocks.
        m.mode = modes[h % modes.size()];
        auto vector = [&](uint32_t salt) {
            // The salt keeps the draws within a macroblock apart: 1 for its own vector, 100 to 103
            // for its four blocks.
            const uint32_t v = Mix(seed + salt, uint32_t(row) * 31 + 7, uint32_t(col) * 17 + 3);
            // The remainder lies in 0 to 2 * range, so subtracting range centres it: with range
            // 24, remainder 0 gives -24 and 48 gives 24. The second component uses the bits from
            // 12 upwards so that it does not simply copy the first. Components are stored in
            // int8_t, which limits range to 127; the largest used here is 40.
            return Vp6Vector{int8_t(int(v % uint32_t(2 * range + 1)) - range),
                             int8_t(int((v >> 12) % uint32_t(2 * range + 1)) - range)};
        };
        m.vector = vector(1);
        static const uint8_t blockModes[4] = {Vp6InterNoVector, Vp6InterDelta, Vp6InterNearest, Vp6InterNear};
        for (int b = 0; b < 4; ++b) {
            // Hashes the macroblock's own draw h with the block index, so the four blocks choose
            // their modes separately from a list of four.
            m.blockModes[b] = blockModes[Mix(seed + 11, h, uint32_t(b)) % 4];
            m.blockVectors[b] = vector(100 + uint32_t(b));
        }
        return m;
    };
}

// Mode numbers 0 to 9 once each, which gives every one of them the same weight in RandomModes.
const std::vector<uint8_t> kAllModes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Leaves key at its default and so relies on a default script being an inter frame. It needs a key
// frame coded earlier by the same encoder to predict from.
Vp6FrameScript Inter(int q, std::vector<uint8_t> modes, int range, uint32_t seed)
{
    Vp6FrameScript s;
    s.quantIndex = q;
    s.macroblock = RandomModes(modes, range, seed);
    return s;
}

std::vector<Vp6Picture> Moving(int w, int h, int count, int dx, int dy)
{
    std::vector<Vp6Picture> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(MakeMovingPicture(w, h, i, dx, dy, uint32_t(i + 1)));
    return pictures;
}

TEST(Vp6Decode, AllMacroblockModesInEveryProfile)
{
    const std::vector<Vp6Picture> pictures = Moving(96, 64, 6, 2, 1);
    for (Vp6Profile profile : {Vp6Profile::VP60, Vp6Profile::VP61, Vp6Profile::VP62}) {
        SCOPED_TRACE(int(profile));
        CVp6ScriptedEncoder encoder(profile, 96, 64);
        std::vector<Vp6FrameScript> scripts = {Key(30)};
        // Quantiser indices run 10, 20, 30, 40, 50 over the inter frames. The golden frame is
        // refreshed at frame 3, so golden modes refer to the key frame up to that point and to
        // frame 3 in frames 4 and 5.
        for (uint32_t f = 1; f < 6; ++f) {
            scripts.push_back(Inter(int(10 * f), kAllModes, 24, f));
            scripts.back().goldenRefresh = f == 3;
        }
        ExpectBitExact(encoder, scripts, pictures);
    }
}

// Inter frames at one quantiser with the given header parameters.
std::vector<Vp6FrameScript> InterSequence(int q, int frames, uint32_t seed, const Vp6FrameScript &header)
{
    std::vector<Vp6FrameScript> scripts = {Key(q)};
    // The key frame takes over the filter settings of the header, but not deblockingMode or
    // useHuffman. A caller that wants Huffman tokens in the key frame too must set the flag on the
    // finished scripts, as HuffmanTokensWithBlockRuns does.
    scripts[0].filterMode = header.filterMode;
    scripts[0].varianceThreshold = header.varianceThreshold;
    scripts[0].maxVectorExponent = header.maxVectorExponent;
    scripts[0].filterSelection = header.filterSelection;
    for (int f = 1; f < frames; ++f) {
        // Copies the whole header, then overrides the fields that belong to the sequence. A
        // macroblock function set in header is therefore lost; a test with its own vectors has to
        // replace it in the returned scripts.
        Vp6FrameScript s = header;
        s.key = false;
        s.quantIndex = q;
        // The frame number is added to the seed so that successive frames draw different modes and
        // vectors.
        s.macroblock = RandomModes(kAllModes, 40, seed + uint32_t(f));
        // Refreshing at frame 2 needs at least four frames in the sequence before a later frame
        // can use the new golden picture. With three, golden modes refer to the key frame only.
        s.goldenRefresh = f == 2;
        scripts.push_back(s);
    }
    return scripts;
}

TEST(Vp6Decode, InterFramesAtQuantisers0_20_40_63)
{
    const std::vector<Vp6Picture> pictures = Moving(64, 64, 4, -3, 2);
    for (Vp6Profile profile : {Vp6Profile::VP60, Vp6Profile::VP62})
        for (int q : {0, 20, 40, 63}) {
            SCOPED_TRACE(q);
            CVp6ScriptedEncoder encoder(profile, 64, 64);
            // The quantiser doubles as the seed, so the four runs also differ in their modes and
            // vectors.
            ExpectBitExact(encoder, InterSequence(q, 4, uint32_t(q), Vp6FrameScript()), pictures);
        }
}

// Stream settings for one run, copied field by field into a frame script. The tables below fill it
// by position, so reordering the fields would silently change the cases.
struct FilterCase {
    Vp6Profile profile;
    int deblockingMode;
    // 0 is bilinear, 1 bicubic, and 2 chooses between them by vector length and variance.
    int filterMode;
    // The VP62 cases stay within 0 to 31, while the VP61 cases use multiples of 32.
    int varianceThreshold;
    int maxVectorExponent;
    // Sets 0 to 15 can be selected in VP62; the VP61 cases name the fixed set 16.
    int filterSelection;
};

TEST(Vp6Decode, PredictionFiltersAndLoopFilter)
{
    const FilterCase cases[] = {
        {Vp6Profile::VP62, 0, 0, 0, 0, 0},     // no loop filter, bilinear
        {Vp6Profile::VP62, 2, 0, 0, 0, 5},     // loop filter, bilinear
        {Vp6Profile::VP62, 1, 1, 0, 0, 0},     // loop filter mode 1, bicubic, first set
        {Vp6Profile::VP62, 2, 1, 0, 0, 15},    // bicubic, last selectable set
        {Vp6Profile::VP62, 2, 2, 0, 3, 9},     // adaptive, long vectors bilinear, threshold 0
        {Vp6Profile::VP62, 2, 2, 31, 0, 12},   // adaptive by variance
        {Vp6Profile::VP62, 2, 2, 6, 2, 3},
        {Vp6Profile::VP61, 2, 2, 64, 3, 16},   // the older version's fixed set and scaled threshold
        {Vp6Profile::VP61, 2, 1, 32, 0, 16},
        {Vp6Profile::VP61, 0, 0, 0, 0, 16},
    };
    const std::vector<Vp6Picture> pictures = Moving(96, 64, 5, 3, -2);
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "deblock " << c.deblockingMode << " filter " << c.filterMode << " threshold "
                                          << c.varianceThreshold << " exponent " << c.maxVectorExponent << " set "
                                          << c.filterSelection);
        Vp6FrameScript header;
        header.deblockingMode = c.deblockingMode;
        header.filterMode = c.filterMode;
        header.varianceThreshold = c.varianceThreshold;
        header.maxVectorExponent = c.maxVectorExponent;
        header.filterSelection = c.filterSelection;
        CVp6ScriptedEncoder encoder(c.profile, 96, 64);
        // The seed is the same for all cases, so they code the same modes and vectors and a
        // failure points at the filter settings or the profile.
        ExpectBitExact(encoder, InterSequence(20, 5, 77, header), pictures);
    }
}

TEST(Vp6Decode, HuffmanTokensWithBlockRuns)
{
    // Flat pictures give long runs of blocks with a zero DC or an immediate end of block.
    std::vector<Vp6Picture> pictures = Moving(128, 96, 4, 1, 1);
    Vp6Picture flat(128, 96);
    std::fill(flat.y.begin(), flat.y.end(), 128);
    std::fill(flat.u.begin(), flat.u.end(), 128);
    std::fill(flat.v.begin(), flat.v.end(), 128);
    // The order becomes two moving pictures, the flat one, then the other two moving ones. With
    // the flat picture appended below there are six for six scripts, so flat content is coded once
    // as an inter frame and once as a key frame.
    pictures.insert(pictures.begin() + 2, flat);
    CVp6ScriptedEncoder encoder(Vp6Profile::VP60, 128, 96);
    std::vector<Vp6FrameScript> scripts = InterSequence(30, 5, 5, Vp6FrameScript());
    for (Vp6FrameScript &s : scripts)
        s.useHuffman = true;
    scripts.push_back(Key(10));
    scripts.back().useHuffman = true;
    pictures.push_back(flat);
    ExpectBitExact(encoder, scripts, pictures);
}

TEST(Vp6Decode, TwoPartitionsInTheAdvancedProfile)
{
    const std::vector<Vp6Picture> pictures = Moving(80, 48, 4, -1, 2);
    for (Vp6Profile profile : {Vp6Profile::VP61, Vp6Profile::VP62}) {
        // The fourth argument asks for the second partition. VP60 is left out because its frames
        // have one without the flag, as ByteBetweenInterFramePartitionsIsZero relies on.
        CVp6ScriptedEncoder encoder(profile, 80, 48, true);
        Vp6FrameScript header;
        header.deblockingMode = 2;
        header.filterMode = 1;
        header.filterSelection = profile == Vp6Profile::VP62 ? 7 : 16;
        ExpectBitExact(encoder, InterSequence(25, 4, 9, header), pictures);
    }
}

TEST(Vp6Decode, ErrorResilientStreamsWithLaterKeyFrames)
{
    const std::vector<Vp6Picture> pictures = Moving(96, 48, 7, 2, 2);
    for (Vp6Profile profile : {Vp6Profile::VP60, Vp6Profile::VP62}) {
        CVp6ScriptedEncoder encoder(profile, 96, 48, false, true);
        // Four frames, a key frame, an inter frame and a last key frame: seven scripts for seven
        // pictures. The inter frame in between shows that encoder and decoder agree on the state a
        // mid-stream key frame leaves behind.
        std::vector<Vp6FrameScript> scripts = InterSequence(28, 4, 21, Vp6FrameScript());
        scripts.push_back(Key(35));
        scripts.push_back(Inter(35, kAllModes, 30, 99));
        scripts.push_back(Key(12));
        ExpectBitExact(encoder, scripts, pictures);
    }
}

TEST(Vp6Decode, CoefficientReorderOnInterAndKeyFrames)
{
    // Reverses the scan groups of the middle positions.
    uint8_t reorder[64];
    for (int i = 0; i < 64; ++i)
        reorder[i] = Vp6DefaultScanReorder[i];
    // Position 0 keeps the value from the loop above. Positions 1 to 19 get 15 minus their default
    // group, so group 1 becomes 14, and the rest are rewritten unchanged.
    for (int i = 1; i < 64; ++i)
        reorder[i] = uint8_t(i < 20 ? 15 - Vp6DefaultScanReorder[i] : Vp6DefaultScanReorder[i]);
    uint8_t other[64];
    // Multiplying by 7 scatters neighbours: positions 1, 2, 3 get groups 7, 14, 5. As 7 and 16
    // share no factor, any sixteen positions in a row cover all sixteen groups.
    for (int i = 0; i < 64; ++i)
        other[i] = uint8_t(i == 0 ? 0 : (i * 7) % 16);
    const std::vector<Vp6Picture> pictures = Moving(64, 48, 6, 1, -1);
    for (Vp6Profile profile : {Vp6Profile::VP60, Vp6Profile::VP62}) {
        CVp6ScriptedEncoder encoder(profile, 64, 48);
        std::vector<Vp6FrameScript> scripts = InterSequence(15, 4, 3, Vp6FrameScript());
        // The script refers to the local array, which must outlive the coding in ExpectBitExact.
        // Frame 2 names no order of its own and so sits between two frames that each send a
        // different one.
        scripts[1].reorder = reorder;
        scripts[3].reorder = other;
        scripts.push_back(Key(15));  // back to the default order
        scripts.push_back(Key(15));
        scripts.back().reorder = other;
        ExpectBitExact(encoder, scripts, pictures);
    }
}

TEST(Vp6Decode, ModelUpdatesAreSentAndFollowed)
{
    const std::vector<Vp6Picture> pictures = Moving(320, 192, 6, 4, 0);
    CVp6ScriptedEncoder encoder(Vp6Profile::VP62, 320, 192);
    // Few modes and small, repeated vectors make the default models poor enough to update.
    std::vector<Vp6FrameScript> scripts = {Key(20)};
    for (uint32_t f = 1; f < 6; ++f)
        scripts.push_back(Inter(20, {Vp6InterDelta, Vp6InterDelta, Vp6GoldenNoVector, Vp6InterNearest}, 3, f));
    ExpectBitExact(encoder, scripts, pictures);
    const Vp6Encoder &e = encoder.Encoder();
    // Bit-exact output alone would also be seen if the encoder had kept its default models
    // throughout. These comparisons, made after the last frame, prove that the mode, vector and
    // run models really moved.
    EXPECT_NE(0, std::memcmp(e.modeStats, Vp6DefaultModeStats, sizeof(e.modeStats)));
    EXPECT_NE(0, std::memcmp(e.vectorShortTree, Vp6DefaultVectorShortTree, sizeof(e.vectorShortTree)));
    EXPECT_NE(0, std::memcmp(e.runProbs, Vp6DefaultRunProbs, sizeof(e.runProbs)));
}

TEST(Vp6Decode, FfmpegTestPatternThroughEveryProfile)
{
    const CScratchDir scratch = ScratchForCurrentTest();
    const std::vector<Vp6Picture> pictures = MakeFfmpegPictures(160, 96, 5, scratch.Path());
    // Checked before the loop because ExpectBitExact reads pictures[0] and takes a modulo by the
    // list's size.
    ASSERT_EQ(pictures.size(), 5u);
    for (Vp6Profile profile : {Vp6Profile::VP60, Vp6Profile::VP61, Vp6Profile::VP62}) {
        SCOPED_TRACE(int(profile));
        Vp6FrameScript header;
        header.deblockingMode = profile == Vp6Profile::VP60 ? 0 : 2;
        header.filterMode = profile == Vp6Profile::VP60 ? 0 : 2;
        header.varianceThreshold = profile == Vp6Profile::VP62 ? 31 : 64;
        header.maxVectorExponent = 3;
        header.filterSelection = profile == Vp6Profile::VP62 ? 10 : 16;
        CVp6ScriptedEncoder encoder(profile, 160, 96);
        ExpectBitExact(encoder, InterSequence(32, 5, 41, header), pictures);
    }
}

TEST(Vp6Decode, KeyFrameOf2080CodedRowsDecodes)
{
    // 130 macroblock rows: more than a bool-coded dimension byte can carry unchanged.
    const std::vector<Vp6Picture> pictures = Moving(32, 2080, 3, 1, 3);
    for (Vp6Profile profile : {Vp6Profile::VP60, Vp6Profile::VP62}) {
        CVp6ScriptedEncoder encoder(profile, 32, 2080);
        std::vector<Vp6FrameScript> scripts = {Key(40), Inter(40, kAllModes, 20, 3)};
        ExpectBitExact(encoder, scripts, pictures);
    }
}

// A decoder reads the four bytes after the raw header as coded and displayed rows and
// columns, for small frames and tall ones alike.
TEST(Vp6Decode, KeyFrameDimensionBytes)
{
    // `at` is the offset of the dimension bytes: 2 in the VP62 frames, and 4 in the VP60 ones,
    // where the two-byte offset of the second partition comes first. The tall sizes lie around the
    // 128-row limit of bool literals: height 2032 gives 127 rows, 2048 gives 128 and 2080 gives
    // 130.
    struct Case {
        Vp6Profile profile;
        int width, height;
        size_t at;
    } cases[] = {{Vp6Profile::VP62, 96, 64, 2}, {Vp6Profile::VP60, 96, 64, 4}, {Vp6Profile::VP62, 32, 2080, 2},
                 {Vp6Profile::VP60, 32, 2048, 4}, {Vp6Profile::VP62, 48, 2032, 2}};
    for (const Case &c : cases) {
        CVp6ScriptedEncoder encoder(c.profile, c.width, c.height);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(encoder.CodeFrame(Key(30), MakeMovingPicture(c.width, c.height, 0, 0, 0, 3), &bytes));
        const std::vector<uint8_t> dims(bytes.begin() + long(c.at), bytes.begin() + long(c.at) + 4);
        // No display size is set, so the displayed pair repeats the coded pair: 32x2080 must read
        // 130, 2, 130, 2.
        EXPECT_EQ(dims, (std::vector<uint8_t>{uint8_t(c.height / 16), uint8_t(c.width / 16), uint8_t(c.height / 16),
                                              uint8_t(c.width / 16)}))
            << c.width << "x" << c.height;
    }
}

TEST(Vp6Decode, DisplayedSizeCropsThePicture)
{
    Vp6Picture source = MakeMovingPicture(96, 64, 0, 0, 0, 5);
    CVp6ScriptedEncoder encoder(Vp6Profile::VP62, 96, 64);
    // Set before the key frame is coded, because that frame's header carries the displayed size.
    encoder.SetDisplaySize(90, 52);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encoder.CodeFrame(Key(24), source, &bytes));
    const Vp6Picture full = encoder.Reconstruction();
    Vp6Picture cropped(90, 52);
    // The reconstruction keeps the full coded size, so the expected picture is cut from its top
    // left corner. The row strides differ: pixel (0, 1) is at index 90 in the crop and 96 in the
    // source.
    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 90; ++x)
            cropped.y[size_t(y) * 90 + x] = full.y[size_t(y) * 96 + x];
    // Chroma has half the size both ways: 45x26 shown out of rows 48 wide.
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 45; ++x) {
            cropped.u[size_t(y) * 45 + x] = full.u[size_t(y) * 48 + x];
            cropped.v[size_t(y) * 45 + x] = full.v[size_t(y) * 48 + x];
        }
    const CScratchDir scratch = ScratchForCurrentTest();
    const std::string flv = scratch.File("crop.flv");
    Vp6FlvFrame frame;
    frame.bytes = bytes;
    frame.key = true;
    ASSERT_TRUE(WriteVp6Flv(flv, {frame}, 90, 52));
    std::vector<Vp6Picture> decoded;
    std::string error;
    ASSERT_TRUE(DecodeVp6Flv(flv, 90, 52, &decoded, &error)) << error;
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(DescribeDifference(decoded[0], cropped), "");
}

TEST(Vp6Decode, AlphaPlaneTravelsAsASecondStream)
{
    const std::vector<Vp6Picture> colour = Moving(64, 48, 3, 2, 0);
    std::vector<Vp6Picture> alpha;
    for (int i = 0; i < 3; ++i) {
        Vp6Picture a(64, 48);
        // The sum passes 255 towards the right edge and wraps: x 63, y 47, picture 2 gives 317,
        // stored as 61. The alpha plane thus has hard edges as well as a ramp.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                a.y[size_t(y) * 64 + x] = uint8_t(x * 4 + y + i * 9);
        std::fill(a.u.begin(), a.u.end(), 128);
        std::fill(a.v.begin(), a.v.end(), 128);
        alpha.push_back(a);
    }
    CVp6ScriptedEncoder colourEncoder(Vp6Profile::VP62, 64, 48);
    // Alpha needs its own encoder, since the reference frames and models carried between frames
    // belong to one stream.
    CVp6ScriptedEncoder alphaEncoder(Vp6Profile::VP62, 64, 48);
    std::vector<Vp6FlvFrame> frames;
    std::vector<std::vector<uint8_t>> alphaFrames;
    std::vector<Vp6Picture> expected;
    for (int i = 0; i < 3; ++i) {
        // Both streams follow the same script, so their key frames fall on the same frame numbers.
        const Vp6FrameScript script = i == 0 ? Key(20) : Inter(20, kAllModes, 12, uint32_t(i));
        Vp6FlvFrame frame;
        frame.key = script.key;
        std::vector<uint8_t> alphaBytes;
        ASSERT_TRUE(colourEncoder.CodeFrame(script, colour[size_t(i)], &frame.bytes));
        ASSERT_TRUE(alphaEncoder.CodeFrame(script, alpha[size_t(i)], &alphaBytes));
        frames.push_back(frame);
        alphaFrames.push_back(alphaBytes);
        Vp6Picture both = colourEncoder.Reconstruction();
        // The expected picture combines the streams: alpha's luma in y and the colour stream's
        // chroma in u and v. The colour luma is not part of this comparison.
        both.y = alphaEncoder.Reconstruction().y;
        expected.push_back(both);
    }
    const CScratchDir scratch = ScratchForCurrentTest();
    const std::string flv = scratch.File("alpha.flv");
    ASSERT_TRUE(WriteVp6Flv(flv, frames, 64, 48, &alphaFrames));
    std::vector<Vp6Picture> decoded;
    std::string error;
    ASSERT_TRUE(DecodeVp6Flv(flv, 64, 48, &decoded, &error, true)) << error;
    ASSERT_EQ(decoded.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(DescribeDifference(decoded[i], expected[i]), "") << "frame " << i;
}

TEST(Vp6Decode, FrameThatDoesNotFitFailsWithoutWritingPastTheBuffer)
{
    const std::vector<Vp6Picture> pictures = Moving(64, 48, 2, 3, 1);
    for (Vp6Profile profile : {Vp6Profile::VP60, Vp6Profile::VP62}) {
        for (bool huffman : {false, true}) {
            // Huffman tokens are tried with VP60 only.
            if (huffman && profile != Vp6Profile::VP60)
                continue;
            std::vector<Vp6FrameScript> scripts = {Key(63), Inter(63, kAllModes, 30, 8)};
            for (Vp6FrameScript &s : scripts)
                s.useHuffman = huffman;
            // Codes both frames without a limit to learn their exact sizes and bytes, against
            // which the limited runs are judged.
            CVp6ScriptedEncoder reference(profile, 64, 48);
            std::vector<std::vector<uint8_t>> full(2);
            for (size_t i = 0; i < 2; ++i)
                ASSERT_TRUE(reference.CodeFrame(scripts[i], pictures[i], &full[i]));
            for (size_t i = 0; i < 2; ++i) {
                const uint32_t size = uint32_t(full[i].size());
                // Runs from no room at all, through a stop in the headers or half way, to one byte
                // short and an exact fit. The frames must be at least 5 bytes long, or size - 5
                // would wrap around.
                for (uint32_t capacity : {0u, 1u, 3u, 6u, size / 2, size - 5, size - 1, size}) {
                    SCOPED_TRACE(::testing::Message() << "frame " << i << " capacity " << capacity << " of " << size);
                    // A new encoder for each capacity, so that a failed attempt cannot influence
                    // the next one. For the inter frame the key frame is first coded without a
                    // limit, to give it the same starting state as in the reference run.
                    CVp6ScriptedEncoder encoder(profile, 64, 48);
                    std::vector<uint8_t> bytes;
                    if (i == 1) {
                        ASSERT_TRUE(encoder.CodeFrame(scripts[0], pictures[0], &bytes));
                    }
                    // Success is expected at exactly the full size, so the encoder may not ask for
                    // spare room, and every smaller capacity must be reported as a failure. The
                    // buffer check that follows applies to both outcomes.
                    EXPECT_EQ(encoder.CodeFrame(scripts[i], pictures[i], &bytes, capacity), capacity == size);
                    EXPECT_TRUE(encoder.BufferIntact());
                    if (capacity == size) {
                        EXPECT_EQ(bytes, full[i]);
                    }
                }
            }
        }
    }
}

TEST(Vp6Decode, EveryLumaAndChromaFraction)
{
    // 64 macroblocks, each with a new vector whose eighth-pixel chroma fraction pair is its
    // own (the luma quarter-pixel pairs repeat four times over), positive and negative.
    const std::vector<Vp6Picture> pictures = Moving(128, 128, 3, 1, 1);
    const FilterCase cases[] = {
        {Vp6Profile::VP60, 0, 0, 0, 0, 0},
        {Vp6Profile::VP62, 0, 0, 0, 0, 0},
        {Vp6Profile::VP62, 2, 1, 0, 7, 4},
        {Vp6Profile::VP61, 2, 1, 0, 7, 16},
    };
    for (const FilterCase &c : cases) {
        for (int sign : {1, -1}) {
            SCOPED_TRACE(::testing::Message() << "profile " << int(c.profile) << " filter " << c.filterMode << " sign " << sign);
            Vp6FrameScript header;
            header.deblockingMode = c.deblockingMode;
            header.filterMode = c.filterMode;
            header.maxVectorExponent = c.maxVectorExponent;
            header.filterSelection = c.filterSelection;
            std::vector<Vp6FrameScript> scripts = InterSequence(16, 3, 1, header);
            // Replaces the random modes from InterSequence. Frame 1 predicts from the previous
            // frame and frame 2 from the golden one, so both references meet all the fractions.
            for (size_t f = 1; f < scripts.size(); ++f)
                scripts[f].macroblock = [sign, f](int row, int col) {
                    Vp6MacroblockScript m;
                    m.mode = f == 1 ? Vp6InterDelta : Vp6GoldenDelta;
                    // In frame 1 both components run from 8 to 15 across the 8x8 macroblocks,
                    // covering all eight remainders modulo 8. Column 3, row 5 gives (11, 13): 2
                    // 3/4 and 3 1/4 luma pixels, or 1 3/8 and 1 5/8 chroma pixels. Adding at least
                    // 8 keeps components away from zero, so sign flips every one of them.
                    m.vector = {int8_t(sign * (col + 8 * int(f))), int8_t(sign * (row + 8))};
                    return m;
                };
            CVp6ScriptedEncoder encoder(c.profile, 128, 128);
            ExpectBitExact(encoder, scripts, pictures);
        }
    }
}

TEST(Vp6Decode, EveryFourTapFilterSet)
{
    const std::vector<Vp6Picture> pictures = Moving(64, 64, 3, 2, -1);
    for (int set = 0; set <= 16; ++set) {
        SCOPED_TRACE(set);
        Vp6FrameScript header;
        header.deblockingMode = 2;
        header.filterMode = 1;
        header.maxVectorExponent = 7;
        header.filterSelection = set;
        // Sets 0..15 are selectable in the newer version; the older one always uses set 16.
        CVp6ScriptedEncoder encoder(set < 16 ? Vp6Profile::VP62 : Vp6Profile::VP61, 64, 64);
        // The set number is also the seed, so the seventeen runs differ in vectors as well as in
        // filter.
        ExpectBitExact(encoder, InterSequence(24, 3, uint32_t(set), header), pictures);
    }
}

// Between the partitions of an inter frame lies one byte that belongs to neither; it is
// written as 0 so equal input gives equal frames.
TEST(Vp6Decode, ByteBetweenInterFramePartitionsIsZero)
{
    const std::vector<Vp6Picture> pictures = Moving(64, 48, 2, 1, 1);
    CVp6ScriptedEncoder encoder(Vp6Profile::VP60, 64, 48);
    std::vector<uint8_t> key, inter;
    // Coded only to give the inter frame something to predict from; its bytes are not examined.
    ASSERT_TRUE(encoder.CodeFrame(Key(20), pictures[0], &key));
    ASSERT_TRUE(encoder.CodeFrame(Inter(20, kAllModes, 10, 4), pictures[1], &inter));
    // Bytes 1 and 2 hold the start of the second partition, high byte first and counted from the
    // start of the frame: 0x01, 0x2C would mean 300, with byte 299 the one in between. The two
    // bounds keep that byte behind the header and inside the frame.
    const size_t offset = (size_t(inter[1]) << 8) | inter[2];
    ASSERT_GT(offset, 4u);
    ASSERT_LT(offset, inter.size());
    EXPECT_EQ(inter[offset - 1], 0);
}

TEST(Vp6Decode, KeyFramesAtEveryQuantiserStepDecodeExactly)
{
    const std::vector<Vp6Picture> pictures = {MakeMovingPicture(64, 48, 0, 0, 0, 1)};
    for (Vp6Profile profile : {Vp6Profile::VP60, Vp6Profile::VP61, Vp6Profile::VP62}) {
        CVp6ScriptedEncoder encoder(profile, 64, 48);
        // One encoder codes the same picture four times, so only the quantiser changes from one
        // key frame to the next.
        ExpectBitExact(encoder, {Key(0), Key(20), Key(40), Key(63)}, pictures);
    }
}

}  // namespace
}  // namespace kvtest

// The animation control's clip reader on clips built field by field: the layout of good
// clips, and every lying size refused without reading past the clip (ASan, UBSan natively).
#include <gtest/gtest.h>

#include "tests/uilib/dialogs/ClipBuilder.h"
#include "uilib/controls/AviClip.h"

namespace {

using kvtest::BuildClip;
using kvtest::ClipSpec;

bool Parse(const std::vector<uint8_t> &bytes, lqa::AviClip *clip, std::string *why = nullptr)
{
    // An exact-size heap copy, so a read past the end is an ASan report.
    std::vector<uint8_t> copy(bytes);
    return lqa::ParseAviClip(copy.data(), copy.size(), clip, why);
}

TEST(AviClip, GoodClipGivesItsFrameTable)
{
    ClipSpec spec;
    spec.width = 18;  // rows padded to 56 bytes
    spec.height = 5;
    lqa::AviClip clip;
    std::string why;
    ASSERT_TRUE(Parse(BuildClip(spec), &clip, &why)) << why;
    EXPECT_EQ(clip.frameOffsets.size(), 10u);
    EXPECT_EQ(clip.imageSize, 56u * 5u);
    EXPECT_EQ(clip.handler, lqa::FourCC('D', 'I', 'B', ' '));
    EXPECT_EQ(clip.microSecPerFrame, 20000u);
    for (uint32_t bytes : clip.frameSizes)
        EXPECT_EQ(bytes, 280u);
    // Consecutive frame chunks: 8 bytes of header between the data.
    EXPECT_EQ(clip.frameOffsets[1] - clip.frameOffsets[0], 280u + 8u);
}

TEST(AviClip, RecListsAndJunkAreWalked)
{
    ClipSpec spec;
    spec.recList = true;
    spec.junk = true;
    lqa::AviClip clip;
    ASSERT_TRUE(Parse(BuildClip(spec), &clip));
    EXPECT_EQ(clip.frameOffsets.size(), 10u);
}

TEST(AviClip, PaletteClipGetsItsFullTable)
{
    ClipSpec spec;
    spec.bits = 8;
    lqa::AviClip clip;
    ASSERT_TRUE(Parse(BuildClip(spec), &clip));
    EXPECT_EQ(clip.colors, 256u);
    EXPECT_EQ(clip.format.size(), 40u + 256u * 4u);
}

TEST(AviClip, StatedCountBoundsTheTableNotTheAllocation)
{
    ClipSpec huge;
    huge.frames = 3;
    huge.statedFrames = 0x7FFFFFFF;
    lqa::AviClip clip;
    ASSERT_TRUE(Parse(BuildClip(huge), &clip));
    EXPECT_EQ(clip.frameOffsets.size(), 3u);

    ClipSpec fewer;
    fewer.statedFrames = 4;
    ASSERT_TRUE(Parse(BuildClip(fewer), &clip));
    EXPECT_EQ(clip.frameOffsets.size(), 4u);
}

struct HostileCase {
    const char *name;
    ClipSpec spec;
};

std::vector<HostileCase> HostileCases()
{
    std::vector<HostileCase> cases;
    auto add = [&](const char *name, auto change) {
        ClipSpec s;
        change(s);
        cases.push_back({name, s});
    };
    add("strf shorter than a bitmap header", [](ClipSpec &s) { s.strfBytes = 20; });
    add("biSize larger than strf", [](ClipSpec &s) { s.headerBytes = 400; });
    add("palette forced to 256 entries but 16 written", [](ClipSpec &s) { s.bits = 8; s.paletteEntries = 16; });
    add("clrUsed past the chunk", [](ClipSpec &s) { s.bits = 8; s.clrUsed = 100000; s.paletteEntries = 4; });
    add("no frames stated", [](ClipSpec &s) { s.statedFrames = 0; });
    add("no frame chunks", [](ClipSpec &s) { s.frames = 0; });
    add("frame shorter than the picture", [](ClipSpec &s) { s.frameBytes = 100; });
    add("frame chunk size past the end", [](ClipSpec &s) { s.lastChunkSize = 0x7FFFFFF0; });
    add("width times height overflows", [](ClipSpec &s) { s.width = 0x10000; s.height = 0x10000; s.frames = 0; s.bits = 32; });
    add("negative width", [](ClipSpec &s) { s.width = -16; s.frames = 0; });
    add("zero height", [](ClipSpec &s) { s.height = 0; s.frames = 0; });
    add("odd bit count", [](ClipSpec &s) { s.bits = 7; s.frames = 0; });
    return cases;
}

TEST(AviClip, HostileClipsAreRefused)
{
    for (const HostileCase &c : HostileCases()) {
        lqa::AviClip clip;
        std::string why;
        EXPECT_FALSE(Parse(BuildClip(c.spec), &clip, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

TEST(AviClip, RiffSizeShorterThanItsFormType)
{
    // Found by the fuzzer: a RIFF size of 2 put the end of the file before the first chunk.
    ClipSpec spec;
    std::vector<uint8_t> bytes = BuildClip(spec);
    bytes[4] = 2;
    bytes[5] = bytes[6] = bytes[7] = 0;
    lqa::AviClip clip;
    std::string why;
    EXPECT_FALSE(Parse(bytes, &clip, &why));
    EXPECT_FALSE(why.empty());
}

TEST(AviClip, EveryCutOfAGoodClipIsReadSafely)
{
    ClipSpec spec;
    spec.bits = 8;
    spec.frames = 3;
    spec.recList = true;
    const std::vector<uint8_t> whole = BuildClip(spec);
    size_t opened = 0;
    for (size_t n = 0; n < whole.size(); ++n) {
        lqa::AviClip clip;
        if (Parse(std::vector<uint8_t>(whole.begin(), whole.begin() + n), &clip)) {
            ++opened;
            for (size_t i = 0; i < clip.frameOffsets.size(); ++i)
                EXPECT_LE(size_t(clip.frameOffsets[i]) + clip.frameSizes[i], n);
        }
    }
    // The RIFF size names the whole clip, so only its last padding-free cut can open.
    EXPECT_LE(opened, 1u);
}

} // namespace

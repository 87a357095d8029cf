// The RIFF header builders: lengths that do not depend on the counts (the multiplexers reserve
// them before streaming), chunk layout and sizes.
#include <gtest/gtest.h>

#include "platform/wine/filters/RiffHeaders.h"

using namespace kvriff;

namespace {

// Reads a little-endian number. There is no bounds check, so all four bytes from the given
// position must lie inside the vector.
uint32_t U32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// The format lengths 40 and 30 become the 48 and 38 in the expected header length, once the 8
// bytes of each chunk header are added.
std::vector<AviStream> TwoStreams()
{
    AviStream v;
    v.video = true;
    v.format.assign(40, 0);
    AviStream a;
    a.format.assign(30, 0);  // WAVEFORMATEX with 12 extra bytes
    return {v, a};
}

TEST(RiffHeaders, AviHeaderLengthIgnoresCountsAndSizes)
{
    AviMain main;
    std::vector<AviStream> streams = TwoStreams();
    std::vector<uint8_t> empty = BuildAviHeader(main, streams, 0, 0);
    main.totalFrames = 1234;
    streams[0].length = 1234;
    streams[1].length = 99999;
    std::vector<uint8_t> full = BuildAviHeader(main, streams, 5000000, 4000000);
    ASSERT_EQ(empty.size(), full.size());
    // RIFF(12) + LIST hdrl(12) + avih(8+56) + 2 x (LIST strl(12) + strh(8+56) + strf(8+n)) + LIST movi(12)
    EXPECT_EQ(12u + 12 + 64 + (12 + 64 + 48) + (12 + 64 + 38) + 12, full.size());
    EXPECT_EQ(5000000u, U32(full, 4));
    EXPECT_EQ(4000000u, U32(full, full.size() - 8));
    EXPECT_EQ(FourCC('m', 'o', 'v', 'i'), U32(full, full.size() - 4));
    // The list size at byte 16 counts from byte 20 up to the movi list, which takes the last 12
    // bytes. The whole header has 338 bytes, so the size is 338 - 12 - 20 = 306.
    EXPECT_EQ(full.size() - 12 - 20, size_t(U32(full, 16)));  // hdrl ends where the movi list starts
}

TEST(RiffHeaders, AviIndexHasSixteenBytesPerEntry)
{
    std::vector<uint8_t> idx = BuildAviIndex({{FourCC('0', '0', 'd', 'c'), kAviKeyFrame, 4, 100},
                                              {FourCC('0', '1', 'w', 'b'), kAviKeyFrame, 112, 7}});
    ASSERT_EQ(8u + 32, idx.size());
    EXPECT_EQ(FourCC('i', 'd', 'x', '1'), U32(idx, 0));
    EXPECT_EQ(32u, U32(idx, 4));
    // Skips the 8-byte chunk header, the 16 bytes of the first entry, and the id and flags of the
    // second, to land on its offset field.
    EXPECT_EQ(112u, U32(idx, 8 + 16 + 8));
}

// The header length is 12 for RIFF, 8 plus the format, 12 more with a fact chunk, and 8 for the
// data chunk header: 12 + 26 + 8 = 46 or 12 + 38 + 12 + 8 = 70.
struct WavHeaderCase {
    size_t formatBytes;
    bool fact;
    uint32_t dataBytes;
    size_t headerBytes;
};

class WavHeader : public ::testing::TestWithParam<WavHeaderCase> {};

TEST_P(WavHeader, SizesCoverDataAndPad)
{
    const WavHeaderCase &c = GetParam();
    std::vector<uint8_t> h = BuildWavHeader(std::vector<uint8_t>(c.formatBytes, 1), c.fact, 77, c.dataBytes);
    ASSERT_EQ(c.headerBytes, h.size());
    // The RIFF size leaves out its own first 8 bytes but counts the pad byte after odd data: 46 -
    // 8 + 1001 + 1 = 1040. The data chunk still states the bare 1001.
    EXPECT_EQ(uint32_t(c.headerBytes - 8 + c.dataBytes + (c.dataBytes & 1)), U32(h, 4));
    EXPECT_EQ(c.dataBytes, U32(h, h.size() - 4));
    EXPECT_EQ(FourCC('d', 'a', 't', 'a'), U32(h, h.size() - 8));
    EXPECT_EQ(BuildWavHeader(std::vector<uint8_t>(c.formatBytes, 1), c.fact, 0, 0).size(), h.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, WavHeader,
                         ::testing::Values(WavHeaderCase{18, false, 1000, 46}, WavHeaderCase{18, false, 1001, 46},
                                           WavHeaderCase{30, true, 4001, 70}, WavHeaderCase{40, false, 0, 68}));

}  // namespace

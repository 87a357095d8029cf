// The saved band record: the 80-byte 32-bit layout written field by field, read back only at
// its exact size, and the style bits a saved record may change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "uilib/controls/BandRecord.h"

namespace {

uint32_t At(const uint8_t *bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

TEST(BandRecord, WritesSizeMaskStyleWidthAndIdAtTheirOffsetsAndZeroElsewhere)
{
    uint8_t record[lqa::kBandRecordSize];
    memset(record, 0xCC, sizeof record);
    lqa::WriteBandRecord({0x281, 345, 12}, record);
    EXPECT_EQ(At(record, 0), 80u);
    EXPECT_EQ(At(record, 4), 0x141u);
    EXPECT_EQ(At(record, 8), 0x281u);
    EXPECT_EQ(At(record, 44), 345u);
    EXPECT_EQ(At(record, 52), 12u);
    for (size_t i = 0; i < sizeof record; ++i) {
        const bool field = i < 12 || (i >= 44 && i < 48) || (i >= 52 && i < 56);
        if (!field) {
            EXPECT_EQ(record[i], 0) << "byte " << i;
        }
    }
}

TEST(BandRecord, ReadsBackOnlyARecordOfExactlyEightyBytes)
{
    uint8_t record[lqa::kBandRecordSize + 4] = {};
    lqa::WriteBandRecord({0x84, 200, 2}, *reinterpret_cast<uint8_t(*)[lqa::kBandRecordSize]>(record));
    lqa::BandState band = {};
    ASSERT_TRUE(lqa::ReadBandRecord(record, lqa::kBandRecordSize, band));
    EXPECT_EQ(band.style, 0x84u);
    EXPECT_EQ(band.width, 200u);
    EXPECT_EQ(band.id, 2u);
    for (size_t size : {size_t(0), size_t(79), size_t(81), size_t(84)})
        EXPECT_FALSE(lqa::ReadBandRecord(record, size, band)) << size;
    EXPECT_FALSE(lqa::ReadBandRecord(nullptr, lqa::kBandRecordSize, band));
}

TEST(BandRecord, SavedStyleChangesOnlyTheBitsTheBarSets)
{
    // Break, child edge, hidden, gripper and chevron come from the record; fixed size (0x2),
    // no-gripper (0x10) and top-align (0x800) stay as the band has them.
    struct Case {
        uint32_t current, saved, expected;
    } cases[] = {
        {0x0084, 0x0085, 0x0085},
        {0x0285, 0x0084, 0x0084},
        {0x0084, 0x0812, 0x0000},
        {0x0812, 0x0000, 0x0812},
        {0x0002, 0xFFFFFFFF, 0x028F},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lqa::MergeBandStyle(c.current, c.saved), c.expected) << std::hex << c.current << " " << c.saved;
}

} // namespace

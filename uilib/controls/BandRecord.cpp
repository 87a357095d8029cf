/*
 * Packs a band's style, width and id into a fixed 80-byte record and reads them back, each value
 * stored low byte first at its own offset. Reading checks the length alone and leaves the band
 * untouched on a mismatch.
 */
#include "uilib/controls/BandRecord.h"

#include <cstring>

namespace lqa {

namespace {

const size_t kSizeAt = 0, kMaskAt = 4, kStyleAt = 8, kWidthAt = 44, kIdAt = 52;

void Put(uint8_t *out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

uint32_t Get(const uint8_t *data, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | data[at + size_t(i)];
    return value;
}

} // namespace

void WriteBandRecord(const BandState &band, uint8_t (&out)[kBandRecordSize])
{
    memset(out, 0, sizeof out);
    Put(out, kSizeAt, uint32_t(kBandRecordSize));
    Put(out, kMaskAt, kBandRecordMask);
    Put(out, kStyleAt, band.style);
    Put(out, kWidthAt, band.width);
    Put(out, kIdAt, band.id);
}

bool ReadBandRecord(const uint8_t *data, size_t size, BandState &band)
{
    if (!data || size != kBandRecordSize)
        return false;
    band.style = Get(data, kStyleAt);
    band.width = Get(data, kWidthAt);
    band.id = Get(data, kIdAt);
    return true;
}

uint32_t MergeBandStyle(uint32_t current, uint32_t saved)
{
    // Current 0x0300 with saved 0x0001 gives 0x0101: the hidden bit 0x0200 follows the saved
    // value, while 0x0100 is outside the mask and stays.
    return (current & ~kBandStyleBitsKept) | (saved & kBandStyleBitsKept);
}

} // namespace lqa

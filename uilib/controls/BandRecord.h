// The saved form of one command-bar band: the 80-byte narrow rebar band record of 32-bit
// Windows (size, mask style|size|id, style at 8, width at 44, id at 52, all else 0). It is
// written field by field, so 64-bit builds (whose platform record is larger) store the same
// bytes. No Windows headers: tested natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lqa {

const size_t kBandRecordSize = 80;
const uint32_t kBandRecordMask = 0x141;  // RBBIM_STYLE | RBBIM_SIZE | RBBIM_ID

struct BandState {
    uint32_t style;
    uint32_t width;
    uint32_t id;
};

void WriteBandRecord(const BandState &band, uint8_t (&out)[kBandRecordSize]);
// False unless `size` is exactly the record's size.
bool ReadBandRecord(const uint8_t *data, size_t size, BandState &band);

// The band style bits the command bar itself sets (break, child edge, gripper, chevron,
// hidden): the only ones a saved record may change.
const uint32_t kBandStyleBitsKept = 0x0001 | 0x0004 | 0x0008 | 0x0080 | 0x0200;
// `current` with the kept bits taken from `saved`.
uint32_t MergeBandStyle(uint32_t current, uint32_t saved);

} // namespace lqa

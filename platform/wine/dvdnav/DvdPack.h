// The packets of one 2048-byte DVD-Video pack (an MPEG-2 program stream pack): which
// elementary stream each carries, its presentation time and its payload with the DVD's
// private-stream headers taken off; and the times of a navigation pack. Portable: no Windows
// headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

enum class DvdStreamKind { Navigation, Video, Ac3, Mpeg, Lpcm, Dts, SubPicture, Other };

struct DvdPacket {
    DvdStreamKind kind = DvdStreamKind::Other;
    unsigned number = 0;     // audio or sub-picture stream number; navigation: 0 PCI, 1 DSI
    bool hasPts = false;
    int64_t pts = 0;         // 90 kHz
    const uint8_t *payload = nullptr;
    size_t size = 0;
};

// Splits a pack into its packets (padding left out); false when the block does not begin
// with an MPEG-2 pack header or a packet runs past its end.
bool SplitDvdPack(const uint8_t *block, size_t size, std::vector<DvdPacket> &packets);

// The presentation times (90 kHz) of the first and after the last picture of a VOBU, from
// its PCI packet; false for any other packet.
bool ReadVobuTimes(const DvdPacket &packet, uint32_t *start, uint32_t *end);

}  // namespace kv

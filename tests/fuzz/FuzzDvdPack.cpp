// The DVD navigator's pack splitter over any 2048 bytes: every payload it hands out lies
// inside the block, and a navigation packet's times are read only from inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wine/dvdnav/DvdPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> block(data, data + size);
    std::vector<kv::DvdPacket> packets;
    kv::SplitDvdPack(block.data(), block.size(), packets);
    for (const kv::DvdPacket &packet : packets) {
        if (packet.payload < block.data() || packet.payload + packet.size > block.data() + block.size())
            __builtin_trap();
        uint32_t start = 0, end = 0;
        kv::ReadVobuTimes(packet, &start, &end);
    }
    return 0;
}

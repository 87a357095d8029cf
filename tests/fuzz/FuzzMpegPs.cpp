// The program stream splitter's pack/PES layout reader and walker, and its stream header
// readers, over any bytes: every packet the walker hands out lies within the bytes it read,
// and its payload within the packet.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/wine/filters/MpegHeaders.h"
#include "platform/wine/filters/MpegPes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const kv::MpegReadFn read = [data, size](uint64_t offset, size_t bytes, uint8_t *dst) -> size_t {
        if (offset >= size)
            return 0;
        const size_t n = bytes < size - offset ? bytes : size_t(size - offset);
        std::memcpy(dst, data + offset, n);
        return n;
    };
    kv::MpegPsLayout layout;
    // small head and tail windows so both walks and the resynchronisation run on short inputs
    kv::ReadMpegPsLayout(read, size, &layout, size / 2, size / 3);
    for (const kv::MpegPsStream &s : layout.streams) {
        kv::MpegVideoHeader v;
        kv::MpegAudioHeader a;
        kv::Ac3Header c;
        for (size_t i = 0; i < s.head.size(); ++i) {
            kv::ReadMpegVideoHeader(s.head.data() + i, s.head.size() - i, &v);
            kv::ReadMpegAudioHeader(s.head.data() + i, s.head.size() - i, &a);
            kv::ReadAc3Header(s.head.data() + i, s.head.size() - i, &c);
        }
    }
    kv::CMpegPsWalker walker(read, size, size / 5);
    kv::MpegItem item;
    const uint8_t *packet = nullptr;
    while (walker.NextPes(&item, &packet)) {
        if (walker.Offset() + item.size > size || item.payloadOffset + item.payloadSize > item.size)
            __builtin_trap();
        if (std::memcmp(packet, data + walker.Offset(), item.size) != 0)
            __builtin_trap();
    }
    std::vector<uint8_t> out;
    bool hasPts = false;
    int64_t pts = 0;
    kv::UnwrapMpegSample(data, size, true, &out, &hasPts, &pts);
    kv::UnwrapMpegSample(data, size, false, &out, &hasPts, &pts);
    return 0;
}

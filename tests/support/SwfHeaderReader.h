// Reads an uncompressed SWF file's header as a player does, independently of the writer: the
// signature, the stage RECT (5-bit field width, then Xmin, Xmax, Ymin, Ymax as signed fields
// of that width, most significant bit first), the 8.8 frame rate and the frame count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvtest {

struct SwfHeaderFields {
    uint8_t version;
    uint32_t fileLength;
    int bits;  // RECT field width
    int64_t xMin, xMax, yMin, yMax;  // twips
    double frameRate;
    uint16_t frameCount;
    size_t headerBytes;  // where the first tag starts
};

// False when the bytes do not hold a whole "FWS" header.
inline bool ReadSwfHeader(const uint8_t *data, size_t size, SwfHeaderFields *h)
{
    if (size < 9 || data[0] != 'F' || data[1] != 'W' || data[2] != 'S')
        return false;
    h->version = data[3];
    h->fileLength = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
    size_t bit = 8 * 8;
    auto take = [&](int count, bool isSigned) -> int64_t {
        uint64_t v = 0;
        for (int i = 0; i < count; ++i, ++bit)
            v = v << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1);
        if (isSigned && count > 0 && (v >> (count - 1)) & 1)
            return int64_t(v) - (int64_t(1) << count);
        return int64_t(v);
    };
    h->bits = int(take(5, false));
    if (size * 8 < bit + size_t(4 * h->bits) + 8 * 4)
        return false;
    h->xMin = take(h->bits, true);
    h->xMax = take(h->bits, true);
    h->yMin = take(h->bits, true);
    h->yMax = take(h->bits, true);
    size_t at = (bit + 7) / 8;
    h->frameRate = data[at + 1] + data[at] / 256.0;
    h->frameCount = uint16_t(data[at + 2] | data[at + 3] << 8);
    h->headerBytes = at + 4;
    return true;
}

}  // namespace kvtest

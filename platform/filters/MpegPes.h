// Reads the pack layer of an MPEG-1 or MPEG-2 program stream: pack headers, system headers and
// PES packets, with each packet's stream, private sub-stream, time stamp and payload. Also
// unwraps a sample that holds whole packs or PES packets (as a DVD navigator hands them out)
// into the bytes of one elementary stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

enum class MpegItemKind { Pack, SystemHeader, Pes, Other, End };

struct MpegItem {
    MpegItemKind kind = MpegItemKind::Other;
    uint8_t streamId = 0;     // the start code's last byte
    int subStreamId = -1;     // private stream 1: the sub-stream byte (AC-3 0x80-0x87, LPCM 0xA0-0xA7)
    bool hasPts = false;
    int64_t pts = 0;          // 90 kHz
    size_t size = 0;          // of the whole item, start code included
    size_t payloadOffset = 0; // elementary stream bytes, private sub-stream headers skipped
    size_t payloadSize = 0;
};

// Time in 90 kHz clock ticks to 100 ns units.
inline int64_t MpegTicksTo100ns(int64_t ticks) { return ticks * 1000 / 9; }

// True for a start code that begins a pack-layer item (pack, system header, PES of a stream).
bool IsMpegPackLayerCode(const uint8_t *data, size_t size);

// Reads the item at data, which begins with a start code 00 00 01 xx. False when the bytes do
// not hold a whole, well-formed item.
bool ReadMpegItem(const uint8_t *data, size_t size, MpegItem *item);

// The next offset from pos at which 00 00 01 starts, or size.
size_t FindMpegStartCode(const uint8_t *data, size_t size, size_t pos);

// A PES stream worth handing out: MPEG video, MPEG audio, AC-3.
enum class MpegStreamKind { None, Video, Audio, Ac3 };
MpegStreamKind MpegKindOf(uint8_t streamId, int subStreamId);

// If sample begins with a pack-layer start code, the payload of its PES packets of the first
// stream of a wanted kind (video, or MPEG audio and AC-3) is appended to out, and the first
// packet's time stamp given; otherwise the sample is elementary stream bytes and is appended
// as it is. False when nothing usable is in it.
bool UnwrapMpegSample(const uint8_t *data, size_t size, bool video, std::vector<uint8_t> *out, bool *hasPts,
                      int64_t *pts);

}  // namespace kv

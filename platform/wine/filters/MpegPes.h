// Reads the pack layer of an MPEG-1 or MPEG-2 program stream: pack headers, system headers and
// PES packets, with each packet's stream, private sub-stream, time stamp and payload. Also
// unwraps a sample that holds whole packs or PES packets (as a DVD navigator hands them out)
// into the bytes of one elementary stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Reads up to size bytes at offset into dst; returns how many it read.
using MpegReadFn = std::function<size_t(uint64_t offset, size_t size, uint8_t *dst)>;

// Walks the PES packets of a program stream from an offset (which need not fall on an item:
// the walk finds the next one). Damaged stretches are skipped up to the next pack-layer item.
class CMpegPsWalker {
public:
    CMpegPsWalker(MpegReadFn read, uint64_t fileSize, uint64_t from = 0);
    // The next PES packet of any stream and its bytes (valid until the next call); false at
    // the end of the file or of its readable part.
    bool NextPes(MpegItem *item, const uint8_t **packet);
    // The file offset of the packet NextPes returned last.
    uint64_t Offset() const { return m_offset + m_last; }

private:
    // Makes at least need bytes from m_pos available; false when the file has fewer.
    bool Have(size_t need);

    MpegReadFn m_read;
    uint64_t m_size;
    uint64_t m_offset;  // file offset of m_buf[0]
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0, m_last = 0;
};

// A stream of a program stream worth handing out, as the start and end of the file show it.
struct MpegPsStream {
    uint8_t streamId = 0;
    int subStreamId = -1;
    MpegStreamKind kind = MpegStreamKind::None;
    std::vector<uint8_t> head;  // its first payload bytes, for the type
    bool hasPts = false;
    int64_t firstPts = 0;       // the smallest time stamp near the start (90 kHz)
    int64_t lastPts = 0;        // the largest near the end
    size_t lastPayload = 0;     // payload bytes of the packet with lastPts
};

struct MpegPsLayout {
    std::vector<MpegPsStream> streams;  // in order of first appearance
};

// Reads the streams of a program stream from its first headBytes and its last tailBytes.
// False when the file does not begin with a pack header or holds no stream worth handing out.
bool ReadMpegPsLayout(const MpegReadFn &read, uint64_t fileSize, MpegPsLayout *layout,
                      uint64_t headBytes = 4u << 20, uint64_t tailBytes = 1u << 20);

}  // namespace kv

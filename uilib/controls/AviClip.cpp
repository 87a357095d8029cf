/*
 * Checks an AVI file held whole in memory and turns it into a table of frames, a bitmap format
 * with checked sizes and copies of the two headers. ParseAviClip goes down the RIFF tree with
 * CChunkWalk, has ReadFormat check the picture, then lists the frames of the movi list. Frames are
 * kept as offsets into the caller's bytes, so they mean something only while those bytes are kept.
 * A refusal goes through Fail, which hands back the reason; the clip may be partly filled by then
 * and should be dropped.
 */
#include "uilib/controls/AviClip.h"

#include <algorithm>
#include <cstring>

namespace lqa {
namespace {

const uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
const uint32_t kBitmapInfoHeaderBytes = 40;

// Built byte by byte, so p needs no alignment: 2C 01 00 00 gives 300.
uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

struct Chunk {
    uint32_t id;
    size_t data;  // offset of the data
    size_t size;  // bytes of data
};

// The chunks of [begin, end), each inside it; a chunk that overruns ends the walk with an error.
class CChunkWalk {
public:
    CChunkWalk(const uint8_t *base, size_t begin, size_t end) : m_base(base), m_at(begin), m_end(end) {}
    // False at the end or on a chunk that overruns (then Broken()).
    bool Next(Chunk *c)
    {
        // Fewer than 8 bytes cannot hold a chunk header; such a tail ends the walk without
        // counting as broken.
        if (m_at >= m_end || m_end - m_at < 8)
            return false;
        const uint32_t size = Le32(m_base + m_at + 4);
        // Compared by subtraction, which cannot wrap, as at least 8 bytes are known to remain.
        if (size > m_end - m_at - 8) {
            m_broken = true;
            return false;
        }
        *c = Chunk{Le32(m_base + m_at), m_at + 8, size};
        // Chunks start on even offsets from the list's start, so odd data has a pad byte that size
        // leaves out: a chunk at 100 with 5 bytes of data is followed by one at 114.
        m_at += 8 + size + (size & 1);
        // The pad byte of a last chunk may be absent, which would put m_at one past the end.
        if (m_at > m_end)
            m_at = m_end;
        return true;
    }
    bool Broken() const { return m_broken; }

private:
    const uint8_t *m_base;
    size_t m_at, m_end;
    bool m_broken = false;
};

// The form type is the first four bytes of a list's data and is counted in its size, so the chunks
// inside start at data + 4.
bool IsList(const uint8_t *base, const Chunk &c, uint32_t form)
{
    return c.id == FourCC('L', 'I', 'S', 'T') && c.size >= 4 && Le32(base + c.data) == form;
}

// Takes the first match at this level and does not descend. A broken chunk met before it counts as
// not found.
bool FindList(const uint8_t *base, size_t begin, size_t end, uint32_t form, Chunk *out)
{
    CChunkWalk walk(base, begin, end);
    Chunk c;
    while (walk.Next(&c))
        if (IsList(base, c, form)) {
            *out = c;
            return true;
        }
    return false;
}

bool FindChunk(const uint8_t *base, size_t begin, size_t end, uint32_t id, Chunk *out)
{
    CChunkWalk walk(base, begin, end);
    Chunk c;
    while (walk.Next(&c))
        if (c.id == id) {
            *out = c;
            return true;
        }
    return false;
}

bool Fail(std::string *why, const char *text)
{
    if (why)
        *why = text;
    return false;
}

// Checks the stream's bitmap header and copies it with its masks and colour table into
// clip->format. The clip is written only after the last check has passed.
bool ReadFormat(const uint8_t *base, const Chunk &strf, AviClip *clip, std::string *why)
{
    if (strf.size < kBitmapInfoHeaderBytes)
        return Fail(why, "the picture format is shorter than a bitmap header");
    const uint8_t *f = base + strf.data;
    const uint32_t headerBytes = Le32(f);
    if (headerBytes < kBitmapInfoHeaderBytes || headerBytes > strf.size)
        return Fail(why, "the bitmap header's size does not fit its chunk");
    int32_t width, height;
    std::memcpy(&width, f + 4, 4);
    std::memcpy(&height, f + 8, 4);
    const uint16_t bits = uint16_t(f[14] | f[15] << 8);
    const uint32_t compression = Le32(f + 16);
    uint32_t imageSize = Le32(f + 20);
    uint32_t colors = Le32(f + 32);
    // A negative height is valid and means the rows run from the top down.
    if (width <= 0 || width > kAviClipMaxSide || height == 0 || height < -kAviClipMaxSide || height > kAviClipMaxSide)
        return Fail(why, "the picture's size is out of range");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(why, "the bit count is not a picture's");
    // Zero stands for a full table at 8 bits or fewer: 256 entries at 8 bits, 16 at 4. At higher
    // depths it stays zero, meaning no table.
    if (colors == 0 && bits <= 8)
        colors = 1u << bits;
    if (colors > 256)
        return Fail(why, "the colour table is larger than 256 entries");
    const uint32_t masks = compression == kBiBitfields ? 12 : 0;
    // Header, masks and 4 bytes a colour: a 40-byte header with 256 colours needs 40 + 0 + 1024 =
    // 1064 bytes.
    const uint64_t formatBytes = uint64_t(headerBytes) + masks + uint64_t(colors) * 4;
    if (formatBytes > strf.size)
        return Fail(why, "the colour table runs past the picture format");
    const uint64_t rowBytes = (uint64_t(bits) * uint64_t(width) + 31) / 32 * 4;
    const uint64_t plainBytes = rowBytes * uint64_t(height < 0 ? -int64_t(height) : height);
    if (plainBytes > kAviClipMaxImageBytes)
        return Fail(why, "the picture is too large");
    if (compression == kBiRgb || compression == kBiBitfields) {
        // Uncompressed frames always hold the whole picture, whatever the header says.
        imageSize = uint32_t(plainBytes);
    }
    clip->format.assign(f, f + formatBytes);
    // The copy states the checked sizes, so whoever draws from it reads no further.
    Put32(clip->format.data() + 20, imageSize);
    Put32(clip->format.data() + 32, colors);
    clip->width = width;
    clip->height = height;
    clip->bitCount = bits;
    clip->compression = compression;
    clip->imageSize = imageSize;
    clip->colors = colors;
    return true;
}

} // namespace

// True when frames can be drawn without a decompressor. It goes by the handler, which ParseAviClip
// may have rewritten.
bool AviClipIsPlain(const AviClip &clip)
{
    return clip.handler == 0 || clip.handler == FourCC('D', 'I', 'B', ' ') || clip.handler == FourCC('R', 'L', 'E', ' ');
}

bool ParseAviClip(const uint8_t *data, size_t size, AviClip *clip, std::string *why)
{
    *clip = AviClip();
    if (!data || size < 12 || Le32(data) != FourCC('R', 'I', 'F', 'F') || Le32(data + 8) != FourCC('A', 'V', 'I', ' '))
        return Fail(why, "not a RIFF AVI file");
    // A RIFF size shorter than its own form type ends the file before its first chunk.
    const size_t end = std::min<size_t>(size, size_t(Le32(data + 4)) + 8);
    if (end < 12)
        return Fail(why, "the RIFF chunk is shorter than its form type");
    Chunk hdrl, avih, strl, strh, strf, movi;
    if (!FindList(data, 12, end, FourCC('h', 'd', 'r', 'l'), &hdrl))
        return Fail(why, "no hdrl list");
    const size_t hdrlEnd = hdrl.data + hdrl.size;
    if (!FindChunk(data, hdrl.data + 4, hdrlEnd, FourCC('a', 'v', 'i', 'h'), &avih) || avih.size < 56)
        return Fail(why, "no main header");
    std::memcpy(clip->mainHeader, data + avih.data, 56);
    if (!FindList(data, hdrl.data + 4, hdrlEnd, FourCC('s', 't', 'r', 'l'), &strl))
        return Fail(why, "no stream list");
    const size_t strlEnd = strl.data + strl.size;
    if (!FindChunk(data, strl.data + 4, strlEnd, FourCC('s', 't', 'r', 'h'), &strh) || strh.size < 56)
        return Fail(why, "no stream header");
    std::memcpy(clip->streamHeader, data + strh.data, std::min<size_t>(strh.size, 64));
    if (!FindChunk(data, strl.data + 4, strlEnd, FourCC('s', 't', 'r', 'f'), &strf))
        return Fail(why, "no stream format");
    if (!ReadFormat(data, strf, clip, why))
        return false;

    clip->microSecPerFrame = Le32(clip->mainHeader);
    const uint32_t totalFrames = Le32(clip->mainHeader + 16);
    const uint32_t mainSuggested = Le32(clip->mainHeader + 28);
    clip->suggestedBufferSize = Le32(clip->streamHeader + 36);
    clip->handler = Le32(clip->streamHeader + 4);
    // Such a clip is taken as RLE8 whatever its compression field says. The format copy is changed
    // too, since that is what gets drawn from.
    if (clip->bitCount == 8 && clip->compression != 0 && clip->handler == FourCC('R', 'L', 'E', ' ')) {
        clip->compression = 1;
        Put32(clip->format.data() + 16, 1);
    }
    // Uncompressed clips with no handler, or with NONE, get the DIB handler; left as NONE, they
    // would fail AviClipIsPlain and be sent to a decompressor.
    if (clip->compression == 0 && (clip->handler == 0 || clip->handler == FourCC('N', 'O', 'N', 'E')))
        clip->handler = FourCC('D', 'I', 'B', ' ');
    if (totalFrames == 0)
        return Fail(why, "the clip states no frames");

    if (!FindList(data, 12, end, FourCC('m', 'o', 'v', 'i'), &movi))
        return Fail(why, "no movi list");
    // The table grows with the frames found, up to the stated count.
    const uint32_t junk = FourCC('J', 'U', 'N', 'K'), rec = FourCC('r', 'e', 'c', ' ');
    uint32_t largest = 0;
    bool broken = false;
    auto addFrame = [&](const Chunk &c) {
        // The loop over a rec list does not look at the count, so the limit has to be kept here.
        if (clip->frameOffsets.size() >= totalFrames)
            return;
        clip->frameOffsets.push_back(uint32_t(c.data));
        clip->frameSizes.push_back(uint32_t(c.size));
        largest = std::max(largest, uint32_t(c.size));
    };
    CChunkWalk walk(data, movi.data + 4, movi.data + movi.size);
    Chunk c;
    // The walk ends once the stated count is reached, so damage further on in the movi list does
    // not refuse the clip.
    while (clip->frameOffsets.size() < totalFrames && walk.Next(&c)) {
        // Frames may lie directly in movi or be grouped in rec lists, one level deep. Whatever is
        // not JUNK counts as a frame, whatever its id.
        if (IsList(data, c, rec)) {
            CChunkWalk inner(data, c.data + 4, c.data + c.size);
            Chunk d;
            while (inner.Next(&d))
                if (d.id != junk)
                    addFrame(d);
            broken = broken || inner.Broken();
        } else if (c.id != junk) {
            addFrame(c);
        }
    }
    if (walk.Broken() || broken)
        return Fail(why, "a chunk of the movi list runs past its end");
    if (clip->frameOffsets.empty())
        return Fail(why, "the movi list holds no frame");
    // Uncompressed frames are drawn from the whole picture: each must hold it.
    if (clip->compression == kBiRgb || clip->compression == kBiBitfields)
        for (uint32_t bytes : clip->frameSizes)
            if (bytes < clip->imageSize)
                return Fail(why, "a frame is shorter than its picture");
    if (clip->compression == kBiRle4 && clip->bitCount != 4)
        return Fail(why, "RLE4 frames need 4 bits per pixel");
    // Never smaller than the largest frame, so a frame always fits whole: a suggested size of 0
    // with a largest frame of 5000 gives 5000. The file's suggestion is capped, as it is only a
    // claim.
    clip->frameBufferSize = std::max(std::min(mainSuggested, kAviClipMaxImageBytes), largest);
    return true;
}

} // namespace lqa

/*
 * Finds the streams of an AVI file and the place of their chunks through a caller's read function.
 * ReadAviIndex makes one pass over the top-level chunks: it parses hdrl at once, but only notes
 * where movi, idx1 and the movi lists of later parts lie. The chunk lists are filled after that
 * pass, since ReadIdx1 and WalkMovi drop chunks whose stream number has no header and so need the
 * stream table first. Positions are kept in 64 bits, so adding a 32-bit size from the file does
 * not wrap.
 */
#include "platform/wine/filters/AviIndex.h"

#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace kv {

namespace {

const uint32_t kRiff = AviFourCC('R', 'I', 'F', 'F');
const uint32_t kAvi = AviFourCC('A', 'V', 'I', ' ');
const uint32_t kAvix = AviFourCC('A', 'V', 'I', 'X');
const uint32_t kList = AviFourCC('L', 'I', 'S', 'T');
const uint32_t kHdrl = AviFourCC('h', 'd', 'r', 'l');
const uint32_t kAvih = AviFourCC('a', 'v', 'i', 'h');
const uint32_t kStrl = AviFourCC('s', 't', 'r', 'l');
const uint32_t kStrh = AviFourCC('s', 't', 'r', 'h');
const uint32_t kStrf = AviFourCC('s', 't', 'r', 'f');
const uint32_t kMovi = AviFourCC('m', 'o', 'v', 'i');
const uint32_t kRec = AviFourCC('r', 'e', 'c', ' ');
const uint32_t kIdx1 = AviFourCC('i', 'd', 'x', '1');

const uint32_t kMaxHeaderBytes = 1u << 20;
const uint32_t kMaxIndexBytes = 64u << 20;
const uint32_t kStrhBytes = 56;
const uint32_t kAviifList = 0x01;
const uint32_t kAviifKeyframe = 0x10;

uint32_t Le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// RIFF chunks start on even offsets: an odd size is followed by a pad byte that the size does not
// count, so 5 takes 6. The 64-bit result keeps 0xFFFFFFFF from wrapping to 0.
uint64_t Padded(uint32_t size) { return uint64_t(size) + (size & 1); }

// The stream number of a chunk id "NNxx", or -1.
int StreamOfChunk(uint32_t id)
{
    // The first character is in the low byte, so "01wb" gives '0' and '1', stream 1.
    const char c0 = char(id & 0xFF), c1 = char((id >> 8) & 0xFF);
    if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9')
        return -1;
    return (c0 - '0') * 10 + (c1 - '0');
}

// Accepts four printable ASCII characters. WalkMovi stops at anything else, such as a run of zero
// bytes, because its position is then no longer at a chunk header.
bool IsChunkId(uint32_t id)
{
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = (id >> (8 * i)) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// p points past the "strl" type, at the first child chunk. A strh shorter than kStrhBytes is
// passed over and so counts as absent.
bool ParseStrl(const uint8_t *p, uint32_t size, AviStream *stream)
{
    bool haveHeader = false, haveFormat = false;
    for (uint64_t pos = 0; pos + 8 <= size;) {
        const uint32_t id = Le32(p + pos), len = Le32(p + pos + 4);
        // The loop condition keeps pos + 8 within size, so this subtraction cannot wrap; a child
        // that claims more than is left ends the scan.
        if (len > size - pos - 8)
            break;
        const uint8_t *data = p + pos + 8;
        if (id == kStrh && len >= kStrhBytes) {
            stream->type = Le32(data);
            stream->handler = Le32(data + 4);
            stream->scale = Le32(data + 20);
            stream->rate = Le32(data + 24);
            stream->start = Le32(data + 28);
            stream->length = Le32(data + 32);
            stream->sampleSize = Le32(data + 44);
            haveHeader = true;
        } else if (id == kStrf) {
            stream->format.assign(data, data + len);
            haveFormat = true;
        }
        pos += 8 + Padded(len);
    }
    return haveHeader && haveFormat;
}

bool ParseHdrl(const std::vector<uint8_t> &hdrl, AviContents *contents, std::string *error)
{
    const uint8_t *p = hdrl.data();
    const uint32_t size = uint32_t(hdrl.size());
    for (uint64_t pos = 0; pos + 8 <= size;) {
        const uint32_t id = Le32(p + pos), len = Le32(p + pos + 4);
        if (len > size - pos - 8)
            break;
        if (id == kAvih && len >= 4) {
            contents->microSecPerFrame = Le32(p + pos + 8);
        } else if (id == kList && len >= 4 && Le32(p + pos + 8) == kStrl) {
            AviStream stream;
            // A stream's number is its place in the vector. Skipping a bad strl would shift the
            // later streams, and chunk ids would then lead to the wrong one, so the whole header
            // is refused.
            if (!ParseStrl(p + pos + 12, len - 4, &stream)) {
                *error = "stream " + std::to_string(contents->streams.size()) + " has no strh or strf";
                return false;
            }
            // Chunk ids carry two decimal digits, which can name streams 0 to 99 only.
            if (contents->streams.size() == 100) {
                *error = "more than 100 streams";
                return false;
            }
            contents->streams.push_back(std::move(stream));
        }
        pos += 8 + Padded(len);
    }
    if (contents->streams.empty()) {
        *error = "no stream headers";
        return false;
    }
    return true;
}

// The base that idx1 offsets count from: the "movi" form type (the usual) or the file start.
bool IndexBase(const AviReadFn &read, const uint8_t *entries, size_t count, uint64_t moviPos, uint64_t *base)
{
    // Only the first entry that is not a list decides. Its offset is tried from both bases until
    // the header read there has the entry's id and size. With moviPos 2048, a first chunk at 2052
    // is stored as 4 in one style and as 2052 in the other.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *e = entries + 16 * i;
        if ((Le32(e + 4) & kAviifList) || Le32(e) == kRec)
            continue;
        for (uint64_t candidate : {moviPos, uint64_t(0)}) {
            uint8_t header[8];
            if (read(candidate + Le32(e + 8), 8, header) && Le32(header) == Le32(e) && Le32(header + 4) == Le32(e + 12)) {
                *base = candidate;
                return true;
            }
        }
        // Neither base fits, so the index does not describe this file and the caller walks movi
        // instead.
        return false;
    }
    return false;
}

bool ReadIdx1(const AviReadFn &read, uint64_t fileBytes, uint64_t idx1Pos, uint32_t idx1Size, uint64_t moviPos,
              AviContents *contents)
{
    if (idx1Size > kMaxIndexBytes || idx1Pos + idx1Size > fileBytes)
        return false;
    // Entries are 16 bytes; a partial one at the end is dropped, so a size of 40 reads 32 bytes,
    // two entries.
    std::vector<uint8_t> entries(idx1Size - idx1Size % 16);
    if (entries.empty() || !read(idx1Pos, uint32_t(entries.size()), entries.data()))
        return false;
    const size_t count = entries.size() / 16;
    uint64_t base = 0;
    if (!IndexBase(read, entries.data(), count, moviPos, &base))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *e = entries.data() + 16 * i;
        const uint32_t flags = Le32(e + 4);
        const int stream = StreamOfChunk(Le32(e));
        if ((flags & kAviifList) || stream < 0 || size_t(stream) >= contents->streams.size())
            continue;
        AviChunkRef chunk;
        // The entry points at the chunk header; the added 8 moves to the data, as AviChunkRef
        // expects.
        chunk.offset = base + Le32(e + 8) + 8;
        chunk.size = Le32(e + 12);
        chunk.key = (flags & kAviifKeyframe) != 0;
        if (chunk.offset + chunk.size > fileBytes)
            continue;
        contents->streams[size_t(stream)].chunks.push_back(chunk);
    }
    return true;
}

void WalkMovi(const AviReadFn &read, uint64_t fileBytes, uint64_t moviPos, uint64_t moviEnd, AviContents *contents)
{
    const uint64_t end = moviEnd < fileBytes ? moviEnd : fileBytes;
    // moviPos is the place of the "movi" type itself, so the first chunk header is 4 bytes on.
    for (uint64_t pos = moviPos + 4; pos + 8 <= end;) {
        uint8_t header[12];
        if (!read(pos, 8, header))
            break;
        const uint32_t id = Le32(header), size = Le32(header + 4);
        if (!IsChunkId(id))
            break;
        if (id == kList) {
            if (!read(pos + 8, 4, header + 8))
                break;
            if (Le32(header + 8) == kRec) {
                // Steps over just the 12-byte list header, so the chunks inside a "rec " list are
                // met by this same loop. Other lists are skipped whole.
                pos += 12;
                continue;
            }
        } else if (pos + 8 + size > fileBytes) {
            break;  // the file is cut inside this chunk
        } else {
            const int stream = StreamOfChunk(id);
            // A chunk header has no key frame flag, so each walked chunk is marked as key.
            if (stream >= 0 && size_t(stream) < contents->streams.size())
                contents->streams[size_t(stream)].chunks.push_back({pos + 8, size, true});
        }
        pos += 8 + Padded(size);
    }
}

}  // namespace

bool ReadAviIndex(const AviReadFn &read, uint64_t fileBytes, AviContents *contents, std::string *error)
{
    *contents = AviContents();
    uint8_t header[12];
    if (fileBytes < 12 || !read(0, 12, header) || Le32(header) != kRiff || Le32(header + 8) != kAvi) {
        *error = "not a RIFF AVI file";
        return false;
    }
    bool haveHeader = false;
    uint64_t moviPos = 0, moviEnd = 0, idx1Pos = 0;
    uint32_t idx1Size = 0;
    std::vector<std::pair<uint64_t, uint64_t>> extensions;  // movi lists of AVIX parts
    // Starts inside the first RIFF, past its 12-byte header, and steps by chunk size. Its children
    // and the RIFF parts that follow it therefore pass through the same loop.
    for (uint64_t pos = 12; pos + 8 <= fileBytes;) {
        // Zeroed because a last chunk with fewer than 12 bytes left is read without its type,
        // which then matches no list.
        uint8_t chunk[12] = {};
        if (!read(pos, pos + 12 <= fileBytes ? 12 : 8, chunk))
            break;
        const uint32_t id = Le32(chunk), size = Le32(chunk + 4), type = Le32(chunk + 8);
        if (id == kList && type == kHdrl && !haveHeader) {
            // A size below 4 would wrap in size - 4, and the upper bound keeps a damaged size from
            // asking for a huge buffer.
            if (size < 4 || size - 4 > kMaxHeaderBytes || pos + 8 + size > fileBytes) {
                *error = "the AVI header is cut or too large";
                return false;
            }
            std::vector<uint8_t> hdrl(size - 4);
            if (!read(pos + 12, uint32_t(hdrl.size()), hdrl.data())) {
                *error = "the AVI header cannot be read";
                return false;
            }
            if (!ParseHdrl(hdrl, contents, error))
                return false;
            haveHeader = true;
        } else if (id == kList && type == kMovi && moviPos == 0) {
            // Zero can mean "not found yet" because pos starts at 12. The first movi wins, and its
            // position is that of the form type, one of the two bases IndexBase tries.
            moviPos = pos + 8;
            moviEnd = pos + 8 + uint64_t(size);
        } else if (id == kIdx1 && idx1Pos == 0) {
            idx1Pos = pos + 8;
            idx1Size = size;
        } else if (id == kRiff && type == kAvix) {
            // An OpenDML file (a long capture) goes on past the first gigabyte in extension
            // parts, each with a movi list of its own that the first part's idx1 does not list.
            const uint64_t partEnd = pos + 8 + uint64_t(size);
            for (uint64_t sub = pos + 12; sub + 12 <= partEnd && sub + 12 <= fileBytes;) {
                uint8_t child[12];
                if (!read(sub, 12, child))
                    break;
                const uint32_t childSize = Le32(child + 4);
                if (Le32(child) == kList && Le32(child + 8) == kMovi) {
                    extensions.emplace_back(sub + 8, sub + 8 + uint64_t(childSize));
                    break;
                }
                sub += 8 + Padded(childSize);
            }
        }
        pos += 8 + Padded(size);
    }
    if (!haveHeader) {
        *error = "no AVI header (hdrl)";
        return false;
    }
    if (moviPos == 0) {
        *error = "no movi list";
        return false;
    }
    if (idx1Pos && ReadIdx1(read, fileBytes, idx1Pos, idx1Size, moviPos, contents)) {
        contents->indexed = true;
    } else {
        for (AviStream &stream : contents->streams)
            stream.chunks.clear();
        WalkMovi(read, fileBytes, moviPos, moviEnd, contents);
    }
    // Runs whether or not idx1 was used, and after the first part, so each stream's extension
    // chunks come behind its earlier ones.
    for (const auto &movi : extensions)
        WalkMovi(read, fileBytes, movi.first, movi.second, contents);
    return true;
}

}  // namespace kv

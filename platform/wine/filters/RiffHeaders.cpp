/*
 * Builds AVI and WAVE headers and the AVI index as byte vectors, little-endian whatever the host.
 * BeginChunk and EndChunk bracket a chunk whose size is known only once its content is in place,
 * and they nest for lists. Sizes of data that is not in the vector come from the caller, since the
 * functions keep no state between calls.
 */
#include "platform/wine/filters/RiffHeaders.h"

#include <cstddef>

namespace kvriff {

void PutU16(std::vector<uint8_t> &b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t> &b, uint32_t v)
{
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

namespace {

// Writes a chunk header with a size to patch; returns the size field's position.
std::size_t BeginChunk(std::vector<uint8_t> &b, uint32_t id)
{
    PutU32(b, id);
    std::size_t at = b.size();
    PutU32(b, 0);
    return at;
}

void EndChunk(std::vector<uint8_t> &b, std::size_t sizeAt)
{
    // The payload starts 4 bytes after sizeAt. With sizeAt 4 and a 3-byte payload, b holds 11
    // bytes and the size is 11 - 4 - 4 = 3.
    uint32_t size = uint32_t(b.size() - sizeAt - 4);
    for (int i = 0; i < 4; ++i)
        b[sizeAt + i] = uint8_t(size >> (8 * i));
    // The pad byte comes after the size is taken, so this chunk does not count it but an enclosing
    // list does. Testing the whole buffer's parity works because chunks begin at even offsets.
    if (b.size() & 1)
        b.push_back(0);
}

void PutStreamHeader(std::vector<uint8_t> &b, const AviStream &s)
{
    std::size_t strh = BeginChunk(b, FourCC('s', 't', 'r', 'h'));
    PutU32(b, s.video ? FourCC('v', 'i', 'd', 's') : FourCC('a', 'u', 'd', 's'));
    PutU32(b, s.fccHandler);
    PutU32(b, 0);  // flags
    PutU16(b, 0);  // priority
    PutU16(b, 0);  // language
    PutU32(b, 0);  // initial frames
    PutU32(b, s.scale);
    PutU32(b, s.rate);
    PutU32(b, 0);  // start
    PutU32(b, s.length);
    PutU32(b, s.suggestedBuffer);
    PutU32(b, 0xFFFFFFFFu);  // quality: default
    PutU32(b, s.sampleSize);
    // Frame rectangle as left, top, right and bottom, 16 bits each, which brings strh to 56 bytes.
    PutU16(b, 0);
    PutU16(b, 0);
    PutU16(b, uint16_t(s.width));
    PutU16(b, uint16_t(s.height));
    EndChunk(b, strh);

    std::size_t strf = BeginChunk(b, FourCC('s', 't', 'r', 'f'));
    b.insert(b.end(), s.format.begin(), s.format.end());
    EndChunk(b, strf);
}

}  // namespace

std::vector<uint8_t> BuildAviHeader(const AviMain &main, const std::vector<AviStream> &streams, uint32_t riffBytes,
                                    uint32_t moviBytes)
{
    std::vector<uint8_t> b;
    PutU32(b, FourCC('R', 'I', 'F', 'F'));
    PutU32(b, riffBytes);
    PutU32(b, FourCC('A', 'V', 'I', ' '));

    std::size_t hdrl = BeginChunk(b, FourCC('L', 'I', 'S', 'T'));
    PutU32(b, FourCC('h', 'd', 'r', 'l'));
    std::size_t avih = BeginChunk(b, FourCC('a', 'v', 'i', 'h'));
    PutU32(b, main.microSecPerFrame);
    PutU32(b, 0);     // max bytes per second: not known in advance
    PutU32(b, 0);     // padding granularity
    PutU32(b, 0x10);  // AVIF_HASINDEX
    PutU32(b, main.totalFrames);
    PutU32(b, 0);
    PutU32(b, uint32_t(streams.size()));
    PutU32(b, main.suggestedBuffer);
    PutU32(b, main.width);
    PutU32(b, main.height);
    // Four reserved fields complete the 56 bytes of avih.
    for (int i = 0; i < 4; ++i)
        PutU32(b, 0);
    EndChunk(b, avih);
    for (const AviStream &s : streams) {
        std::size_t strl = BeginChunk(b, FourCC('L', 'I', 'S', 'T'));
        PutU32(b, FourCC('s', 't', 'r', 'l'));
        PutStreamHeader(b, s);
        EndChunk(b, strl);
    }
    EndChunk(b, hdrl);

    // Written without BeginChunk because the list's content follows outside this vector; patching
    // here would record a size of only 4.
    PutU32(b, FourCC('L', 'I', 'S', 'T'));
    PutU32(b, moviBytes);
    PutU32(b, FourCC('m', 'o', 'v', 'i'));
    return b;
}

std::vector<uint8_t> BuildAviIndex(const std::vector<AviIndexEntry> &entries)
{
    std::vector<uint8_t> b;
    b.reserve(8 + entries.size() * 16);
    PutU32(b, FourCC('i', 'd', 'x', '1'));
    // Entries are 16 bytes each, so the chunk is always even and needs no pad: two entries make 8
    // + 32 = 40 bytes.
    PutU32(b, uint32_t(entries.size() * 16));
    for (const AviIndexEntry &e : entries) {
        PutU32(b, e.chunkId);
        PutU32(b, e.flags);
        PutU32(b, e.offset);
        PutU32(b, e.size);
    }
    return b;
}

std::vector<uint8_t> BuildWavHeader(const std::vector<uint8_t> &format, bool withFact, uint32_t factSamples,
                                    uint32_t dataBytes)
{
    std::vector<uint8_t> b;
    PutU32(b, FourCC('R', 'I', 'F', 'F'));
    PutU32(b, 0);
    PutU32(b, FourCC('W', 'A', 'V', 'E'));
    std::size_t fmt = BeginChunk(b, FourCC('f', 'm', 't', ' '));
    b.insert(b.end(), format.begin(), format.end());
    EndChunk(b, fmt);
    // This chunk adds 12 bytes, so withFact must not change between writes of a header that is
    // replaced in place.
    if (withFact) {
        PutU32(b, FourCC('f', 'a', 'c', 't'));
        PutU32(b, 4);
        PutU32(b, factSamples);
    }
    PutU32(b, FourCC('d', 'a', 't', 'a'));
    PutU32(b, dataBytes);
    // RIFF size: the header after the size field, the data and its pad byte.
    uint32_t riff = uint32_t(b.size() - 8) + dataBytes + (dataBytes & 1);
    // Fills the placeholder at offset 4. An 18-byte format without fact makes a 46-byte header;
    // with 5 data bytes riff is 38 + 5 + 1 = 44.
    for (int i = 0; i < 4; ++i)
        b[4 + i] = uint8_t(riff >> (8 * i));
    return b;
}

}  // namespace kvriff

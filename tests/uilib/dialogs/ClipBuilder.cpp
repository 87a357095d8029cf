/*
 * Builds an AVI clip in a byte vector and can save it to disk. BuildClip appends headers, an
 * optional palette and one chunk per frame in file order. Open leaves a zero size field and
 * returns its offset, and Close fills it in from the current end, so nested chunks must be closed
 * innermost first. Spec fields that misstate a size are applied on top of the real layout. Frame
 * pixels and palette share ClipFrameColor, so a test can predict what a frame shows.
 */
#include "tests/uilib/dialogs/ClipBuilder.h"

#include <cstdio>
#include <cstring>

namespace kvtest {
namespace {

void Put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void Put16(std::vector<uint8_t> &b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void PutId(std::vector<uint8_t> &b, const char *id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(id[i]));
}

uint32_t Id(const std::string &s)
{
    // An empty string gives 0, not four spaces. A shorter one is padded with spaces, and
    // characters past the fourth are ignored.
    if (s.empty())
        return 0;
    char id[4] = {' ', ' ', ' ', ' '};
    std::memcpy(id, s.data(), s.size() < 4 ? s.size() : 4);
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}

// Chunk with its size patched after the body is written.
size_t Open(std::vector<uint8_t> &b, const char *id, const char *form = nullptr)
{
    PutId(b, id);
    const size_t at = b.size();
    Put32(b, 0);
    if (form)
        PutId(b, form);
    return at;
}

void Close(std::vector<uint8_t> &b, size_t at)
{
    // The size field itself is not counted. An odd body gets a zero byte that its own size leaves
    // out but an enclosing chunk counts: a 5-byte body states 5 and takes 6.
    const uint32_t size = uint32_t(b.size() - at - 4);
    std::memcpy(&b[at], &size, 4);
    if (size & 1)
        b.push_back(0);
}

uint32_t RowBytes(int bits, int width)
{
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which round up to 4
    // words, 16 bytes.
    return uint32_t((uint64_t(bits) * uint64_t(width) + 31) / 32 * 4);
}

// A palette whose entry i is the colour of frame i (entry 255 the key colour).
std::vector<uint8_t> Frame(const ClipSpec &s, int f)
{
    const uint32_t row = RowBytes(s.bits, s.width);
    std::vector<uint8_t> pixels(size_t(row) * uint32_t(s.height < 0 ? -s.height : s.height), 0);
    const int h = s.height < 0 ? -s.height : s.height;
    for (int y = 0; y < h; ++y) {
        // Bottom-up storage: the file's first row is the picture's last.
        const int pictureRow = s.height < 0 ? y : h - 1 - y;
        for (int x = 0; x < s.width; ++x) {
            const bool key = pictureRow == 0 && x < s.width / 4;
            uint8_t *p = &pixels[size_t(y) * row];
            if (s.bits == 8) {
                p[x] = key ? 255 : uint8_t(f);
            } else if (s.bits == 24 || s.bits == 32) {
                const uint32_t c = key ? kClipKeyColor : ClipFrameColor(f);
                const int n = s.bits / 8;
                p[x * n] = uint8_t(c);
                p[x * n + 1] = uint8_t(c >> 8);
                p[x * n + 2] = uint8_t(c >> 16);
            }
        }
    }
    return pixels;
}

} // namespace

// Frame 0 gives 0x1440F0 and frame 1 gives 0x2B40DD. Green stays 0x40 while the key colour has
// none, so no frame can match the key.
uint32_t ClipFrameColor(int frame)
{
    // Far apart in red and blue so neighbours never look alike.
    return uint32_t((frame * 23 + 20) & 0xFF) << 16 | 0x4000 | uint32_t((240 - frame * 19) & 0xFF);
}

std::vector<uint8_t> BuildClip(const ClipSpec &s)
{
    const int h = s.height < 0 ? -s.height : s.height;
    const uint32_t imageSize = RowBytes(s.bits, s.width) * uint32_t(h);
    const int frames = s.frames;
    const uint32_t stated = s.statedFrames < 0 ? uint32_t(frames) : uint32_t(s.statedFrames);
    std::vector<uint8_t> b;
    const size_t riff = Open(b, "RIFF", "AVI ");
    const size_t hdrl = Open(b, "LIST", "hdrl");
    const size_t avih = Open(b, "avih");
    Put32(b, s.microSecPerFrame);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0x10);
    Put32(b, stated);
    Put32(b, 0);
    Put32(b, 1);
    Put32(b, imageSize);
    Put32(b, uint32_t(s.width));
    Put32(b, uint32_t(h));
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    Close(b, avih);
    const size_t strl = Open(b, "LIST", "strl");
    const size_t strh = Open(b, "strh");
    PutId(b, "vids");
    Put32(b, Id(s.handler));
    Put32(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 0);
    Put32(b, 1);
    // With a scale of 1 this is frames per second: 1000000 / 20000 = 50. A period of 0 is divided
    // as 1.
    Put32(b, 1000000 / (s.microSecPerFrame ? s.microSecPerFrame : 1));
    Put32(b, 0);
    Put32(b, stated);
    Put32(b, imageSize);
    Put32(b, 0xFFFFFFFFu);
    Put32(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, uint16_t(s.width));
    Put16(b, uint16_t(h));
    Close(b, strh);
    const size_t strf = Open(b, "strf");
    const size_t strfData = b.size();
    Put32(b, uint32_t(s.headerBytes));
    Put32(b, uint32_t(s.width));
    Put32(b, uint32_t(s.height));
    Put16(b, 1);
    Put16(b, uint16_t(s.bits));
    Put32(b, s.compression);
    Put32(b, imageSize);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, s.clrUsed);
    Put32(b, 0);
    int entries = s.paletteEntries;
    if (entries < 0)
        entries = s.bits <= 8 ? int(s.clrUsed ? s.clrUsed : (1u << s.bits)) : 0;
    for (int i = 0; i < entries; ++i) {
        const uint32_t c = i == 255 ? kClipKeyColor : ClipFrameColor(i);
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        b.push_back(0);
    }
    Close(b, strf);
    // Must run before strl and hdrl are closed, so that their sizes count the shortened chunk.
    // With 40 bytes written, a stated 20 cuts the body to 20, a stated 39 keeps one pad byte, and
    // a stated 60 changes only the field.
    if (s.strfBytes >= 0) {
        const uint32_t lie = uint32_t(s.strfBytes);
        std::memcpy(&b[strfData - 4], &lie, 4);
        // Keep the walk consistent: the bytes after the stated size are dropped.
        if (size_t(lie) < b.size() - strfData)
            b.resize(strfData + lie + (lie & 1));
    }
    Close(b, strl);
    Close(b, hdrl);
    const size_t movi = Open(b, "LIST", "movi");
    if (s.junk) {
        const size_t junk = Open(b, "JUNK");
        b.insert(b.end(), 6, 0);
        Close(b, junk);
    }
    const size_t rec = s.recList ? Open(b, "LIST", "rec ") : 0;
    size_t lastSizeField = 0;
    for (int f = 0; f < frames; ++f) {
        const size_t chunk = Open(b, "00db");
        std::vector<uint8_t> pixels = Frame(s, f);
        if (s.frameBytes >= 0)
            pixels.resize(size_t(s.frameBytes), 0);
        b.insert(b.end(), pixels.begin(), pixels.end());
        Close(b, chunk);
        lastSizeField = chunk;
    }
    if (s.recList)
        Close(b, rec);
    Close(b, movi);
    Close(b, riff);
    // Patched after the lists are closed, so their sizes still describe the bytes present. Offset
    // 0 can stand for "no frame", since an ID precedes each size field.
    if (s.lastChunkSize >= 0 && lastSizeField) {
        const uint32_t lie = uint32_t(s.lastChunkSize);
        std::memcpy(&b[lastSizeField], &lie, 4);
    }
    return b;
}

bool WriteClip(const std::string &path, const ClipSpec &spec)
{
    const std::vector<uint8_t> bytes = BuildClip(spec);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write; its result counts because
    // buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

} // namespace kvtest

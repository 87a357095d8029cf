/*
 * Encodes small PNG files by hand, with zlib only for compression and checksums. Encode asks a
 * pixel function for each colour, packs the rows and wraps them in chunks, and WriteBytes puts the
 * result on disk. WritePngFixture picks a pixel function for the valid kinds and writes cut or
 * plain text bytes for the broken ones.
 */
#include "tests/support/PngFixture.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace kvtest {
namespace {

// PNG stores integers with the most significant byte first: 10 becomes 00 00 00 0A.
void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data)
{
    Put32(out, uint32_t(data.size()));
    // The checksum covers type and data but not the length, so the start is taken after the length
    // is written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

std::vector<uint8_t> Encode(int width, int height, const PngPixelFn &pixel)
{
    std::vector<uint8_t> raw;
    // Each row is one filter byte plus 4 bytes a pixel: 10 x 8 needs 8 * 41 = 328 bytes.
    raw.reserve(size_t(height) * (1 + 4 * size_t(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixel(x, y);
            // Reorders 0xAARRGGBB to R, G, B, A: 0xFF2040C0 becomes 20 40 C0 FF.
            raw.push_back(uint8_t(c >> 16));
            raw.push_back(uint8_t(c >> 8));
            raw.push_back(uint8_t(c));
            raw.push_back(uint8_t(c >> 24));
        }
    }
    // compressBound gives an upper limit; compress2 replaces it with the real length, to which the
    // buffer is then cut.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, uint32_t(width));
    Put32(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return png;
}

bool WriteBytes(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // Closing comes first in the expression so that the file is closed even after a short write,
    // and because buffered data may fail to reach the disk only here.
    return std::fclose(f) == 0 && ok;
}

} // namespace

bool WritePng(const std::string &path, int width, int height, const PngPixelFn &pixel)
{
    const std::vector<uint8_t> png = Encode(width, height, pixel);
    return WriteBytes(path, png.data(), png.size());
}

bool WritePngFixture(const std::string &path, PngFixture kind, int width, int height, uint32_t argb)
{
    switch (kind) {
    case PngFixture::Opaque:
        return WritePng(path, width, height, [argb](int, int) { return argb | 0xFF000000u; });
    case PngFixture::HalfTransparent:
        return WritePng(path, width, height, [](int, int) { return 0x80FFFFFFu; });
    case PngFixture::ClearCorners:
        return WritePng(path, width, height, [=](int x, int y) {
            // In a 10 x 8 picture, columns 0, 1, 8, 9 meet rows 0, 1, 6, 7. A picture at most 4
            // pixels wide and high comes out entirely clear.
            const bool cornerX = x < 2 || x >= width - 2, cornerY = y < 2 || y >= height - 2;
            return cornerX && cornerY ? 0u : (argb | 0xFF000000u);
        });
    case PngFixture::Clear:
        return WritePng(path, width, height, [](int, int) { return 0u; });
    case PngFixture::Truncated: {
        // Signature, header and part of the image data: decoders see the file end early.
        const std::vector<uint8_t> png = Encode(width, height, [](int x, int y) { return 0xFF000000u | uint32_t(x * 7 + y * 13); });
        // Keeps the 8-byte signature, the 25-byte IHDR chunk, the IDAT length and type, then a
        // third of the IDAT chunk's size. For an IDAT chunk of 132 bytes that is 41 + 44 = 85 of
        // 177 bytes.
        return WriteBytes(path, png.data(), 8 + 25 + 8 + (png.size() - 8 - 25 - 12) / 3);
    }
    case PngFixture::NotPng: {
        static const char kText[] = "This is a text file with a .png name, not an image.\n";
        return WriteBytes(path, reinterpret_cast<const uint8_t *>(kText), sizeof kText - 1);
    }
    }
    return false;
}

} // namespace kvtest

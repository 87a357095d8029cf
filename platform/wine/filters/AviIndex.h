// Reads the layout of an AVI 1.0 file: the stream headers and formats of hdrl, and where each
// stream's chunks lie, from idx1 or, when the index is missing, cut or wrong, by walking movi;
// then the chunks of an OpenDML file's extension parts (RIFF AVIX), by walking their movi.
// Only chunks wholly inside the file are listed, so a cut file yields what it still holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv {

// Reads size bytes at offset into dst; false when they are not all there.
using AviReadFn = std::function<bool(uint64_t offset, uint32_t size, void *dst)>;

constexpr uint32_t AviFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

struct AviChunkRef {
    uint64_t offset = 0;  // of the chunk's data, past its 8-byte header
    uint32_t size = 0;
    bool key = true;
};

struct AviStream {
    uint32_t type = 0;  // 'vids', 'auds', ...
    uint32_t handler = 0;
    uint32_t scale = 0, rate = 0, start = 0, length = 0, sampleSize = 0;
    std::vector<uint8_t> format;  // the strf chunk as stored
    std::vector<AviChunkRef> chunks;
};

struct AviContents {
    uint32_t microSecPerFrame = 0;
    std::vector<AviStream> streams;
    bool indexed = false;  // chunks came from idx1
};

// Fills *contents; false with *error naming what is wrong when the file is not a readable AVI.
bool ReadAviIndex(const AviReadFn &read, uint64_t fileBytes, AviContents *contents, std::string *error);

}  // namespace kv

// The AVI layout reader of the splitter stand-in over any bytes: it reads only through the
// file's reader, and every chunk it lists lies wholly inside the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/wine/filters/AviIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const kv::AviReadFn read = [data, size](uint64_t offset, uint32_t bytes, void *dst) {
        if (offset > size || bytes > size - offset)
            return false;
        if (bytes)
            std::memcpy(dst, data + offset, bytes);
        return true;
    };
    kv::AviContents contents;
    std::string error;
    if (!kv::ReadAviIndex(read, size, &contents, &error))
        return 0;
    for (const kv::AviStream &stream : contents.streams)
        for (const kv::AviChunkRef &chunk : stream.chunks)
            if (chunk.offset > size || chunk.size > size - chunk.offset)
                __builtin_trap();
    return 0;
}

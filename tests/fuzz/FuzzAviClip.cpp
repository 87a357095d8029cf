// The animation control's clip reader over any bytes: every frame it lists lies wholly
// inside the clip, and uncompressed frames hold their whole picture.
#include <cstddef>
#include <cstdint>
#include <string>

#include "uilib/controls/AviClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lqa::AviClip clip;
    std::string why;
    if (!lqa::ParseAviClip(data, size, &clip, &why))
        return 0;
    if (clip.frameOffsets.empty() || clip.frameOffsets.size() != clip.frameSizes.size())
        __builtin_trap();
    for (size_t i = 0; i < clip.frameOffsets.size(); ++i) {
        if (clip.frameOffsets[i] > size || clip.frameSizes[i] > size - clip.frameOffsets[i])
            __builtin_trap();
        if (clip.frameSizes[i] > clip.frameBufferSize)
            __builtin_trap();
        if ((clip.compression == 0 || clip.compression == 3) && clip.frameSizes[i] < clip.imageSize)
            __builtin_trap();
    }
    if (clip.format.size() < 40 + size_t(clip.colors) * 4)
        __builtin_trap();
    return 0;
}

// The resizer's settings record: 17 little-endian 32-bit values, 68 bytes. It is the argument
// list of IIPPVideoResizeConfig::SetParams, the buffer of GetParams and the resizer's stream
// record, so its size and field order never change. Portable: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
struct ResizeSettings {
    uint8_t keepAspect;      // value 0, byte 0: keep the picture's aspect ratio
    uint8_t letterBox;       // value 0, byte 1: with keepAspect, keep the size and add black bars
    uint8_t reserved0[2];    // zero
    int32_t width;           // 0 = the input's; a multiple of 4
    int32_t height;          // 0 = the input's; a multiple of 2
    uint8_t cropEnabled;     // value 3, byte 0: apply the four margins
    uint8_t reserved3[3];    // zero
    int32_t cropLeft;        // margins in pixels, top and bottom as the picture is seen
    int32_t cropTop;
    int32_t cropRight;
    int32_t cropBottom;
    int32_t interpolation;   // 0 linear, 1 nearest, 2 cubic, 3 super-sampling, 4 Lanczos, 5 smooth edge
    uint8_t deinterlace;     // value 9, byte 0: blend the lines before resizing
    uint8_t reserved9[3];    // zero
    int32_t brightness;      // -255..255, 0 = off
    int32_t contrast;        // -255..255, 0 = off
    int32_t hue;             // -255..255; only the low 8 bits count
    int32_t saturation;      // -255..255, 0 = unchanged
    int32_t gamma;           // lightness, -255..255, 0 = unchanged
    uint32_t avgTimePerFrame;  // output frame duration in 100-ns units; 0 = as the input
    uint8_t offerClock;      // value 16, byte 0: offer the processing-time clock to the graph
    uint8_t reserved16[3];   // kept and returned unchanged, read by nothing
};
#pragma pack(pop)

static_assert(sizeof(ResizeSettings) == 68, "ResizeSettings is a 68-byte record");
static_assert(offsetof(ResizeSettings, width) == 4 && offsetof(ResizeSettings, cropEnabled) == 12 &&
                  offsetof(ResizeSettings, interpolation) == 32 && offsetof(ResizeSettings, deinterlace) == 36 &&
                  offsetof(ResizeSettings, gamma) == 56 && offsetof(ResizeSettings, avgTimePerFrame) == 60 &&
                  offsetof(ResizeSettings, offerClock) == 64,
              "ResizeSettings keeps one 32-bit value per field");

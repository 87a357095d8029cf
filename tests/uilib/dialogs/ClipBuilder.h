// Silent AVI clips for the animation control, built byte by byte so each hostile case
// states exactly which field lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct ClipSpec {
    int width = 16;
    int height = 8;
    int bits = 24;                  // 8 writes a palette
    uint32_t compression = 0;       // biCompression
    std::string handler = "DIB ";   // strh fccHandler ("" for 0)
    int frames = 10;                // frame chunks written
    int64_t statedFrames = -1;      // avih total frames; -1: `frames`
    uint32_t microSecPerFrame = 20000;
    uint32_t clrUsed = 0;
    int paletteEntries = -1;        // entries written after the header; -1: what clrUsed/bits need
    int64_t strfBytes = -1;         // stated strf size; -1: the bytes written
    int64_t headerBytes = 40;       // biSize
    int64_t frameBytes = -1;        // bytes of each frame chunk; -1: the picture's size
    int64_t lastChunkSize = -1;     // a lie in the last frame chunk's size field
    bool recList = false;           // frames inside a "rec " list
    bool junk = false;              // a JUNK chunk before the frames
};

// 0x00RRGGBB of frame f; every pixel of a frame has it, except that frame pixels on the
// left quarter of row 0 are kClipKeyColor (the transparent colour of the clip).
uint32_t ClipFrameColor(int frame);
const uint32_t kClipKeyColor = 0x00FF00FF;

std::vector<uint8_t> BuildClip(const ClipSpec &spec);
bool WriteClip(const std::string &path, const ClipSpec &spec);

} // namespace kvtest

// Plain records of the Lacquera library shared by its portable and Windows code.
#pragma once

#include <cstdint>

// A COLORREF word: red in the low byte, then green, blue and an optional alpha byte.
typedef uint32_t LQACOLOR;

// "Not set" for any colour word read from a description file.
const LQACOLOR kLqaNoColor = 0xFFFFFFFFu;

// Gradient of a skin value "c1; c2; c3 [p3]; c4 [p4] H". A colour pair is its first two words.
struct GRADIENT {
    LQACOLOR start;
    LQACOLOR end;
    uint32_t horizontal;  // nonzero: left to right instead of top to bottom
    LQACOLOR middle1;     // kLqaNoColor = none
    int32_t middle1Pos;   // pixels from the top (or left)
    LQACOLOR middle2;     // kLqaNoColor = none
    int32_t middle2Pos;   // pixels from the bottom (or right)
};
static_assert(sizeof(GRADIENT) == 28, "GRADIENT is seven 32-bit words");

// Rectangle as the description files write it: left, top, right, bottom (layout of RECT).
struct LQARECT {
    int32_t left, top, right, bottom;
};

// Font style word of a description file.
enum : uint32_t {
    kLqaFontBold = 1,
    kLqaFontItalic = 2,
    kLqaFontUnderline = 4,
    kLqaFontAntialias = 8,
};

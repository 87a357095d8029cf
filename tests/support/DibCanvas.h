// A 32-bit bottom-up DIB section filled with one colour and selected into its own memory DC:
// a surface for drawing code under test whose every pixel (alpha included) can be read back.
#pragma once

#include <windows.h>

#include <cstdint>

#include "tests/support/WindowShot.h"

namespace kvtest {

class CDibCanvas {
public:
    CDibCanvas(int width, int height, uint32_t argb);
    ~CDibCanvas();
    CDibCanvas(const CDibCanvas &) = delete;
    CDibCanvas &operator=(const CDibCanvas &) = delete;

    HDC Dc() const { return m_dc; }
    // The pixels as they are now, top row first.
    CPixelImage Pixels();

private:
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

} // namespace kvtest

// 32-bit DIB sections and a memory DC that owns its bitmap.
#pragma once

#include <windows.h>

#include "uilib/skin/ColorMath.h"

namespace lqa {

// A 32-bit BI_RGB DIB section; bottom-up rows unless `topDown`. Null for sizes <= 0.
HBITMAP CreateDib32(int width, int height, void **bits, bool topDown = false);
// The DIB section description when `bitmap` is a 32-bit DIB section with bits.
bool GetDib32(HBITMAP bitmap, DIBSECTION *dib);
// The pixel at (x, y) counted from the image's top row, for either row order.
Bgra *DibPixel(const DIBSECTION &dib, int x, int y);
// Marks `dib` (selected into `dc`) top-down when its rows run from the top. GetObject
// reports a positive height for both orders, so the order is probed by drawing one pixel.
void ProbeRowOrder(HDC dc, DIBSECTION &dib);

} // namespace lqa

// A memory DC with one bitmap selected, owned by the object.
class BmpDC {
public:
    BmpDC() = default;
    // Takes `bitmap`; the DC is compatible with `reference` (the screen when null).
    BmpDC(HBITMAP bitmap, HDC reference);
    virtual ~BmpDC();
    BmpDC(const BmpDC &) = delete;
    BmpDC &operator=(const BmpDC &) = delete;

    HDC m_hDC = nullptr;
    BITMAP m_bitmap = {};
    HGDIOBJ m_oldBitmap = nullptr;
};

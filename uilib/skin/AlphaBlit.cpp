// Alpha blits that survive mirrored device contexts, and 32-bit bitmaps drawn with their
// per-pixel alpha, normal or disabled.
#include "uilib/include/Lacquera.h"

#include "uilib/skin/Dib.h"

namespace {

// A DC that preserves bitmap orientation counts as not mirrored, because blits to it are not
// flipped.
bool IsMirrored(HDC hdc)
{
    const DWORD layout = GetLayout(hdc);
    return layout != GDI_ERROR && (layout & LAYOUT_RTL) && !(layout & LAYOUT_BITMAPORIENTATIONPRESERVED);
}

} // namespace

// Blends directly on ordinary targets. For a mirrored one it first makes a flipped copy of the
// source area, so that the target's own flip brings the picture out the right way round.
BOOL AlphaBlendLayout(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy,
                      BLENDFUNCTION blend)
{
    if (!IsMirrored(dst))
        return GdiAlphaBlend(dst, x, y, cx, cy, src, sx, sy, scx, scy, blend);
    // A copy through BitBlt comes out mirrored, which the mirrored target flips back.
    void *bits = nullptr;
    // The copy has the source's size, so any stretching to cx by cy is left to the final blend.
    HBITMAP copy = lqa::CreateDib32(scx, scy, &bits);
    if (!copy)
        return FALSE;
    HDC mem = CreateCompatibleDC(dst);
    HGDIOBJ old = SelectObject(mem, copy);
    SetLayout(mem, LAYOUT_RTL);
    BitBlt(mem, 0, 0, scx, scy, src, sx, sy, SRCCOPY);
    // The right-to-left layout may hold for the BitBlt alone. Left on, it would affect how the
    // blend reads the copy and undo the compensation.
    SetLayout(mem, 0);
    const BOOL ok = GdiAlphaBlend(dst, x, y, cx, cy, mem, 0, 0, scx, scy, blend);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(copy);
    return ok;
}

// Draws a bitmap, or the part of it given by `src`. 32-bit DIB sections go through a temporary
// copy with the disabled look applied; other bitmaps are left to DrawStateW.
BOOL DrawAlphaBitmap(HDC hdc, int x, int y, int cx, int cy, HBITMAP bitmap, DWORD flags, const RECT *src)
{
    BITMAP bm;
    if (!hdc || !bitmap || !GetObjectW(bitmap, sizeof bm, &bm))
        return FALSE;
    const RECT area = src ? *src : RECT{0, 0, bm.bmWidth, bm.bmHeight};
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0)
        return FALSE;
    // Width and height default separately: a 16 x 16 source with cx 32 and cy 0 is drawn 32 x 16.
    if (cx == 0)
        cx = w;
    if (cy == 0)
        cy = h;
    DIBSECTION dib;
    if (bm.bmBitsPixel != 32 || !lqa::GetDib32(bitmap, &dib)) {
        const UINT state = DST_BITMAP | ((flags & LQA_DAB_DISABLED) ? DSS_DISABLED : DSS_NORMAL);
        return DrawStateW(hdc, nullptr, nullptr, LPARAM(bitmap), 0, x, y, cx, cy, state);
    }

    // 32-bit images of the library are premultiplied already (PNG loads and the cache).
    void *bits = nullptr;
    HBITMAP copy = lqa::CreateDib32(w, h, &bits);
    if (!copy)
        return FALSE;
    DIBSECTION out;
    lqa::GetDib32(copy, &out);
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const int sx = area.left + col, sy = area.top + row;
            // Source positions outside the bitmap stay fully clear, which keeps the scale right
            // when the area overhangs. An area from -2 to 14 gets two clear columns on its left.
            lqa::Bgra p = {0, 0, 0, 0};
            if (sx >= 0 && sy >= 0 && sx < bm.bmWidth && sy < bm.bmHeight)
                p = *lqa::DibPixel(dib, sx, sy);
            *lqa::DibPixel(out, col, row) = (flags & LQA_DAB_DISABLED) ? lqa::DisabledPixel(p) : p;
        }
    }
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, copy);
    // AC_SRC_ALPHA expects premultiplied colour, which DisabledPixel also returns.
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // LQA_DAB_MIRRORED skips the compensation, so a mirrored target flips the picture. On other
    // targets both calls do the same.
    const BOOL ok = (flags & LQA_DAB_MIRRORED) ? GdiAlphaBlend(hdc, x, y, cx, cy, mem, 0, 0, w, h, blend)
                                               : AlphaBlendLayout(hdc, x, y, cx, cy, mem, 0, 0, w, h, blend);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(copy);
    return ok;
}

COLORREF BlendWithWhite(COLORREF color, int percent)
{
    return lqa::BlendWithWhiteColor(LQACOLOR(color), percent);
}

COLORREF GreyColor(COLORREF color)
{
    return lqa::GreyOfColor(LQACOLOR(color));
}

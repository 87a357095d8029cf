/*
 * Changes the alpha bytes, or blends a colour into the pixels, of the 32-bit DIB section selected
 * in a DC. Every entry point that takes a DC first has Target check and clip the rectangle, then
 * walks the pixels with ForEachPixel. Saving and restoring rely on that walk having the same order
 * both times. A restore uses the bitmap data noted at the save, not the DC, so the bitmap must
 * still exist then.
 */
#include "uilib/skin/AlphaChannel.h"

#include <vector>

#include "uilib/skin/Dib.h"

// One saved rectangle, with one alpha byte per pixel of `rect`. `dib` refers to the live bitmap
// and holds no copy of its pixels.
struct SAVEDALPHA {
    RECT rect;  // clipped to the bitmap
    DIBSECTION dib;
    std::vector<BYTE> alpha;  // row by row
};

namespace {

// The DC's DIB and the rectangle clipped to it; false unless the rectangle starts inside.
bool Target(HDC hdc, const RECT *rect, DIBSECTION &dib, RECT &clipped)
{
    HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(hdc, OBJ_BITMAP));
    if (!rect || !lqa::GetDib32(bitmap, &dib))
        return false;
    lqa::ProbeRowOrder(hdc, dib);
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return false;
    // A start outside the bitmap is refused, while an end beyond it is clipped: on a bitmap 100
    // wide, 90 to 120 becomes 90 to 100, but -1 to 20 fails.
    if (rect->left < 0 || rect->top < 0 || rect->left >= dib.dsBm.bmWidth || rect->top >= dib.dsBm.bmHeight)
        return false;
    clipped = *rect;
    if (clipped.right > dib.dsBm.bmWidth)
        clipped.right = dib.dsBm.bmWidth;
    if (clipped.bottom > dib.dsBm.bmHeight)
        clipped.bottom = dib.dsBm.bmHeight;
    return true;
}

template <class Fn>
void ForEachPixel(const DIBSECTION &dib, const RECT &r, Fn fn)
{
    // GDI may still hold batched drawing calls; they must reach the bitmap before its memory is
    // accessed directly.
    GdiFlush();
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            fn(*lqa::DibPixel(dib, x, y));
}

} // namespace

SAVEDALPHA *SaveAlphaChannel(HDC hdc, const RECT *rect)
{
    DIBSECTION dib;
    RECT r;
    if (!Target(hdc, rect, dib, r))
        return nullptr;
    SAVEDALPHA *saved = new SAVEDALPHA{r, dib, {}};
    saved->alpha.reserve(size_t(r.right - r.left) * size_t(r.bottom - r.top));
    ForEachPixel(dib, r, [saved](lqa::Bgra &p) { saved->alpha.push_back(p.a); });
    return saved;
}

void RestoreAlphaChannel(SAVEDALPHA *saved)
{
    if (!saved)
        return;
    size_t i = 0;
    // The counter stays in step because the rectangle and the walk are those of the save.
    ForEachPixel(saved->dib, saved->rect, [saved, &i](lqa::Bgra &p) { p.a = saved->alpha[i++]; });
    delete saved;
}

int FillAlphaChannel(HDC hdc, const RECT *rect, BYTE alpha)
{
    DIBSECTION dib;
    RECT r;
    if (!Target(hdc, rect, dib, r))
        return 0;
    ForEachPixel(dib, r, [alpha](lqa::Bgra &p) { p.a = alpha; });
    return 1;
}

int BlendColorIntoRect(HDC hdc, const RECT *rect, LQACOLOR color)
{
    DIBSECTION dib;
    RECT r;
    if (!Target(hdc, rect, dib, r))
        return 0;
    // The blend keeps each pixel's alpha; the top byte of `color` is just the blend strength.
    ForEachPixel(dib, r, [color](lqa::Bgra &p) { p = lqa::BlendColorIntoPixel(p, color); });
    return 1;
}

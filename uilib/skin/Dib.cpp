/*
 * Creates 32-bit DIB sections, finds their pixels in memory and wraps a bitmap in a memory DC that
 * frees it. DibPixel relies on the sign of the height in the section's description to tell the row
 * order. ProbeRowOrder corrects that sign, so for a section of unknown order it has to run before
 * DibPixel.
 */
#include "uilib/skin/Dib.h"

namespace lqa {

HBITMAP CreateDib32(int width, int height, void **bits, bool topDown)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = topDown ? -height : height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void *pixels = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bits)
        *bits = dib ? pixels : nullptr;
    return dib;
}

bool GetDib32(HBITMAP bitmap, DIBSECTION *dib)
{
    return bitmap && GetObjectW(bitmap, sizeof *dib, dib) == int(sizeof *dib) && dib->dsBm.bmBitsPixel == 32 &&
           dib->dsBm.bmBits;
}

Bgra *DibPixel(const DIBSECTION &dib, int x, int y)
{
    const bool bottomUp = dib.dsBmih.biHeight > 0;
    // In a bottom-up section of 10 rows, y = 0 is memory row 9. Neither coordinate is
    // range-checked.
    const int row = bottomUp ? dib.dsBm.bmHeight - 1 - y : y;
    return reinterpret_cast<Bgra *>(static_cast<BYTE *>(dib.dsBm.bmBits) + ptrdiff_t(row) * dib.dsBm.bmWidthBytes) + x;
}

void ProbeRowOrder(HDC dc, DIBSECTION &dib)
{
    if (dib.dsBmih.biHeight < 0 || dib.dsBm.bmHeight < 2)
        return;
    Bgra *firstRow = static_cast<Bgra *>(dib.dsBm.bmBits);
    Bgra *lastRow = reinterpret_cast<Bgra *>(static_cast<BYTE *>(dib.dsBm.bmBits) +
                                             ptrdiff_t(dib.dsBm.bmHeight - 1) * dib.dsBm.bmWidthBytes);
    // GDI may batch its drawing, so it is flushed before the bits are read directly.
    GdiFlush();
    // The probe lands in the first or the last memory row, depending on the order, so both pixels
    // are saved and put back.
    const Bgra savedFirst = *firstRow, savedLast = *lastRow;
    const int state = SaveDC(dc);
    SetLayout(dc, 0);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SelectClipRgn(dc, nullptr);
    // The probe's red differs from the saved red, so a match can only come from the drawing.
    const COLORREF probe = savedFirst.r == 0x5A ? RGB(0xA5, 0x5A, 0x11) : RGB(0x5A, 0xA5, 0x11);
    SetPixelV(dc, 0, 0, probe);
    GdiFlush();
    if (firstRow->r == GetRValue(probe) && firstRow->g == GetGValue(probe) && firstRow->b == GetBValue(probe))
        dib.dsBmih.biHeight = -dib.dsBm.bmHeight;
    RestoreDC(dc, state);
    *firstRow = savedFirst;
    *lastRow = savedLast;
}

} // namespace lqa

BmpDC::BmpDC(HBITMAP bitmap, HDC reference)
{
    if (!bitmap)
        return;
    m_hDC = CreateCompatibleDC(reference);
    if (!m_hDC) {
        // The object has already taken the bitmap, so it is freed here too.
        DeleteObject(bitmap);
        return;
    }
    GetObjectW(bitmap, sizeof m_bitmap, &m_bitmap);
    m_oldBitmap = SelectObject(m_hDC, bitmap);
}

BmpDC::~BmpDC()
{
    if (!m_hDC)
        return;
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    HGDIOBJ bitmap = SelectObject(m_hDC, m_oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(m_hDC);
}

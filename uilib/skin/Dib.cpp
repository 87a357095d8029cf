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
    const int row = bottomUp ? dib.dsBm.bmHeight - 1 - y : y;
    return reinterpret_cast<Bgra *>(static_cast<BYTE *>(dib.dsBm.bmBits) + ptrdiff_t(row) * dib.dsBm.bmWidthBytes) + x;
}

} // namespace lqa

BmpDC::BmpDC(HBITMAP bitmap, HDC reference)
{
    if (!bitmap)
        return;
    m_hDC = CreateCompatibleDC(reference);
    if (!m_hDC) {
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
    HGDIOBJ bitmap = SelectObject(m_hDC, m_oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(m_hDC);
}

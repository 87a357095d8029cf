/*
 * Owns a DIB section and the memory DC it is drawn through, and swaps the bitmap out of that DC
 * whenever something else needs it.
 */
#include "tests/support/DibCanvas.h"

#include <algorithm>

namespace kvtest {

CDibCanvas::CDibCanvas(int width, int height, uint32_t argb)
{
    BITMAPINFO bmi = {};
    // A positive height makes the rows bottom-up; one plane of 32 bits leaves no row padding, so
    // the fill can treat the pixels as one run.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t *bits = nullptr;
    m_bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
    if (bits)
        std::fill(bits, bits + size_t(width) * size_t(height), argb);
    m_dc = CreateCompatibleDC(nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
}

CDibCanvas::~CDibCanvas()
{
    // GDI does not delete a bitmap that is still selected into a DC, so the original object goes
    // back first.
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
}

CPixelImage CDibCanvas::Pixels()
{
    // The reader probes the row order through a DC of its own.
    SelectObject(m_dc, m_old);
    CPixelImage image = ReadDib(m_bitmap);
    SelectObject(m_dc, m_bitmap);
    return image;
}

} // namespace kvtest

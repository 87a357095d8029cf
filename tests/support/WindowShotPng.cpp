/*
 * Copies a window's client area into memory, so colour queries and the saved file work on one
 * frozen picture even after the window changes. A failed Capture leaves the previous picture in
 * place.
 */
#include "tests/support/WindowShotPng.h"

#include "platform/widgets/WidgetPaint.h"
#include "tests/support/WindowShot.h"

bool CWindowShot::Capture(HWND hWnd)
{
    void* bits = nullptr;
    int w = 0, h = 0;
    HBITMAP bitmap = CaptureClientArea(hWnd, &bits, &w, &h);
    if (!bitmap)
        return false;
    m_width = w;
    m_height = h;
    // The bits belong to the bitmap, so they must be copied before it is deleted.
    m_bgra.assign(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + static_cast<size_t>(w) * h);
    DeleteObject(bitmap);
    return true;
}

COLORREF CWindowShot::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    const uint32_t p = m_bgra[static_cast<size_t>(y) * m_width + x];
    // A stored 0x00112233 becomes the COLORREF 0x00332211, red in the low byte.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool CWindowShot::SavePng(const std::string& path) const
{
    kvtest::CPixelImage image;
    image.width = m_width;
    image.height = m_height;
    image.argb.resize(m_bgra.size());
    for (size_t i = 0; i < m_bgra.size(); ++i)
        image.argb[i] = m_bgra[i] | 0xFF000000u;
    // Only the last folder level is created; a failure here, such as an existing folder, is
    // ignored.
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    return kvtest::SavePng(image, path);
}

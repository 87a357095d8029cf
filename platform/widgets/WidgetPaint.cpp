/*
 * Fills gradients and parent backgrounds into a device context, and makes 32-bit bitmaps whose
 * pixels the caller can read as plain memory. CaptureClientArea gets its bitmap from CreateDib32
 * and hands both it and its pixel pointer to the caller.
 */
#include "platform/widgets/WidgetPaint.h"

#include "platform/widgets/Gradient.h"

void FillVerticalGradient(HDC hdc, const RECT& rc, COLORREF top, COLORREF middle, COLORREF bottom, int steps)
{
    const int height = rc.bottom - rc.top;
    if (height <= 0 || rc.right <= rc.left)
        return;
    if (steps < 1)
        steps = 1;
    int row = 0;
    while (row < height) {
        const int band = GradientBandOfRow(row, height, steps);
        int next = row + 1;
        // Neighbouring rows of one band are joined into a single strip, so there is one fill per
        // band rather than one per row.
        while (next < height && GradientBandOfRow(next, height, steps) == band)
            ++next;
        const COLORREF color = static_cast<COLORREF>(GradientStepColor(top, middle, bottom, steps, band));
        RECT strip = {rc.left, rc.top + row, rc.right, rc.top + next};
        // With ETO_OPAQUE and no text the call just fills the strip with the background colour, so
        // no brush is needed; hdc keeps the last band's colour.
        SetBkColor(hdc, color);
        ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &strip, nullptr, 0, nullptr);
        row = next;
    }
}

void PaintParentBackground(HWND child, HDC hdc)
{
    HWND parent = GetParent(child);
    if (!parent)
        return;
    POINT origin = {0, 0};
    MapWindowPoints(child, parent, &origin, 1);
    // For a child at (10, 20) in its parent the origin moves by (-10, -20), so the parent's pixel
    // (10, 20) lands on the child's (0, 0).
    POINT old = {};
    OffsetViewportOrgEx(hdc, -origin.x, -origin.y, &old);
    SendMessageA(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    SetViewportOrgEx(hdc, old.x, old.y, nullptr);
}

HBITMAP CreateDib32(int width, int height, void** bits)
{
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = width;
    // A negative height makes the rows run from top to bottom.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
}

HBITMAP CaptureClientArea(HWND hWnd, void** bits, int* width, int* height)
{
    RECT rc = {};
    GetClientRect(hWnd, &rc);
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0)
        return nullptr;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDib32(w, h, &pixels);
    if (!bitmap)
        return nullptr;
    HDC windowDC = GetDC(hWnd);
    HDC memDC = CreateCompatibleDC(windowDC);
    HGDIOBJ old = SelectObject(memDC, bitmap);
    BitBlt(memDC, 0, 0, w, h, windowDC, 0, 0, SRCCOPY);
    // GDI may batch the copy; the flush completes it before the caller reads the pixels directly.
    GdiFlush();
    SelectObject(memDC, old);
    DeleteDC(memDC);
    ReleaseDC(hWnd, windowDC);
    *bits = pixels;
    *width = w;
    *height = h;
    return bitmap;
}

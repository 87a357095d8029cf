// Small helpers of the dialog-skinning tests: a control's own painting read back, and text
// fixture files.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/WindowShot.h"

namespace kvtest {

// What the control paints for WM_PRINTCLIENT, on a 32-bit DIB of its client size.
inline CPixelImage PrintClient(HWND control)
{
    RECT client;
    GetClientRect(control, &client);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    SelectObject(dc, old);
    DeleteDC(dc);
    CPixelImage picture = ReadDib(dib);
    DeleteObject(dib);
    return picture;
}

// The window as the screen shows it once everything painted has reached the screen.
// CaptureWindow paints and reads at once; the display driver may have flushed only part of
// that painting by then. Pending messages are run (their end flushes the window's surface),
// and the screen is read again without painting anew.
inline CPixelImage SettledShot(HWND hwnd)
{
    CPixelImage first = CaptureWindow(hwnd);
    if (first.Empty())
        return first;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    RECT rc;
    GetWindowRect(hwnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    CPixelImage image;
    if (dib) {
        HDC mem = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        image = ReadDib(dib);
        for (uint32_t &p : image.argb)
            p |= 0xFF000000u;
        DeleteObject(dib);
    }
    ReleaseDC(nullptr, screen);
    return image;
}

inline bool WriteTextFile(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace kvtest

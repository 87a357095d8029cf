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

inline bool WriteTextFile(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace kvtest

/*
 * Sets up a window and a colour scheme for a bar test, then reads the drawn result from the
 * screen. The picture is taken once, when the reader is constructed, so a later repaint needs a
 * new reader.
 */
#include "tests/uilib/controls/BarsTestKit.h"

#include <cstdio>

#include "uilib/include/Lacquera.h"

namespace kvtest {

HWND MakeHost(int width, int height, const wchar_t *title)
{
    static ATOM atom;
    // The class is registered on the first call only; later hosts reuse it.
    if (!atom) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = L"lqa.BarsHost";
        atom = RegisterClassW(&wc);
    }
    HWND host = CreateWindowExW(0, L"lqa.BarsHost", title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, width,
                                height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(host, SW_SHOW);
    UpdateWindow(host);
    return host;
}

bool LoadTestTheme(const std::string &folder, const char *text)
{
    const std::string path = folder + "\\bars.thm";
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    fputs(text, file);
    // Closing flushes the text to disk before the loader opens the same path.
    fclose(file);
    return LoadColorScheme(path.c_str(), 0);
}

CChildPixels::CChildPixels(HWND host, HWND child)
{
    m_shot = CaptureWindow(host);
    const POINT origin = ClientOrigin(host);
    POINT offset = {0, 0};
    // Child client coordinates become host client coordinates, then shift by the frame's offset: a
    // child at (0, 30) under a client origin of (4, 24) starts at (4, 54).
    MapWindowPoints(child, host, &offset, 1);
    m_origin = {origin.x + offset.x, origin.y + offset.y};
}

COLORREF CChildPixels::At(int x, int y) const
{
    const int sx = m_origin.x + x, sy = m_origin.y + y;
    if (m_shot.Empty() || sx < 0 || sy < 0 || sx >= m_shot.width || sy >= m_shot.height)
        return CLR_INVALID;
    return m_shot.Color(sx, sy);
}

} // namespace kvtest

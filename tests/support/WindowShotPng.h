// Screenshots of a window's client area for Windows UI tests: the pixels as the screen shows
// them (read back through the window's DC under Xvfb), pixel queries, and PNG files so a
// reader can see what a test saw.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class CWindowShot {
public:
    // Captures the client area; false when the window has no area.
    bool Capture(HWND hWnd);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // COLORREF of a client pixel, CLR_INVALID outside.
    COLORREF At(int x, int y) const;
    // Pixels within rc (client coordinates) for which the test holds.
    template <class Pred>
    int Count(const RECT& rc, Pred pred) const
    {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) {
                const COLORREF c = At(x, y);
                n += c != CLR_INVALID && pred(c);
            }
        return n;
    }
    // Writes the shot as a PNG (through the pictures kit); the folder is made when missing.
    bool SavePng(const std::string& path) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_bgra;
};

// Pictures for UI tests: a whole window (frame included) as it is on the screen, a 32-bit
// DIB section's pixels, PNG files read back, and PNG screenshots saved through GDI+.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Pixels top row first, each 0xAARRGGBB.
struct CPixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;

    bool Empty() const { return argb.empty(); }
    uint32_t Argb(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
    // The colour as a COLORREF (0x00BBGGRR), alpha dropped.
    COLORREF Color(int x, int y) const;
    int Alpha(int x, int y) const { return int(Argb(x, y) >> 24); }
};

// The window's screen area (frame included) after it has been made topmost and repainted;
// empty on failure. Tests that read the screen take the CTest resource lock "screen".
// Pixels are in window coordinates: (0, 0) is the top-left corner of the frame.
CPixelImage CaptureWindow(HWND hwnd);
// The screen's pixels in the rectangle as they are now, nothing moved or repainted.
CPixelImage CaptureScreen(const RECT &rc);
// Where the client area's (0, 0) lies in a CaptureWindow picture.
POINT ClientOrigin(HWND hwnd);
// The pixels of a 32-bit DIB section (alpha as stored); it must not be selected into a DC.
CPixelImage ReadDib(HBITMAP dib);
// A PNG (or any image GDI+ reads) as straight-alpha pixels; empty on failure.
CPixelImage ReadPng(const std::string &path);
// Writes the picture as a PNG through GDI+ (alpha kept); false on failure.
bool SavePng(const CPixelImage &image, const std::string &path);
// CaptureWindow then SavePng.
bool SaveWindowShot(HWND hwnd, const std::string &path);

// A square icon of one 0xAARRGGBB colour: a 32-bit colour bitmap with that alpha and a clear
// mask. The caller destroys it.
HICON SolidIcon(int side, uint32_t argb);

// Each channel within `tolerance` of the other's.
bool ColorNear(COLORREF a, COLORREF b, int tolerance);
// "#RRGGBB" text of a COLORREF, for failure messages.
std::string ColorText(COLORREF c);

} // namespace kvtest

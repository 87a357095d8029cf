// Small skin files written by the tests: a 64 x 64 atlas and a description whose frame,
// status bar and sections each test chooses.
#pragma once

#include <fstream>
#include <string>

#include "tests/support/PngFixture.h"

namespace kvtest {

// The miniature frame (24 x 50) every fixture skin shares: borders 4 left and right, 20 at the
// top, 26 at the bottom, where a status bar 22 pixels high spans the window less 4 on each side.
inline std::string FixtureFrame(const char *style = "")
{
    return std::string("[Framework]\nStyle = ") + style +
           "\n"
           "ThickFrame.SizingThickness = 4, 4, 4, 4\n"
           "ThickFrame.SizingCorners = 8, 8, 8, 8\n"
           "TopLeft = 0, 0, 8, 20\nTopMiddle = 8, 0, 8, 20\nTopRight = 16, 0, 8, 20\n"
           "MiddleRight = 20, 20, 4, 4\nBottomRight = 16, 24, 8, 26\nBottomMiddle = 8, 24, 8, 26\n"
           "BottomLeft = 0, 24, 8, 26\nMiddleLeft = 0, 20, 4, 4\n";
}

inline std::string FixtureStatusBar()
{
    return "[Statusbar]\nMargins = 2, 2, 0, 0\n"
           "[Statusbar.Left Image]\nWindow = 4, 26, 4, 22\nNormal = 30, 0, 4, 22\n"
           "[Statusbar.Middle Image]\nWindow = 8, 26, 8, 22\nNormal = 34, 0, 4, 22\n"
           "[Statusbar.Right Image]\nWindow = 16, 26, 4, 22\nNormal = 38, 0, 4, 22\n"
           "[Statusbar.Separator Image]\nNormal = 42, 0, 2, 18\n";
}

// The atlas: opaque grey; the frame's top-left pixel clear; the rectangle (48, 0, 16, 10) is a
// button picture whose left column is clear, (48, 16, 16, 10) one opaque to the corner.
inline bool WriteFixtureAtlas(const std::string &path, uint32_t frameArgb = 0xFF808080)
{
    return WritePng(path, 64, 64, [frameArgb](int x, int y) -> uint32_t {
        if (x == 0 && y == 0)
            return 0;
        if (x >= 48 && y < 10)
            return x == 48 ? 0u : 0xFF2060C0u;
        if (x >= 48 && y >= 16 && y < 26)
            return 0xFFC06020u;
        return y < 50 && x < 24 ? frameArgb : 0xFF808080u;
    });
}

inline bool WriteText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

} // namespace kvtest

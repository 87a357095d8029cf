// Shared pieces of the bar tests: host windows, theme files with the test's own colours and
// screen pixels of a child window.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/WindowShot.h"

namespace kvtest {

// A visible top-level window (class "lqa.BarsHost", default procedure) at (40, 40).
HWND MakeHost(int width, int height, const wchar_t *title = L"Bars");
// Writes `text` as "bars.thm" into `folder` and loads it as the colour scheme.
bool LoadTestTheme(const std::string &folder, const char *text);
// The screen picture of `host` and a reader of pixels in `child`'s client coordinates.
class CChildPixels {
public:
    CChildPixels(HWND host, HWND child);
    bool Ok() const { return !m_shot.Empty(); }
    COLORREF At(int x, int y) const;
    const CPixelImage &Shot() const { return m_shot; }

private:
    CPixelImage m_shot;
    POINT m_origin = {0, 0};
};

} // namespace kvtest

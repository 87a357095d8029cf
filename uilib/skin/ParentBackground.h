// The parent background request: a transparent child asks its parents to paint its area.
#pragma once

#include <windows.h>

namespace lqa {

// Flags of AskParent: bit 0 skips the WM_ERASEBKGND fallback.
const DWORD kNoEraseFallback = 1;
// The parent paints `rect` (in `hwnd`'s client coordinates) into `hdc` ("Lacquera::DrawBkgnd",
// then the grandparent, else the parent's WM_ERASEBKGND); its reply.
LRESULT AskParent(HWND hwnd, HDC hdc, const RECT &rect, DWORD flags);

} // namespace lqa

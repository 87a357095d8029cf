// Window subclassing in the window's own character set.
#pragma once

#include <windows.h>

namespace lqa {

// Installs `proc` and returns the previous procedure.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);
LRESULT CallPrevious(WNDPROC previous, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

} // namespace lqa

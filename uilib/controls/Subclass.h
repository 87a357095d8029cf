// Window subclassing in the window's own character set.
#pragma once

#include <windows.h>

namespace lqa {

// Installs `proc` and returns the previous procedure.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);
LRESULT CallPrevious(WNDPROC previous, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// WM_DESTROY of a subclass that keeps its record in `property`: the window's own procedure
// still handles the message, then `previous` is put back and the property removed. The
// caller frees the record. The previous procedure's result.
LRESULT EndSubclassAtDestroy(HWND hwnd, WPARAM wp, LPARAM lp, WNDPROC previous, const wchar_t *property);

} // namespace lqa

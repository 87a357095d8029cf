/*
 * Registers a window class on the first call and keeps its atom in the caller's variable, which
 * makes later calls return at once.
 */
#include "uilib/skin/WindowClass.h"

namespace lqa {

bool RegisterClassOnce(ATOM &atom, const wchar_t *name, UINT style, WNDPROC proc, int extraBytes, HINSTANCE module)
{
    if (atom)
        return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extraBytes;
    wc.hInstance = module;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    // A failure leaves the atom at 0, so the next call tries again.
    atom = RegisterClassExW(&wc);
    return atom != 0;
}

} // namespace lqa

/*
 * Swaps and calls window procedures through the W or A functions chosen by IsWindowUnicode,
 * because installing a procedure through the other set would change the window's character set and
 * the form of its text messages.
 */
#include "uilib/controls/Subclass.h"

namespace lqa {

WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc)
{
    const LONG_PTR value = reinterpret_cast<LONG_PTR>(proc);
    return reinterpret_cast<WNDPROC>(IsWindowUnicode(hwnd) ? SetWindowLongPtrW(hwnd, GWLP_WNDPROC, value)
                                                           : SetWindowLongPtrA(hwnd, GWLP_WNDPROC, value));
}

LRESULT CallPrevious(WNDPROC previous, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Without a previous procedure the message still gets the platform's default handling.
    if (!previous)
        return IsWindowUnicode(hwnd) ? DefWindowProcW(hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
    return IsWindowUnicode(hwnd) ? CallWindowProcW(previous, hwnd, msg, wp, lp)
                                 : CallWindowProcA(previous, hwnd, msg, wp, lp);
}

LRESULT EndSubclassAtDestroy(HWND hwnd, WPARAM wp, LPARAM lp, WNDPROC previous, const wchar_t *property)
{
    const LRESULT result = CallPrevious(previous, hwnd, WM_DESTROY, wp, lp);
    SetWindowProc(hwnd, previous);
    RemovePropW(hwnd, property);
    return result;
}

} // namespace lqa

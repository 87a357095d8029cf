// The trackbar and tab control class procedures of skinned dialogs: both show the
// dialog's background behind their own drawing.
#include "uilib/controls/GlobalSubclass.h"

#include <commctrl.h>

#include <cstdlib>

namespace lqa {

// Trackbar record (the property "lqaGlobalSubclassData" of the trackbar): erased, and
// already erased when the parent is asked for its colours during the same erase.
LRESULT CALLBACK GsTrackbarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *flags = static_cast<BYTE *>(GetPropW(hwnd, kGsPropName));
    switch (msg) {
    case WM_CREATE:
        if (!flags) {
            flags = static_cast<BYTE *>(std::calloc(2, 1));
            if (flags)
                SetPropW(hwnd, kGsPropName, flags);
        }
        break;
    case WM_ERASEBKGND:
        if (!flags)
            break;
        flags[1] = 0;
        SendMessageW(GetParent(hwnd), WM_CTLCOLORSTATIC, wp, reinterpret_cast<LPARAM>(hwnd));
        flags[1] = flags[0];
        flags[0] = 1;
        return 1;
    case WM_PAINT:
        CallWindowProcW(g_prevTrackbarProc, hwnd, msg, wp, lp);
        if (flags)
            flags[1] = 0;
        return 0;
    case WM_DESTROY:
        if (flags) {
            RemovePropW(hwnd, kGsPropName);
            std::free(flags);
        }
        break;
    }
    return CallWindowProcW(g_prevTrackbarProc, hwnd, msg, wp, lp);
}

LRESULT CALLBACK GsTabProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg != WM_PAINT || !IsSkinnedDialog(GetParent(hwnd)))
        return CallWindowProcW(g_prevTabProc, hwnd, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = wp ? reinterpret_cast<HDC>(wp) : BeginPaint(hwnd, &ps);
    PaintControlBackground(hwnd, dc);
    const int count = int(SendMessageW(hwnd, TCM_GETITEMCOUNT, 0, 0));
    RECT last = {};
    if (count > 0 && SendMessageW(hwnd, TCM_GETITEMRECT, count - 1, reinterpret_cast<LPARAM>(&last))) {
        RECT client;
        GetClientRect(hwnd, &client);
        const int left = last.right + (SendMessageW(hwnd, TCM_GETCURSEL, 0, 0) == count - 1 ? 2 : 0);
        ExcludeClipRect(dc, left, client.top, client.right, last.bottom);
    }
    CallWindowProcW(g_prevTabProc, hwnd, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    if (!wp)
        EndPaint(hwnd, &ps);
    return 0;
}

} // namespace lqa

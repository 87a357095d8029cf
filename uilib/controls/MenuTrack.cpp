// Popup tracking: for the time of the platform's call the owner window is subclassed so that
// its menu measure and draw requests reach the painter of the popup being tracked.
#include "uilib/controls/Menu.h"

#include "uilib/controls/Subclass.h"

namespace {

// One popup at a time in the process.
CMenu *g_currentMenu;
WNDPROC g_ownerProc;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (g_currentMenu && msg == WM_DRAWITEM && reinterpret_cast<DRAWITEMSTRUCT *>(lp)->CtlType == ODT_MENU) {
        g_currentMenu->DrawItem(reinterpret_cast<DRAWITEMSTRUCT *>(lp));
        return 0;
    }
    if (g_currentMenu && msg == WM_MEASUREITEM &&
        reinterpret_cast<MEASUREITEMSTRUCT *>(lp)->CtlType == ODT_MENU) {
        g_currentMenu->MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lp));
        return 0;
    }
    return lqa::CallPrevious(g_ownerProc, hwnd, msg, wp, lp);
}

} // namespace

BOOL CMenu::TrackPopupMenu(HMENU menu, int x, int y, HWND owner, HWND align)
{
    return TrackPopupMenuEx(menu, TPM_RIGHTBUTTON, x, y, owner, align);
}

BOOL CMenu::TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, HWND align)
{
    CMenu *outer = g_currentMenu;
    WNDPROC outerProc = g_ownerProc;
    g_currentMenu = this;
    g_ownerProc = lqa::SetWindowProc(owner, OwnerProc);
    PrepareMenu(menu, owner);
    if (x == -1 && y == -1) {
        RECT rect = {0, 0, 0, 0};
        GetWindowRect(align, &rect);
        x = rect.left;
        y = rect.top;
    }
    const BOOL result = ::TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
    lqa::SetWindowProc(owner, g_ownerProc);
    g_ownerProc = outerProc;
    g_currentMenu = outer;
    return result;
}

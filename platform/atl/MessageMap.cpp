/*
 * Finds the child control that a parent's message concerns and sends the message back to it,
 * raised by OCM_BASE. The child's answer is returned as the parent's own; without a live child,
 * bHandled is cleared so the parent's map goes on.
 */
#include "platform/atl/MessageMap.h"

namespace {

// The child window a parent's message is about, or null when it names none.
HWND ChildOfMessage(HWND hParent, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_COMMAND:
        // Null for menu and accelerator commands, which are therefore not reflected.
        return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
        return reinterpret_cast<LPNMHDR>(lParam)->hwndFrom;
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        // Menus send wParam 0 and put a menu handle in hwndItem, so it must not be taken for a
        // window.
        return wParam != 0 && dis->CtlType != ODT_MENU ? dis->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
        // MEASUREITEMSTRUCT carries no window handle, so the child is looked up by its id.
        return wParam != 0 && mis->CtlType != ODT_MENU ? GetDlgItem(hParent, mis->CtlID) : nullptr;
    }
    case WM_COMPAREITEM:
        return reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)->hwndItem;
    case WM_DELETEITEM:
        return reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->hwndItem;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_HSCROLL:
    case WM_VSCROLL:
        return reinterpret_cast<HWND>(lParam);
    default:
        return nullptr;
    }
}

} // namespace

LRESULT ReflectNotifications(HWND hParent, UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    HWND child = ChildOfMessage(hParent, uMsg, wParam, lParam);
    if (!child || !IsWindow(child)) {
        bHandled = FALSE;
        return 0;
    }
    return SendMessageA(child, OCM_BASE + uMsg, wParam, lParam);
}

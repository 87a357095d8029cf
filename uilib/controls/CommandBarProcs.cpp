// The command bar's window procedures: the rebar's (painting, notification routing, stretching)
// and the parent's (chevron requests and the chevron menu's drawing).
#include "uilib/controls/CommandBar.h"

#include "uilib/controls/Subclass.h"
#include "uilib/skin/PlatformQueries.h"

namespace {

// Handles the messages of two subclassed windows. RebarProc finds its bar in the window's user
// data and calls OnRebarMessage; whatever that leaves unhandled goes to the saved procedure.
// ParentProc finds the ParentRecord in a window property and picks the bar concerned from its
// list. Either window may be destroyed first, so each WM_NCDESTROY branch cuts the links to the
// other side before passing the message on.
const wchar_t kParentProperty[] = L"CmdBar::ParentSubclassing";

} // namespace

LRESULT CALLBACK CCommandBar::RebarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *self = reinterpret_cast<CCommandBar *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    bool handled = false;
    const LRESULT result = self->OnRebarMessage(msg, wp, lp, handled);
    return handled ? result : lqa::CallPrevious(self->m_oldProc, hwnd, msg, wp, lp);
}

LRESULT CCommandBar::OnRebarMessage(UINT msg, WPARAM wp, LPARAM lp, bool &handled)
{
    // Cases that return have consumed the message; cases that break reach the end, where the flag
    // is cleared.
    handled = true;
    switch (msg) {
    case WM_PAINT:
        PaintRebar();
        return 0;
    case WM_ERASEBKGND:
        EraseBackground(reinterpret_cast<HDC>(wp));
        return 1;
    case WM_NOTIFY: {
        auto *header = reinterpret_cast<NMHDR *>(lp);
        // Custom drawing goes to the object whose window sent it. Other notifications go to the
        // window the toolbar's owner names, and to the rebar's previous procedure if there is
        // none.
        if (header->code == UINT(NM_CUSTOMDRAW)) {
            if (m_menuBar && header->hwndFrom == m_menuBar->m_hWnd)
                return m_menuBar->OnCustomDraw(header);
            for (const ToolbarEntry &entry : m_toolbars)
                if (header->hwndFrom == entry.object->m_hWnd)
                    return entry.object->OnCustomDraw(header);
            break;
        }
        CToolBarXP *owner = ListedOwnerOf(header->hwndFrom);
        if (owner && owner->m_hwndNotify)
            return SendMessageW(owner->m_hwndNotify, WM_NOTIFY, wp, lp);
        break;
    }
    case WM_MOUSEMOVE:
        // The rebar holds the capture while a band is dragged, so it is repainted as the mouse
        // moves.
        if (GetCapture() == m_hWnd)
            InvalidateRect(m_hWnd, nullptr, FALSE);
        break;
    case WM_WINDOWPOSCHANGING: {
        const auto *pos = reinterpret_cast<const WINDOWPOS *>(lp);
        // With SWP_NOSIZE the cx field has no meaning and would spoil m_lastWidth, so the flag is
        // tested first.
        if (!(pos->flags & SWP_NOSIZE) && StretchOnResize(pos->cx))
            return 0;
        break;
    }
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
        return SendMessageW(GetParent(m_hWnd), msg, wp, lp);
    case WM_NCDESTROY: {
        // The rebar goes first: leave the parent's list now, while its record still exists.
        HWND hwnd = m_hWnd;
        // Copied before Detach, so the final call does not depend on what is left in the members.
        WNDPROC previous = m_oldProc;
        Detach();
        m_hWnd = nullptr;
        return lqa::CallPrevious(previous, hwnd, msg, wp, lp);
    }
    default:
        if (msg == WM_MENUXP_GETIMAGE)
            return SendMessageW(GetParent(m_hWnd), msg, wp, lp);
        break;
    }
    handled = false;
    return 0;
}

bool CCommandBar::StretchOnResize(int width)
{
    const int difference = width - m_lastWidth;
    m_lastWidth = width;
    // The first button marked TBBL_STRETCH takes the whole difference and ends the search; later
    // ones keep their width.
    for (const ToolbarEntry &entry : m_toolbars) {
        HWND toolbar = entry.object->m_hWnd;
        const int count = IsWindow(toolbar) ? int(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0)) : 0;
        for (int i = 0; i < count; ++i) {
            TBBUTTON button = {};
            SendMessageW(toolbar, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&button));
            TBBUTTONLAYOUT *layout = entry.object->FindLayout(LPARAM(button.dwData));
            if (!layout || !(layout->flags & TBBL_STRETCH))
                continue;
            // The stored width may drop below the minimum, and only the button's width is limited.
            // With width 100 and minimum 80, shrinking by 50 stores 50 and shows 80; growing by 50
            // restores 100.
            layout->width += difference;
            int buttonWidth = layout->width > layout->minWidth ? layout->width : layout->minWidth;
            // A zero or negative width must not reach the WORD cast, where -1 would become 65535.
            if (buttonWidth < 1)
                buttonWidth = 1;
            TBBUTTONINFOW info = {};
            info.cbSize = sizeof info;
            info.dwMask = TBIF_BYINDEX | TBIF_SIZE;
            info.cx = WORD(buttonWidth);
            SendMessageW(toolbar, TB_SETBUTTONINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&info));
            AutoSize(toolbar);
            return true;
        }
    }
    return false;
}

LRESULT CALLBACK CCommandBar::ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *record = static_cast<ParentRecord *>(GetPropW(hwnd, kParentProperty));
    if (!record)
        return DefWindowProcW(hwnd, msg, wp, lp);
    // Copied because WM_NCDESTROY deletes the record before the last call.
    WNDPROC previous = record->oldProc;
    CCommandBar *chevronOwner = nullptr;
    for (CCommandBar *bar : record->bars)
        if (bar->m_chevronMenu)
            chevronOwner = bar;
    switch (msg) {
    case WM_NOTIFY: {
        auto *header = reinterpret_cast<NMHDR *>(lp);
        if (header->code != UINT(RBN_CHEVRONPUSHED))
            break;
        for (CCommandBar *bar : record->bars)
            if (bar->m_hWnd == header->hwndFrom) {
                // The popup runs its own message loop, during which the bar list may change, so
                // the method returns without touching the list again.
                bar->ChevronPopup(reinterpret_cast<const NMREBARCHEVRON *>(lp));
                return 0;
            }
        break;
    }
    case WM_MEASUREITEM:
        // The type check leaves the parent's owner-drawn controls to its previous procedure.
        if (chevronOwner && reinterpret_cast<MEASUREITEMSTRUCT *>(lp)->CtlType == ODT_MENU) {
            chevronOwner->m_chevronMenu->MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lp));
            return 1;
        }
        break;
    case WM_DRAWITEM:
        if (chevronOwner && reinterpret_cast<DRAWITEMSTRUCT *>(lp)->CtlType == ODT_MENU) {
            chevronOwner->m_chevronMenu->DrawItem(reinterpret_cast<DRAWITEMSTRUCT *>(lp));
            return 1;
        }
        break;
    case WM_NCDESTROY:
        // The subclass and the property go before the record is deleted, so no later message can
        // find a freed record. Clearing m_hwndParent tells the surviving bars that their parent is
        // gone.
        lqa::SetWindowProc(hwnd, previous);
        RemovePropW(hwnd, kParentProperty);
        for (CCommandBar *bar : record->bars)
            bar->m_hwndParent = nullptr;
        delete record;
        return lqa::CallPrevious(previous, hwnd, msg, wp, lp);
    default:
        // The picture is returned in the structure; if the bar cannot supply one, the message goes
        // on to the previous procedure.
        if (msg == WM_MENUXP_GETIMAGE && chevronOwner &&
            chevronOwner->AnswerChevronImage(reinterpret_cast<MENUXPIMAGE *>(lp)))
            return 0;
        break;
    }
    return lqa::CallPrevious(previous, hwnd, msg, wp, lp);
}

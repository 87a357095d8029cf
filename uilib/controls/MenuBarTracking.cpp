// The menu bar's tracking: opening an item's popup under a message filter, the keyboard loop
// entered by Alt or F10, the mouse press on a plain item, and accelerator lookup.
//
// Every loop here ends on WM_QUIT and posts it again with the exit code it carried, so the
// program's own loop still sees the code the program chose.
#include "uilib/controls/MenuBarXP.h"

namespace {

// Process-wide single slots: popups are not nested across menu bars.
CMenuBarXP *g_filterBar;
// Set only while OpenItem is inside TrackPopupMenuEx. FilterProc gets no instance argument, so it
// finds its bar through the slot above.
HHOOK g_filterHook;
// Spans a whole KeyboardLoop, and so stays installed between one popup and the next.
HHOOK g_activateHook;

bool IsMouseClick(UINT msg)
{
    switch (msg) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

// A mouse message's position in `bar`'s client coordinates (posted messages carry their own).
POINT MousePoint(const MSG &msg, HWND bar)
{
    // The casts to short keep the sign: a low word of 0xFFF6 is -10, left of the window, and not
    // 65526.
    POINT point = {short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))};
    if (msg.hwnd) {
        MapWindowPoints(msg.hwnd, bar, &point, 1);
        return point;
    }
    // A message without a window has no client coordinates to map, so the screen position stored
    // with it is used.
    point = msg.pt;
    ScreenToClient(bar, &point);
    return point;
}

} // namespace

bool CMenuBarXP::IsItemEnabled(int item) const
{
    // For an item with a submenu GetMenuState puts the item count in the high byte; the two flags
    // sit in the low byte, so the mask works for both kinds of item.
    return item >= 0 && item < m_count &&
           !(GetMenuState(m_hMenu, UINT(item), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
}

bool CMenuBarXP::HasSubMenu(int item) const
{
    return item >= 0 && item < m_count && GetSubMenu(m_hMenu, item) != nullptr;
}

int CMenuBarXP::NextEnabled(int from, bool forward) const
{
    // Also keeps the modulo below from dividing by zero.
    if (m_count <= 0)
        return -1;
    int item = from;
    for (int step = 0; step < m_count; ++step) {
        // With four items, forward from 3 gives 0 and backward from 0 gives 3. A start of -1 gives
        // 0 going forward and 3 going backward.
        item = forward ? (item + 1) % m_count : (item <= 0 ? m_count - 1 : item - 1);
        // Coming back to the start counts as not found, so a bar whose one enabled item is `from`
        // yields -1. A start of -1 is never met again, and the step limit ends that search.
        if (item == from)
            return -1;
        if (IsItemEnabled(item))
            return item;
    }
    return -1;
}

int CMenuBarXP::HitItem(POINT client) const
{
    // The result is negative when the point is on no button, so callers check the range before
    // using it as a menu position.
    return int(SendMessageW(m_hWnd, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&client)));
}

void CMenuBarXP::SetHot(int item)
{
    SendMessageW(m_hWnd, TB_SETHOTITEM, WPARAM(item), 0);
}

void CMenuBarXP::PressItem(int item, bool press)
{
    // The message takes a command id, and Create gives each button its menu position as id, so a
    // position can be passed as it is.
    SendMessageW(m_hWnd, TB_PRESSBUTTON, WPARAM(item), MAKELONG(press ? 1 : 0, 0));
}

// A plain item posts its own command id; its position would reach a dialog as IDOK/IDCANCEL.
void CMenuBarXP::PostCommand(int item)
{
    const UINT id = GetMenuItemID(m_hMenu, item);
    if (id != UINT(-1))
        PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// Blocks until the popup closes, then decides whether the bar's mode goes on: m_done stays unset
// after Escape or when another open request is queued, and is set otherwise.
void CMenuBarXP::OpenItem(bool byEnter, bool wrap)
{
    if (wrap) {
        if (m_current < 0)
            m_current = m_count - 1;
        else if (m_current >= m_count)
            m_current = 0;
    }
    HMENU popup = m_current >= 0 ? GetSubMenu(m_hMenu, m_current) : nullptr;
    if (!popup) {
        // Enter or an accelerator runs a plain item and ends the mode; Up or Down on one leaves
        // the loop running.
        if (byEnter && m_current >= 0) {
            PostCommand(m_current);
            m_done = true;
        }
        return;
    }
    // FilterMessage may change m_current while the popup is up, so the button to release
    // afterwards is remembered here.
    const int item = m_current;
    PressItem(item, true);
    RECT rect = {0, 0, 0, 0}, desktop;
    SendMessageW(m_hWnd, TB_GETITEMRECT, WPARAM(item), reinterpret_cast<LPARAM>(&rect));
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT *>(&rect), 2);
    GetWindowRect(GetDesktopWindow(), &desktop);
    IntersectRect(&rect, &rect, &desktop);
    g_filterBar = this;
    g_filterHook = SetWindowsHookExW(WH_MSGFILTER, FilterProc, nullptr, GetCurrentThreadId());
    m_menu.PrepareMenu(popup, m_hWnd);
    // Cleared before tracking, so that afterwards it tells only of an Escape pressed in this
    // popup.
    m_stay = false;
    // The button's rectangle is the area the popup must not cover; with TPM_VERTICAL, a popup that
    // does not fit below moves above the button.
    TPMPARAMS params = {sizeof params, rect};
    const bool rtl = (GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    ::TrackPopupMenuEx(popup, TPM_VERTICAL | TPM_RIGHTBUTTON, rtl ? rect.right : rect.left, rect.bottom, m_hWnd,
                       &params);
    PressItem(item, false);
    if (g_filterHook)
        UnhookWindowsHookEx(g_filterHook);
    g_filterHook = nullptr;
    g_filterBar = nullptr;
    MSG queued;
    // The request is only looked at, not removed: KeyboardLoop dispatches it later and BarProc
    // then opens the new current item.
    if (m_stay || PeekMessageW(&queued, m_hWnd, kOpenItem, kOpenItem, PM_NOREMOVE))
        return;
    m_done = true;
}

LRESULT CALLBACK CMenuBarXP::FilterProc(int code, WPARAM wp, LPARAM lp)
{
    // The hook also reports dialog and scroll bar messages, so the code is checked first.
    // Returning 1 keeps a handled message from the menu's own loop.
    if (code == MSGF_MENU && g_filterBar && g_filterBar->FilterMessage(reinterpret_cast<MSG *>(lp)))
        return 1;
    return CallNextHookEx(g_filterHook, code, wp, lp);
}

bool CMenuBarXP::FilterMessage(MSG *msg)
{
    switch (msg->message) {
    case WM_KEYDOWN:
        if (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT) {
            PressItem(m_current, false);
            const int next = NextEnabled(m_current, msg->wParam == VK_RIGHT);
            // With no other enabled item m_current stays, and the same popup opens again.
            if (next >= 0)
                m_current = next;
            // The order of the two posts matters: the cancel closes this popup first, and the open
            // request is still queued when OpenItem looks for it.
            PostMessageW(m_hWnd, WM_CANCELMODE, 0, 0);
            PostMessageW(m_hWnd, kOpenItem, 0, 0);
            return true;
        }
        if (msg->wParam == VK_ESCAPE) {
            PostMessageW(m_hWnd, WM_CANCELMODE, 0, 0);
            // Tells OpenItem not to end the mode; KeyboardLoop then lights the current button
            // again.
            m_stay = true;
            return true;
        }
        return false;
    case WM_MENUSELECT:
        SendMessageW(GetParent(m_hWnd), msg->message, msg->wParam, msg->lParam);
        return true;
    case WM_MOUSEMOVE: {
        // Windows also sends mouse moves when the pointer has not moved, for example when a popup
        // appears under it. Without this check a resting pointer could undo a switch made with the
        // arrow keys.
        if (msg->pt.x == m_lastMouse.x && msg->pt.y == m_lastMouse.y)
            return false;
        m_lastMouse = msg->pt;
        POINT client = msg->pt;
        ScreenToClient(m_hWnd, &client);
        const int item = HitItem(client);
        if (item < 0 || item >= m_count || item == m_current)
            return false;
        if (m_current >= 0) {
            PressItem(m_current, false);
            PostMessageW(m_hWnd, WM_CANCELMODE, 0, 0);
        }
        if (IsItemEnabled(item)) {
            m_current = item;
            PostMessageW(m_hWnd, kOpenItem, 0, 0);
            return true;
        }
        // Over a disabled item the popup closes and no open request follows, so OpenItem ends the
        // mode.
        m_current = -1;
        return false;
    }
    case WM_LBUTTONDOWN: {
        POINT client = msg->pt;
        ScreenToClient(m_hWnd, &client);
        // A press on the button of the open popup closes it, and the press is taken so that the
        // menu loop does not act on it too.
        if (m_current >= 0 && HitItem(client) == m_current) {
            PostMessageW(m_hWnd, WM_CANCELMODE, 0, 0);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

LRESULT CALLBACK CMenuBarXP::ActivateHookProc(int code, WPARAM wp, LPARAM lp)
{
    const auto *ret = reinterpret_cast<const CWPRETSTRUCT *>(lp);
    // WM_ACTIVATEAPP is sent, not posted, so GetMessageW never returns it. The hook turns it into
    // a posted WM_CANCELMODE that KeyboardLoop can see.
    if (code == HC_ACTION && ret->message == WM_ACTIVATEAPP)
        PostThreadMessageW(GetCurrentThreadId(), WM_CANCELMODE, 0, 0);
    return CallNextHookEx(g_activateHook, code, wp, lp);
}

int CMenuBarXP::KeyboardLoop(bool keyboard, int start)
{
    // Tested before any state changes, so a return of 0 leaves nothing to undo.
    if (start >= 0 && !HasSubMenu(start))
        return 0;
    g_activateHook = SetWindowsHookExW(WH_CALLWNDPROCRET, ActivateHookProc, nullptr, GetCurrentThreadId());
    m_menu.SetShowAccelerators(keyboard || CMenu::KeyboardCues());
    InvalidateRect(m_hWnd, nullptr, TRUE);
    // Sent before the first item is chosen, so items the parent enables or disables in reply are
    // judged by their new state.
    SendMessageW(GetParent(m_hWnd), WM_INITMENU, reinterpret_cast<WPARAM>(m_hMenu), 0);
    if (start < 0) {
        SetHot(IsItemEnabled(0) ? 0 : NextEnabled(0, true));
    } else {
        SetHot(start);
        // The posted key takes the same path as a real Down key: the loop reads `start` back as
        // the hot item and opens it.
        PostMessageW(m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    }
    m_done = false;
    m_stay = false;
    MSG msg;
    while (!m_done) {
        if (m_stay) {
            m_stay = false;
            SetHot(m_current);
        }
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // An error gives -1 and ends the loop as well, but carries no exit code to post again.
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(int(msg.wParam));
            break;
        }
        const UINT m = msg.message;
        // Read before the branches, since several of them clear the hot item before they use it.
        const int hot = int(SendMessageW(m_hWnd, TB_GETHOTITEM, 0, 0));
        if (IsMouseClick(m)) {
            SetHot(-1);
            DispatchMessageW(&msg);
            // Set after the dispatch, because a press on the bar can run OnLButtonDown and another
            // KeyboardLoop, which clears the flag.
            m_done = true;
        } else if (m == WM_KEYDOWN) {
            const WPARAM key = msg.wParam;
            if (key == VK_RETURN || key == VK_UP || key == VK_DOWN) {
                SetHot(-1);
                m_current = hot;
                OpenItem(key == VK_RETURN, false);
            } else if (key == VK_MENU || key == VK_F10 || key == VK_ESCAPE) {
                SetHot(-1);
                m_done = true;
            } else if (key == VK_LEFT || key == VK_RIGHT) {
                SetHot(NextEnabled(hot, key == VK_RIGHT));
            } else {
                UINT id = 0;
                // Keys are not translated to characters here, but the virtual key of a letter
                // equals its capital: the F key gives 0x46, 'F'.
                if (SendMessageW(m_hWnd, TB_MAPACCELERATOR, key, reinterpret_cast<LPARAM>(&id))) {
                    m_current = int(id);
                    SetHot(-1);
                    OpenItem(true, false);
                } else {
                    MessageBeep(UINT(-1));
                }
            }
        } else if (m == WM_SYSKEYDOWN) {
            // Other system keys are dropped while the loop runs, as this branch dispatches
            // nothing.
            if (msg.wParam == VK_MENU) {
                SetHot(-1);
                m_done = true;
            }
        } else if (m == WM_CANCELMODE) {
            SetHot(-1);
            m_done = true;
        } else if (m == WM_MOUSEMOVE) {
            const int item = HitItem(MousePoint(msg, m_hWnd));
            // Off the buttons the highlight stays where it was; over a disabled one it is cleared.
            if (item >= 0 && item < m_count && item != hot)
                SetHot(IsItemEnabled(item) ? item : -1);
        } else {
            // kOpenItem takes this way to BarProc, so a popup that was switched to opens from
            // inside this loop.
            DispatchMessageW(&msg);
        }
    }
    m_menu.SetShowAccelerators(CMenu::KeyboardCues());
    InvalidateRect(m_hWnd, nullptr, TRUE);
    if (g_activateHook)
        UnhookWindowsHookEx(g_activateHook);
    g_activateHook = nullptr;
    return 1;
}

void CMenuBarXP::OnLButtonDown(int x, int y)
{
    const POINT client = {x, y};
    const int item = HitItem(client);
    if (item < 0 || item >= m_count)
        return;
    if (!IsItemEnabled(item)) {
        MessageBeep(UINT(-1));
        return;
    }
    if (HasSubMenu(item))
        KeyboardLoop(false, item);
    else
        TrackPlainItem(item);
}

void CMenuBarXP::TrackPlainItem(int item)
{
    // With the capture, a release outside the bar still arrives here and ends the loop.
    SetCapture(m_hWnd);
    PressItem(item, true);
    SetHot(-1);
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.message == WM_CANCELMODE)
            break;
        if (msg.message == WM_LBUTTONUP) {
            // The command goes out only if the button is released over the item it was pressed on,
            // so dragging away cancels it.
            if (HitItem(MousePoint(msg, m_hWnd)) == item)
                PostCommand(item);
            break;
        }
        if (msg.message == WM_MOUSEMOVE) {
            const bool over = HitItem(MousePoint(msg, m_hWnd)) == item;
            PressItem(item, over);
            // While the pointer is off the item, the button is shown hot instead of pressed.
            SetHot(over ? -1 : item);
            continue;
        }
        DispatchMessageW(&msg);
    }
    ReleaseCapture();
    PressItem(item, false);
}

LRESULT CMenuBarXP::MapAccelerator(UINT ch)
{
    UINT id = 0;
    if (!SendMessageW(m_hWnd, TB_MAPACCELERATOR, ch, reinterpret_cast<LPARAM>(&id)))
        return 0;
    // Stored before posting, because kOpenItem carries no item and BarProc opens whatever is
    // current.
    m_current = int(id);
    // Ends a menu mode that may be running before the new item opens.
    PostMessageW(m_hWnd, WM_CANCELMODE, 0, 0);
    PostMessageW(m_hWnd, kOpenItem, 0, 0);
    return -1;
}

// The menu bar's toolbar: construction from a menu, its window procedure and button painting.
#include "uilib/controls/MenuBarXP.h"

#include "uilib/controls/Subclass.h"
#include "uilib/skin/PlatformQueries.h"

namespace {

// Indexes into g_Colors.rgb for the button text, picked by DrawButton from the item's state.
enum { kTbText = 39, kTbSelectedText = 40, kTbHotText = 41, kTbDisabledText = 42 };

} // namespace

CMenuBarXP::CMenuBarXP() = default;

CMenuBarXP::~CMenuBarXP()
{
    // Detaches the window first, so that BarProc cannot be called with a pointer to a destroyed
    // object.
    Destroy();
}

// Undoes the subclassing in reverse order: the custom-draw procedure over ours, then ours.
void CMenuBarXP::Destroy()
{
    if (!IsWindow(m_hWnd))
        return;
    if (m_pfnOldTbProc) {
        lqa::SetWindowProc(m_hWnd, m_pfnOldTbProc);
        RemovePropW(m_hWnd, L"CToolBarXP");
        m_pfnOldTbProc = nullptr;
    }
    if (m_barProc) {
        lqa::SetWindowProc(m_hWnd, m_barProc);
        // Cleared only after the procedure is restored; the other way round, BarProc would find no
        // object and pass messages to DefWindowProcW instead of the toolbar.
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
        m_barProc = nullptr;
    }
}

bool CMenuBarXP::Create(HMENU menu, HWND parent)
{
    if (IsWindow(m_hWnd)) {
        Destroy();
        DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
    const RECT zero = {0, 0, 0, 0};
    if (!CToolbarWindow32::Create(WS_CHILD | WS_VISIBLE | TBSTYLE_LIST | TBSTYLE_FLAT | CCS_NODIVIDER | CCS_NORESIZE,
                                  zero, parent, 0))
        return false;
    // Stored before subclassing, so BarProc finds its object from the first message it gets.
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_barProc = lqa::SetWindowProc(m_hWnd, BarProc);
    // The toolbar already exists at this point and stays; a later call to Create destroys it.
    if (!menu)
        return false;
    m_hMenu = menu;
    // A failed count is -1: the loop below adds no buttons, and the range checks in the tracking
    // code then reject every item.
    m_count = GetMenuItemCount(menu);
    m_current = -1;
    for (int i = 0; i < m_count; ++i) {
        wchar_t text[129] = L"";
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING | MIIM_STATE;
        info.dwTypeData = text;
        info.cch = 128;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        // TB_ADDSTRING takes a double-terminated list.
        wchar_t list[130] = L"";
        lstrcpynW(list, text, 129);
        // For "File" the copy ends with a null at index 4 and this adds one at 5. The longest copy
        // is 128 characters, so the last index used is 129.
        list[lstrlenW(list) + 1] = L'\0';
        const LRESULT string = SendMessageW(m_hWnd, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(list));
        TBBUTTON button = {};
        button.iBitmap = I_IMAGENONE;
        // The id is the menu position, which lets the tracking code use one number for the button,
        // the menu item and the toolbar's messages.
        button.idCommand = i;
        button.fsState = (info.fState & (MFS_GRAYED | MFS_DISABLED)) ? 0 : TBSTATE_ENABLED;
        button.fsStyle = BTNS_AUTOSIZE;
        button.iString = INT_PTR(string);
        if (!SendMessageW(m_hWnd, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button)))
            return false;
    }
    const SIZE ideal = GetToolbarIdealSize(m_hWnd);
    SetWindowPos(m_hWnd, nullptr, 0, 0, ideal.cx, ideal.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void CMenuBarXP::DrawButton(NMTBCUSTOMDRAW *draw)
{
    HDC hdc = draw->nmcd.hdc;
    RECT r = draw->nmcd.rc;
    const UINT state = draw->nmcd.uItemState;
    wchar_t text[129] = L"";
    const LRESULT length = SendMessageW(m_hWnd, TB_GETBUTTONTEXTW, draw->nmcd.dwItemSpec, 0);
    // The message takes no buffer size, so the length is asked for first. Text over 128 characters
    // is left empty rather than overrunning the buffer.
    if (length > 0 && length < 129)
        SendMessageW(m_hWnd, TB_GETBUTTONTEXTW, draw->nmcd.dwItemSpec, reinterpret_cast<LPARAM>(text));
    const int mode = SetBkMode(hdc, TRANSPARENT);
    HGDIOBJ font = SelectObject(hdc, m_menu.GetMenuFont());
    // The order sets the priority: disabled wins over hot, and hot over selected, so a button both
    // hot and selected uses entry 41.
    const int colour = (state & CDIS_DISABLED) ? kTbDisabledText
                       : (state & CDIS_HOT)    ? kTbHotText
                       : (state & CDIS_SELECTED) ? kTbSelectedText
                                                 : kTbText;
    const COLORREF old = SetTextColor(hdc, g_Colors.rgb[colour]);
    // An item named "&File" shows its F underlined only while accelerators are on; DT_HIDEPREFIX
    // drops the line but still removes the ampersand.
    DrawTextW(hdc, text, -1, &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | (m_menu.ShowAccelerators() ? 0 : DT_HIDEPREFIX));
    // The device context belongs to the caller, so its colour, font and background mode are put
    // back.
    SetTextColor(hdc, old);
    SelectObject(hdc, font);
    SetBkMode(hdc, mode);
}

LRESULT CALLBACK CMenuBarXP::BarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *self = reinterpret_cast<CMenuBarXP *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    // The bar owns the popups it tracks, so their owner-draw requests arrive here and go to the
    // embedded painter.
    case WM_DRAWITEM:
        self->m_menu.DrawItem(reinterpret_cast<DRAWITEMSTRUCT *>(lp));
        return 0;
    case WM_MEASUREITEM:
        self->m_menu.MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lp));
        return 0;
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:  // the popups' owner is the bar: the window's status texts follow them
        SendMessageW(GetParent(hwnd), msg, wp, lp);
        return 0;
    case WM_LBUTTONDOWN:
        // The press is kept from the toolbar, whose own button tracking would compete with the
        // loops started here; the release below is swallowed to match.
        self->OnLButtonDown(short(LOWORD(lp)), short(HIWORD(lp)));
        return 0;
    case WM_LBUTTONUP:
        return 0;
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
        SendMessageW(GetParent(hwnd), msg, wp, 0);
        return 0;
    case kOpenItem:
        // Wrapping is asked for because the current item may be -1 by the time the posted message
        // arrives; it then becomes the last item.
        self->OpenItem(false, true);
        return 0;
    default:
        // The parent's answer is returned to the sender, unlike the forwarded notices above, which
        // return 0.
        if (msg == WM_MENUXP_GETIMAGE)
            return SendMessageW(GetParent(hwnd), msg, wp, lp);
        return lqa::CallPrevious(self->m_barProc, hwnd, msg, wp, lp);
    }
}

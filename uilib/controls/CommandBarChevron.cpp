// The chevron popup: the buttons a narrowed band hides, as a menu painted by the XP menu
// painter and owned by the rebar's parent, which receives the chosen command.
#include "uilib/controls/CommandBar.h"

#include <new>
#include <vector>

namespace {

// Turns the buttons that no longer fit in a band into a popup menu and tracks it. ParentProc calls
// ChevronPopup, which finds the first cut-off button, makes menu items from there to the last
// button and shows them with the parent as owner. While the menu is up, m_chevronMenu lets
// ParentProc pass on measuring and drawing, and m_chevronToolbar lets AnswerChevronImage find an
// item's picture by command id. Both are reset before ChevronPopup returns.
const int kTextChars = 255;

// The tooltip text of a button without text, asked of the window holding the bar.
void TooltipText(HWND rebarParent, HWND toolbar, UINT id, wchar_t *text, int size)
{
    // The request is built as if the toolbar's tooltip control had sent it. The structure starts
    // zeroed, so a parent that does not answer leaves an empty text.
    NMTTDISPINFOA info = {};
    info.hdr.hwndFrom = reinterpret_cast<HWND>(SendMessageW(toolbar, TB_GETTOOLTIPS, 0, 0));
    info.hdr.idFrom = id;
    info.hdr.code = TTN_GETDISPINFOA;
    SendMessageW(rebarParent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
    // An answer may be a string resource id instead of a pointer, recognised by a zero high word:
    // 101 is loaded from hinst. Null is tested first because its high word is zero too.
    if (info.lpszText && !HIWORD(reinterpret_cast<UINT_PTR>(info.lpszText))) {
        LoadStringW(info.hinst, UINT(reinterpret_cast<UINT_PTR>(info.lpszText)), text, size);
        return;
    }
    const char *narrow = info.lpszText ? info.lpszText : info.szText;
    if (!MultiByteToWideChar(CP_ACP, 0, narrow, -1, text, size))
        text[0] = L'\0';
}

} // namespace

bool CCommandBar::AnswerChevronImage(MENUXPIMAGE *image) const
{
    // Without an open chevron popup the answer is false, and ParentProc hands the message on to
    // the previous procedure.
    if (!m_chevronToolbar || !image)
        return false;
    HWND toolbar = m_chevronToolbar->m_hWnd;
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_IMAGE;
    // TBIF_BYINDEX is absent, so image->id is taken as a command id; a negative result means the
    // toolbar has no such button.
    if (SendMessageW(toolbar, TB_GETBUTTONINFOW, image->id, reinterpret_cast<LPARAM>(&info)) < 0)
        return false;
    image->kind = MENUXPIMAGE_IMAGELIST;
    image->handle = reinterpret_cast<HANDLE>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
    image->index = info.iImage;
    return true;
}

void CCommandBar::ChevronPopup(const NMREBARCHEVRON *chevron)
{
    auto *object = reinterpret_cast<CToolBarXP *>(chevron->lParam);
    if (!IsListed(object) || !IsWindow(object->m_hWnd))
        return;
    HWND toolbar = object->m_hWnd;
    HWND parent = GetParent(m_hWnd);
    m_chevronToolbar = object;
    RECT client;
    GetClientRect(toolbar, &client);
    const int count = int(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    // Starting at `count` means nothing is cut off. With a client width of 200 and buttons ending
    // at 90, 180 and 210, `first` becomes 2; a partly visible button counts as cut off.
    int first = count;
    for (int i = 0; i < count; ++i) {
        RECT r;
        if (SendMessageW(toolbar, TB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r)) && r.right > client.right) {
            first = i;
            break;
        }
    }
    HMENU popup = CreatePopupMenu();
    // Menus lent by TBN_DROPDOWN answers: detached before the popup is destroyed.
    std::vector<HMENU> borrowed;
    for (int i = first; popup && i < count; ++i) {
        wchar_t text[kTextChars + 1] = L"";
        TBBUTTONINFOW info = {};
        info.cbSize = sizeof info;
        info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_STATE | TBIF_STYLE | TBIF_TEXT | TBIF_LPARAM;
        info.pszText = text;
        info.cchText = kTextChars;
        if (SendMessageW(toolbar, TB_GETBUTTONINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&info)) < 0 ||
            (info.fsState & TBSTATE_HIDDEN))
            continue;
        const TBBUTTONLAYOUT *layout = object->FindLayout(LPARAM(info.lParam));
        const bool separator = (info.fsStyle & BTNS_SEP) || (layout && (layout->flags & TBBL_SEPARATOR));
        if (layout && !separator)
            continue;
        if (separator) {
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        if (!text[0])
            TooltipText(parent, toolbar, UINT(info.idCommand), text, kTextChars + 1);
        // The parent gets the same TBN_DROPDOWN that a click would send, but its answer is read as
        // a menu handle. The usual answers are small codes, which IsMenu filters out; such a
        // button then gets no item.
        if (info.fsStyle & BTNS_WHOLEDROPDOWN) {
            NMTOOLBARA drop = {};
            drop.hdr.hwndFrom = toolbar;
            drop.hdr.idFrom = UINT_PTR(GetDlgCtrlID(toolbar));
            drop.hdr.code = TBN_DROPDOWN;
            drop.iItem = info.idCommand;
            SetRect(&drop.rcButton, -1, -1, -1, -1);
            HMENU lent = reinterpret_cast<HMENU>(
                SendMessageW(parent, WM_NOTIFY, drop.hdr.idFrom, reinterpret_cast<LPARAM>(&drop)));
            if (lent && IsMenu(lent) && AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(lent), text)) {
                borrowed.push_back(lent);
                // MF_POPUP stores the submenu handle where the id would go. Setting the command id
                // on the item just appended lets AnswerChevronImage find its picture.
                MENUITEMINFOW id = {};
                id.cbSize = sizeof id;
                id.fMask = MIIM_ID;
                id.wID = UINT(info.idCommand);
                SetMenuItemInfoW(popup, UINT(GetMenuItemCount(popup) - 1), TRUE, &id);
            }
            continue;
        }
        UINT flags = MF_STRING;
        if (!(info.fsState & TBSTATE_ENABLED))
            flags |= MF_GRAYED;
        if (info.fsState & TBSTATE_CHECKED)
            flags |= MF_CHECKED;
        AppendMenuW(popup, flags, UINT_PTR(info.idCommand), text);
    }
    if (popup) {
        RECT exclude = chevron->rc;
        // The notification gives the chevron's rectangle in rebar coordinates, while menu tracking
        // needs screen coordinates.
        MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT *>(&exclude), 2);
        // Must be set before tracking starts, because ParentProc needs it once the menu is
        // measured. If the allocation fails, no menu is shown but the cleanup below still runs.
        m_chevronMenu = new (std::nothrow) CMenu;
        if (m_chevronMenu) {
            m_chevronMenu->PrepareMenu(popup, m_hWnd);
            TPMPARAMS params = {sizeof params, exclude};
            ::TrackPopupMenuEx(popup, TPM_VERTICAL, exclude.left, exclude.bottom, parent, &params);
        }
        MSG pending;
        // Mouse messages left in the queue when the menu closes are dropped, so that they do not
        // act on the windows beneath.
        while (PeekMessageW(&pending, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
        delete m_chevronMenu;
        m_chevronMenu = nullptr;
        // DestroyMenu also destroys submenus, and these belong to whoever answered the
        // notification. The search runs backwards because a removal shifts the positions after it.
        for (HMENU lent : borrowed)
            for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i)
                if (GetSubMenu(popup, i) == lent)
                    RemoveMenu(popup, UINT(i), MF_BYPOSITION);
        DestroyMenu(popup);
    }
    m_chevronToolbar = nullptr;
}

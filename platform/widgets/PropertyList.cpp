/*
 * Shows property items as rows of an owner-drawn list box and lets the user fold categories,
 * toggle checks and edit values in place. The items are owned by m_items and their categories,
 * while the list box holds bare pointers to them, which Rebuild renews whenever the set of visible
 * rows changes. BeginEdit lays one edit window over the value column; EndEdit parses its text,
 * stores the value and tells the parent through Notify. Items may be added before Attach, whose
 * own Rebuild then lists them.
 */
#include "platform/widgets/PropertyList.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kIndent = 14;        // room for the fold box of a category
constexpr UINT_PTR kEditorSubclassId = 0x4B59;
constexpr int kEditorId = 0x3F02;

// The editor claims every key, so Esc and Enter end the edit here instead of reaching the
// dialog as IDCANCEL or IDOK.
LRESULT CALLBACK EditorProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DefSubclassProc(hWnd, msg, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            // The WPARAM is the commit flag: 1 for Enter, 0 for Esc.
            PostMessageA(GetParent(hWnd), CPropertyListCtrl::kEndEditMessage, wParam == VK_RETURN,
                         reinterpret_cast<LPARAM>(hWnd));
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            return 0;  // no beep from the edit
        break;
    // Leaving the editor commits like Enter. The message still goes on to the edit control, which
    // needs it to hide its caret.
    case WM_KILLFOCUS:
        PostMessageA(GetParent(hWnd), CPropertyListCtrl::kEndEditMessage, TRUE, reinterpret_cast<LPARAM>(hWnd));
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(hWnd, EditorProc, kEditorSubclassId);
        break;
    }
    return DefSubclassProc(hWnd, msg, wParam, lParam);
}

// WM_GETFONT returns null for a window that was given no font. Measuring, drawing and the editor
// all take the font from here, so they agree on its size.
HFONT FontOf(HWND hWnd)
{
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(hWnd, WM_GETFONT, 0, 0));
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

} // namespace

// The bold font is derived from the list box font as it is now, so a font set later does not reach
// the category names. OnDestroy frees it.
bool CPropertyListCtrl::Attach(HWND listBox)
{
    if (!Subclass(listBox))
        return false;
    LOGFONTA lf = {};
    GetObjectA(FontOf(listBox), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    m_boldFont = CreateFontIndirectA(&lf);
    Rebuild();
    return true;
}

CCategoryProperty* CPropertyListCtrl::AddCategory(const char* name, intptr_t data)
{
    auto category = std::make_unique<CCategoryProperty>(name, data);
    CCategoryProperty* result = category.get();
    m_items.push_back(std::move(category));
    Rebuild();
    return result;
}

// Returns null for a null item, with or without a category. An item put into a folded category is
// stored but gets no row until the category is expanded.
CPropertyItem* CPropertyListCtrl::AddItem(CCategoryProperty* category, std::unique_ptr<CPropertyItem> item)
{
    CPropertyItem* result = nullptr;
    if (category) {
        result = category->Add(std::move(item));
    } else if (item) {
        result = item.get();
        m_items.push_back(std::move(item));
    }
    Rebuild();
    return result;
}

void CPropertyListCtrl::DeleteAllItems()
{
    // Drops the editor first, since it refers to an item about to be freed.
    EndEdit(false);
    m_notifiedSelection = nullptr;
    // The list box still holds pointers to the freed items until Rebuild empties it, so nothing
    // that follows them may come in between.
    m_items.clear();
    Rebuild();
}

// Walks the owned items and not the list box, so items in folded categories are found too. With
// duplicate data the first in display order wins, a category before its children.
CPropertyItem* CPropertyListCtrl::FindByData(intptr_t data) const
{
    for (const auto& item : m_items) {
        if (item->GetItemData() == data)
            return item.get();
        if (item->GetKind() == PropKind::Category)
            for (const auto& child : static_cast<CCategoryProperty*>(item.get())->GetItems())
                if (child->GetItemData() == data)
                    return child.get();
    }
    return nullptr;
}

bool CPropertyListCtrl::SetItemValue(CPropertyItem* item, const CPropValue& value)
{
    if (!item)
        return false;
    // An open edit on this item is discarded, or its old text could later be committed over the
    // new value. The parent gets no PIN_ITEMCHANGED for a value set here.
    if (item == m_editItem)
        EndEdit(false);
    item->SetValue(value);
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, FALSE);
    return true;
}

bool CPropertyListCtrl::EnableItem(CPropertyItem* item, bool enable)
{
    if (!item)
        return false;
    if (!enable && item == m_editItem)
        EndEdit(false);
    item->SetEnabled(enable);
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, FALSE);
    return true;
}

bool CPropertyListCtrl::Expand(CCategoryProperty* category, bool expand)
{
    if (!category)
        return false;
    // Already in the wanted state: this counts as success, but nothing is rebuilt or notified.
    if (category->IsExpanded() == expand)
        return true;
    // Folding removes the row under the editor, so an edit inside this category is abandoned
    // without storing its text.
    if (m_editItem && m_editItem->GetCategory() == category)
        EndEdit(false);
    category->SetExpanded(expand);
    Rebuild();
    Notify(PIN_EXPANDED, category);
    return true;
}

// The selection is kept by item, not by row, because rows shift. If category A with three children
// sits at row 0 and the selected category B at row 4, folding A moves B to row 1. A selected item
// that is folded away leaves no selection.
void CPropertyListCtrl::Rebuild()
{
    if (!m_hWnd)
        return;
    CPropertyItem* selected = GetSelectedItem();
    const int top = static_cast<int>(SendMessageA(m_hWnd, LB_GETTOPINDEX, 0, 0));
    SendMessageA(m_hWnd, WM_SETREDRAW, FALSE, 0);
    SendMessageA(m_hWnd, LB_RESETCONTENT, 0, 0);
    auto add = [this](CPropertyItem* item) {
        // In an owner-drawn list box without LBS_HASSTRINGS the "string" is stored as the item
        // data, which is how ItemAt gets the pointer back.
        SendMessageA(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    };
    for (const auto& item : m_items) {
        add(item.get());
        if (item->GetKind() != PropKind::Category)
            continue;
        auto* category = static_cast<CCategoryProperty*>(item.get());
        if (category->IsExpanded())
            for (const auto& child : category->GetItems())
                add(child.get());
    }
    const int row = RowOf(selected);
    if (row >= 0)
        SendMessageA(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // Comes after LB_SETCURSEL, which may scroll the selected row into view and so undo the
    // restored position.
    SendMessageA(m_hWnd, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, top)), 0);
    SendMessageA(m_hWnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Gives -1 for null, before there is a window, and for an item whose category is folded. The
// pointer is only compared, not followed.
int CPropertyListCtrl::RowOf(const CPropertyItem* item) const
{
    if (!m_hWnd || !item)
        return -1;
    const int count = static_cast<int>(SendMessageA(m_hWnd, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (ItemAt(i) == item)
            return i;
    return -1;
}

// Null for a row outside the list. LB_GETCURSEL reports "no selection" as -1, so GetSelectedItem
// can pass its result straight in.
CPropertyItem* CPropertyListCtrl::ItemAt(int row) const
{
    if (!m_hWnd || row < 0)
        return nullptr;
    const LRESULT data = SendMessageA(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
    return data == LB_ERR ? nullptr : reinterpret_cast<CPropertyItem*>(data);
}

CPropertyItem* CPropertyListCtrl::GetSelectedItem() const
{
    if (!m_hWnd)
        return nullptr;
    return ItemAt(static_cast<int>(SendMessageA(m_hWnd, LB_GETCURSEL, 0, 0)));
}

bool CPropertyListCtrl::SelectItem(CPropertyItem* item)
{
    const int row = RowOf(item);
    if (row < 0)
        return false;
    if (GetSelectedItem() == item)
        return true;
    EndEdit(true);
    // LB_SETCURSEL raises no LBN_SELCHANGE, so the notification is sent by hand. Recording the
    // item first keeps OnReflectedCommand from reporting the same selection again.
    SendMessageA(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    m_notifiedSelection = item;
    Notify(PIN_SELCHANGED, item);
    return true;
}

bool CPropertyListCtrl::GetItemRect(CPropertyItem* item, RECT& rc) const
{
    const int row = RowOf(item);
    return row >= 0 && SendMessageA(m_hWnd, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc)) !=
                           LB_ERR;
}

// The name column takes 45 percent of the client width, 135 of 300 pixels. Drawing, hit testing
// and the editor's position share this value, so they stay aligned.
int CPropertyListCtrl::GetNameWidth() const
{
    RECT rc = {};
    if (m_hWnd)
        GetClientRect(m_hWnd, &rc);
    return rc.right * 45 / 100;
}

int CPropertyListCtrl::RowHeight() const
{
    HDC hdc = GetDC(m_hWnd);
    HGDIOBJ old = SelectObject(hdc, FontOf(m_hWnd));
    TEXTMETRICA tm;
    GetTextMetricsA(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(m_hWnd, hdc);
    return tm.tmHeight + 5;
}

void CPropertyListCtrl::Notify(int code, CPropertyItem* item)
{
    if (!m_hWnd)
        return;
    NMPROPERTYITEM nm = {};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(m_hWnd));
    nm.hdr.code = static_cast<UINT>(code);
    nm.prop = item;
    // Sent, not posted: nm lives on this stack frame, so the parent has to finish with it before
    // the call returns.
    SendMessageA(GetParent(m_hWnd), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void CPropertyListCtrl::Toggle(CPropertyItem* item)
{
    if (!item || !item->IsEnabled() || item->GetKind() != PropKind::Check)
        return;
    // The new value is stored before Notify, so a parent that reads the item in its handler sees
    // the new state.
    item->SetValue(CPropValue::FromBool(!item->GetValue().boolValue));
    InvalidateRect(m_hWnd, nullptr, FALSE);
    Notify(PIN_ITEMCHANGED, item);
}

bool CPropertyListCtrl::BeginEdit(CPropertyItem* item)
{
    if (!item || !item->IsEnabled() || item->GetKind() != PropKind::Edit)
        return false;
    EndEdit(true);
    SelectItem(item);
    // Measured after SelectItem, which can scroll the row into view. An item without a row fails
    // here.
    RECT rc;
    if (!GetItemRect(item, rc))
        return false;
    // The editor starts right of the dividing line. In a row 300 wide the divider is at 135, so
    // rc.left is 136 and the edit spans 138 to 299.
    rc.left = GetNameWidth() + 1;
    m_editor = CreateWindowExA(0, WC_EDITA, item->GetValue().ToDisplay().c_str(),
                               WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rc.left + 2, rc.top + 1,
                               rc.right - rc.left - 3, rc.bottom - rc.top - 2, m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditorId)), GetModuleHandleA(nullptr),
                               nullptr);
    if (!m_editor)
        return false;
    m_editItem = item;
    SendMessageA(m_editor, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(m_hWnd)), FALSE);
    // Subclassed before it gets the focus, so that its first key and a loss of focus already go
    // through EditorProc.
    SetWindowSubclass(m_editor, EditorProc, kEditorSubclassId, 0);
    SetFocus(m_editor);
    SendMessageA(m_editor, EM_SETSEL, 0, -1);
    return true;
}

// Does nothing without an open editor, so callers need not check. With commit false the text is
// thrown away unparsed; with commit true it must parse before anything is torn down.
void CPropertyListCtrl::EndEdit(bool commit)
{
    HWND editor = m_editor;
    CPropertyItem* item = m_editItem;
    if (!editor)
        return;
    const int length = GetWindowTextLengthA(editor);
    std::vector<char> text(static_cast<size_t>(length) + 1);
    GetWindowTextA(editor, text.data(), length + 1);
    CPropValue parsed;
    if (commit && item && !item->GetValue().Parse(text.data(), parsed)) {
        // Not a value of the item's type: the edit stays open on the text to be mended.
        MessageBeep(MB_ICONEXCLAMATION);
        if (GetFocus() != editor)
            SetFocus(editor);
        SendMessageA(editor, EM_SETSEL, 0, -1);
        return;
    }
    // Cleared before DestroyWindow, because destroying a focused edit makes it post one more end
    // message; by then the handle no longer matches and OnEndEditMessage drops it.
    m_editor = nullptr;
    m_editItem = nullptr;
    // Read before the window is gone. The list takes the focus back only from its own editor, so a
    // click into another control keeps the focus there.
    const bool hadFocus = GetFocus() == editor;
    DestroyWindow(editor);
    if (hadFocus)
        SetFocus(m_hWnd);
    // An edit that leaves the value equal stores nothing and sends no notification.
    if (commit && item && !(parsed == item->GetValue())) {
        item->SetValue(parsed);
        InvalidateRect(m_hWnd, nullptr, FALSE);
        Notify(PIN_ITEMCHANGED, item);
    }
}

LRESULT CPropertyListCtrl::OnMeasureItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(RowHeight());
    return TRUE;
}

// Each row paints its whole background itself, because most changes invalidate the window without
// erasing it.
LRESULT CPropertyListCtrl::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    // An empty list box asks for its focus to be drawn with item -1, which has no data behind it.
    if (dis->itemID == static_cast<UINT>(-1))
        return TRUE;
    auto* item = reinterpret_cast<CPropertyItem*>(dis->itemData);
    if (!item)
        return TRUE;
    HDC hdc = dis->hDC;
    const RECT rc = dis->rcItem;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const int split = GetNameWidth();
    SetBkMode(hdc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(m_hWnd));

    auto fill = [hdc](const RECT& r, COLORREF c) {
        SetBkColor(hdc, c);
        ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    };

    if (item->GetKind() == PropKind::Category) {
        auto* category = static_cast<CCategoryProperty*>(item);
        fill(rc, GetSysColor(COLOR_BTNFACE));
        // Fold box with its plus or minus.
        const int box = 9;
        // The side of 9 is odd, so a one-pixel stroke has a true centre: with rc.left 0 the box
        // covers x 3 to 11 and cx is (3 + 12) / 2 = 7.
        RECT b{rc.left + 3, rc.top + (rc.bottom - rc.top - box) / 2, 0, 0};
        b.right = b.left + box;
        b.bottom = b.top + box;
        fill(b, GetSysColor(COLOR_WINDOW));
        HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        FrameRect(hdc, &b, frame);
        DeleteObject(frame);
        const int cy = (b.top + b.bottom) / 2;
        const int cx = (b.left + b.right) / 2;
        RECT h{b.left + 2, cy, b.right - 2, cy + 1};
        fill(h, GetSysColor(COLOR_WINDOWTEXT));
        // The horizontal stroke is there in both states; adding the vertical one turns the minus
        // into a plus.
        if (!category->IsExpanded()) {
            RECT v{cx, b.top + 2, cx + 1, b.bottom - 2};
            fill(v, GetSysColor(COLOR_WINDOWTEXT));
        }
        RECT text = rc;
        text.left += kIndent + 2;
        if (selected) {
            SIZE size;
            // The bold font goes in before measuring, or the highlight would be too narrow for the
            // bold name.
            SelectObject(hdc, m_boldFont);
            GetTextExtentPoint32A(hdc, item->GetName().c_str(), static_cast<int>(item->GetName().size()), &size);
            RECT mark{text.left - 1, rc.top + 1, text.left + size.cx + 2, rc.bottom - 1};
            fill(mark, GetSysColor(COLOR_HIGHLIGHT));
        }
        SelectObject(hdc, m_boldFont ? m_boldFont : FontOf(m_hWnd));
        SetTextColor(hdc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        DrawTextA(hdc, item->GetName().c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    } else {
        RECT name{rc.left, rc.top, rc.left + split, rc.bottom};
        RECT value{rc.left + split + 1, rc.top, rc.right, rc.bottom};
        fill(rc, GetSysColor(COLOR_WINDOW));
        fill(RECT{rc.left, rc.top, rc.left + kIndent, rc.bottom}, GetSysColor(COLOR_BTNFACE));
        if (selected)
            fill(RECT{rc.left + kIndent, rc.top, name.right, rc.bottom}, GetSysColor(COLOR_HIGHLIGHT));
        fill(RECT{name.right, rc.top, name.right + 1, rc.bottom}, GetSysColor(COLOR_BTNFACE));
        fill(RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, GetSysColor(COLOR_BTNFACE));
        const COLORREF disabled = GetSysColor(COLOR_GRAYTEXT);
        RECT nameText = name;
        nameText.left += kIndent + 2;
        // Grey for a disabled item wins over the selection's text colour.
        SetTextColor(hdc, !item->IsEnabled() ? disabled : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        DrawTextA(hdc, item->GetName().c_str(), -1, &nameText,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        RECT valueText = value;
        valueText.left += 3;
        if (item->GetKind() == PropKind::Check) {
            // At most 13 pixels, and less in a low row so that it stays inside: a row of 18 gives
            // 13, a row of 12 gives 10.
            const int size = std::min<int>(13, rc.bottom - rc.top - 2);
            RECT box{valueText.left, rc.top + (rc.bottom - rc.top - size) / 2, 0, 0};
            box.right = box.left + size;
            box.bottom = box.top + size;
            DrawFrameControl(hdc, &box, DFC_BUTTON,
                             DFCS_BUTTONCHECK | DFCS_FLAT | (item->GetValue().boolValue ? DFCS_CHECKED : 0) |
                                 (item->IsEnabled() ? 0 : DFCS_INACTIVE));
        } else {
            // A read-only value is grey even when the item is enabled, while its name keeps the
            // normal colour.
            SetTextColor(hdc, item->IsEnabled() && item->GetKind() != PropKind::ReadOnly ? GetSysColor(COLOR_WINDOWTEXT)
                                                                                          : disabled);
            DrawTextA(hdc, item->GetValue().ToDisplay().c_str(), -1, &valueText,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    // The DC belongs to the list box, so it gets its own font back.
    SelectObject(hdc, oldFont);
    return TRUE;
}

LRESULT CPropertyListCtrl::OnReflectedCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (HIWORD(wParam) != LBN_SELCHANGE) {
        bHandled = FALSE;
        return 0;
    }
    CPropertyItem* selected = GetSelectedItem();
    // The list box may report a selection the parent already knows of, for example one made by
    // SelectItem.
    if (selected == m_notifiedSelection)
        return 0;
    // Recorded before EndEdit and Notify, as both can run parent code that comes back to this
    // control.
    m_notifiedSelection = selected;
    if (m_editItem != selected)
        EndEdit(true);
    Notify(PIN_SELCHANGED, selected);
    return 0;
}

LRESULT CPropertyListCtrl::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The list box selects first (and reports the change); then the click acts on the item.
    const LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const LRESULT hit = SendMessageA(m_hWnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
    // The high word is set when the point lies outside the rows, such as below the last one; the
    // low word then names the nearest row, which was not clicked.
    if (HIWORD(hit))
        return result;
    CPropertyItem* item = ItemAt(LOWORD(hit));
    if (!item)
        return result;
    if (item->GetKind() == PropKind::Category) {
        // Only the fold box strip folds on a single click; elsewhere on a category the click just
        // selects.
        if (pt.x < kIndent)
            Expand(static_cast<CCategoryProperty*>(item), !static_cast<CCategoryProperty*>(item)->IsExpanded());
    } else if (pt.x > GetNameWidth()) {
        if (item->GetKind() == PropKind::Check)
            Toggle(item);
        else
            BeginEdit(item);
    }
    return result;
}

// A double click folds or unfolds a category wherever in its row it lands.
LRESULT CPropertyListCtrl::OnLButtonDblClk(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    const LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    CPropertyItem* item = GetSelectedItem();
    if (item && item->GetKind() == PropKind::Category)
        Expand(static_cast<CCategoryProperty*>(item), !static_cast<CCategoryProperty*>(item)->IsExpanded());
    return result;
}

LRESULT CPropertyListCtrl::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    CPropertyItem* item = GetSelectedItem();
    if (!item) {
        bHandled = FALSE;
        return 0;
    }
    if (item->GetKind() == PropKind::Category && (wParam == VK_ADD || wParam == VK_SUBTRACT || wParam == VK_RETURN)) {
        auto* category = static_cast<CCategoryProperty*>(item);
        // Plus and minus ask for a fixed state, so repeating them changes nothing; Enter flips the
        // current one.
        Expand(category, wParam == VK_RETURN ? !category->IsExpanded() : wParam == VK_ADD);
        return 0;
    }
    // The key is consumed even when BeginEdit refuses the item, as it does for check and read-only
    // items.
    if (wParam == VK_RETURN || wParam == VK_F2) {
        BeginEdit(item);
        return 0;
    }
    if (wParam == VK_SPACE && item->GetKind() == PropKind::Check) {
        Toggle(item);
        return 0;
    }
    // Other keys, the arrows among them, go on to the list box.
    bHandled = FALSE;
    return 0;
}

LRESULT CPropertyListCtrl::OnScroll(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // The editor sits over one row: it ends when the rows move.
    EndEdit(true);
    // Left unhandled so that the list box does the scrolling itself.
    bHandled = FALSE;
    return 0;
}

LRESULT CPropertyListCtrl::OnEndEditMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // Ending an edit by key can leave a second message behind, posted as the edit lost the focus.
    // The handle test keeps that one from closing an editor opened since.
    if (m_editor && reinterpret_cast<HWND>(lParam) == m_editor)
        EndEdit(wParam != 0);
    return 0;
}

LRESULT CPropertyListCtrl::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    // The editor is destroyed directly, without EndEdit, so unfinished text is neither stored nor
    // reported while the window goes away.
    if (m_editor)
        DestroyWindow(m_editor);
    m_editor = nullptr;
    m_editItem = nullptr;
    if (m_boldFont)
        DeleteObject(m_boldFont);
    m_boldFont = nullptr;
    return 0;
}

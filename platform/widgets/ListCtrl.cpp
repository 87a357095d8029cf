/*
 * Implements a custom report list window and the thin handle class that other code uses to drive
 * it. The window procedure creates a state object per window, keeps its pointer in the window's
 * extra bytes and deletes it with the window; the handle class looks that pointer up on each call,
 * so copies of a handle share one list. Mouse and keyboard input changes the model of rows,
 * columns and selection, then invalidates the window and reports to the parent through a
 * synchronous WM_NOTIFY. Changes to the row count, font, icons or size must be followed by
 * UpdateScrollBar, which brings the top row back into range. A drop-down cell is edited by one
 * temporary combo box, closed through a posted message.
 */
#include "platform/widgets/ListCtrlImpl.h"

#include <windowsx.h>

#include <algorithm>

const char CListCtrl::kClassName[] = "ListCtrl";

namespace {

// Child id of the combo box; WindowProc compares it, together with the window handle, when
// WM_COMMAND arrives.
constexpr int kEditorId = 0x3F01;
// Closes the editor once the message that decided it has finished: the combo box must not
// be destroyed inside its own message handling. wParam: commit; lParam: the editor.
constexpr UINT kCloseEditorMessage = WM_USER + 0x210;
// Together with EditorProc this identifies the subclass, so installing and removing must use the
// same pair.
constexpr UINT_PTR kEditorSubclassId = 0x4B58;
constexpr int kResizeGrab = 3;  // pixels either side of a column edge that start a drag
// Limits dragging only: AddColumn and SetColumnWidth both accept a width of 0.
constexpr int kMinColumnWidth = 4;

// Yields null before WM_NCCREATE has stored the pointer and again once WM_NCDESTROY has cleared
// it, so callers must test the result.
CListCtrlImpl* ImplOf(HWND hWnd)
{
    return hWnd ? reinterpret_cast<CListCtrlImpl*>(GetWindowLongPtrA(hWnd, 0)) : nullptr;
}

// Ties the state object's life to the window's. On WM_NCCREATE the new object is stored first and
// then handles that same message, which falls through to DefWindowProcA so that creation goes on.
// Messages that arrive while there is no object get default handling.
LRESULT CALLBACK ListWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* impl = new CListCtrlImpl(hWnd);
        SetWindowLongPtrA(hWnd, 0, reinterpret_cast<LONG_PTR>(impl));
    }
    CListCtrlImpl* impl = ImplOf(hWnd);
    if (!impl)
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // The slot is emptied before the delete, so a later lookup gets null instead of a dangling
        // pointer.
        SetWindowLongPtrA(hWnd, 0, 0);
        delete impl;
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
    return impl->WindowProc(msg, wParam, lParam);
}

// The in-place drop-down claims every key, so Esc and Enter end the choice here instead of
// reaching the dialog as IDCANCEL or IDOK.
LRESULT CALLBACK EditorProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR refData)
{
    (void)refData;
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DefSubclassProc(hWnd, msg, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE || wParam == VK_RETURN) {
            // The comparison becomes wParam: Enter posts 1 and commits, Esc posts 0 and discards.
            // The editor's handle travels along so that the list can tell a late message from one
            // for the current editor.
            PostMessageA(GetParent(hWnd), kCloseEditorMessage, wParam == VK_RETURN, reinterpret_cast<LPARAM>(hWnd));
            return 0;
        }
        break;
    case WM_CHAR:
        // The key press also produces a character message, and these two character codes equal
        // their virtual key codes. It is swallowed here so the combo box does not act on a key
        // already handled.
        if (wParam == VK_ESCAPE || wParam == VK_RETURN)
            return 0;
        break;
    case WM_NCDESTROY:
        // WM_NCDESTROY is the last message a window gets, so the subclass has to come off here;
        // DefSubclassProc below still passes the message on.
        RemoveWindowSubclass(hWnd, EditorProc, kEditorSubclassId);
        break;
    }
    return DefSubclassProc(hWnd, msg, wParam, lParam);
}

} // namespace

// ---- CListCtrl: the handle ------------------------------------------------------------

bool CListCtrl::RegisterWindowClass(HINSTANCE hInst)
{
    if (!hInst)
        hInst = GetModuleHandleA(nullptr);
    WNDCLASSEXA existing = {};
    existing.cbSize = sizeof existing;
    // An existing registration counts as success, which lets Create call this every time.
    if (GetClassInfoExA(hInst, kClassName, &existing))
        return true;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    // Without CS_DBLCLKS the window would receive no WM_LBUTTONDBLCLK, and LCN_DBLCLICK would not
    // be sent.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ListWndProc;
    // Reserves the pointer-sized slot at offset 0 that ImplOf and ListWndProc use.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = hInst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassExA(&wc) != 0;
}

// Windows refuses this while a window of the class still exists, so the lists must be destroyed
// first.
bool CListCtrl::UnregisterWindowClass(HINSTANCE hInst)
{
    return ::UnregisterClassA(kClassName, hInst ? hInst : GetModuleHandleA(nullptr)) != FALSE;
}

// The rectangle holds edges, not a size: {10, 20, 210, 120} gives a window 200 wide and 100 high.
// For a child window the menu argument carries the control id, which Notify later reports as
// idFrom.
HWND CListCtrl::Create(HWND parent, const RECT& rc, UINT id, DWORD style)
{
    if (!RegisterWindowClass())
        return nullptr;
    m_hWnd = CreateWindowExA(0, kClassName, nullptr, style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                             parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleA(nullptr),
                             nullptr);
    return m_hWnd;
}

// Looked up anew on each call and not cached, so after the window is gone the wrappers return
// their neutral values (-1, 0, false, null or an empty result).
CListCtrlImpl* CListCtrl::Impl() const { return ImplOf(m_hWnd); }

int CListCtrl::AddColumn(const char* title, int width, int align, int kind)
{
    CListCtrlImpl* p = Impl();
    return p ? p->AddColumn(title, width, align, kind) : -1;
}

int CListCtrl::GetColumnCount() const
{
    CListCtrlImpl* p = Impl();
    return p ? static_cast<int>(p->m_columns.size()) : 0;
}

int CListCtrl::GetColumnWidth(int column) const
{
    CListCtrlImpl* p = Impl();
    return p && p->ValidColumn(column) ? p->m_columns[column].width : 0;
}

bool CListCtrl::SetColumnWidth(int column, int width)
{
    CListCtrlImpl* p = Impl();
    // Zero is a valid width. Such a column stays in the model, but HitTest cannot return it,
    // because its range of x positions is empty.
    if (!p || !p->ValidColumn(column) || width < 0)
        return false;
    p->m_columns[column].width = width;
    Invalidate();
    return true;
}

std::string CListCtrl::GetColumnTitle(int column) const
{
    CListCtrlImpl* p = Impl();
    return p && p->ValidColumn(column) ? p->m_columns[column].title : std::string();
}

void CListCtrl::SetImageList(HIMAGELIST images)
{
    if (CListCtrlImpl* p = Impl()) {
        p->m_images = images;
        // Icons can raise the row height, which changes how many rows fit and therefore the scroll
        // range.
        p->UpdateScrollBar();
        Invalidate();
    }
}

int CListCtrl::GetHeaderHeight() const
{
    CListCtrlImpl* p = Impl();
    return p ? p->HeaderHeight() : 0;
}

int CListCtrl::GetRowHeight() const
{
    CListCtrlImpl* p = Impl();
    return p ? p->RowHeight() : 0;
}

int CListCtrl::AddItem(const char* text, int image, DWORD_PTR data)
{
    CListCtrlImpl* p = Impl();
    return p ? p->AddItem(text, image, data) : -1;
}

bool CListCtrl::DeleteItem(int row)
{
    CListCtrlImpl* p = Impl();
    return p && p->DeleteItem(row);
}

void CListCtrl::DeleteAllItems()
{
    if (CListCtrlImpl* p = Impl())
        p->DeleteAllItems();
}

int CListCtrl::GetItemCount() const
{
    CListCtrlImpl* p = Impl();
    return p ? static_cast<int>(p->m_rows.size()) : 0;
}

bool CListCtrl::SetItemData(int row, DWORD_PTR data)
{
    CListCtrlImpl* p = Impl();
    if (!p || !p->ValidRow(row))
        return false;
    p->m_rows[row].data = data;
    return true;
}

DWORD_PTR CListCtrl::GetItemData(int row) const
{
    CListCtrlImpl* p = Impl();
    return p && p->ValidRow(row) ? p->m_rows[row].data : 0;
}

// Changes the model without asking for a repaint or notifying the parent. The tooltip, image and
// colour setters below work the same way, so after a batch of changes one call to Invalidate
// brings the window up to date.
bool CListCtrl::SetItemText(int row, int column, const char* text)
{
    CListCtrlImpl* p = Impl();
    CListCell* cell = p ? p->Cell(row, column) : nullptr;
    if (!cell)
        return false;
    // A null pointer has to be replaced, since a std::string must not be assigned from null.
    cell->text = text ? text : "";
    return true;
}

std::string CListCtrl::GetItemText(int row, int column) const
{
    const CListCell* cell = GetCell(row, column);
    return cell ? cell->text : std::string();
}

bool CListCtrl::SetItemToolTip(int row, int column, const char* text)
{
    CListCtrlImpl* p = Impl();
    CListCell* cell = p ? p->Cell(row, column) : nullptr;
    if (!cell)
        return false;
    cell->tooltip = text ? text : "";
    p->m_tipRow = p->m_tipColumn = -1;  // the tip shows the new text at the next move
    return true;
}

bool CListCtrl::SetItemImage(int row, int column, int image)
{
    CListCtrlImpl* p = Impl();
    CListCell* cell = p ? p->Cell(row, column) : nullptr;
    if (!cell)
        return false;
    cell->image = image;
    return true;
}

bool CListCtrl::SetItemFormat(int row, int column, int kind, UINT flags, const std::vector<std::string>& choices)
{
    CListCtrlImpl* p = Impl();
    CListCell* cell = p ? p->Cell(row, column) : nullptr;
    if (!cell)
        return false;
    // The open combo box was filled from the old choices, so it is closed without committing
    // before the cell changes.
    if (p->m_editor && p->m_editRow == row && p->m_editColumn == column)
        p->CloseEditor(false);
    cell->kind = kind;
    cell->flags = flags;
    cell->choices = choices;
    return true;
}

bool CListCtrl::SetItemColours(int row, int column, COLORREF bkColor, COLORREF textColor)
{
    CListCtrlImpl* p = Impl();
    CListCell* cell = p ? p->Cell(row, column) : nullptr;
    if (!cell)
        return false;
    cell->bkColor = bkColor;
    cell->textColor = textColor;
    return true;
}

// The pointer leads into the row storage: do not keep it across calls that add or delete rows or
// columns.
const CListCell* CListCtrl::GetCell(int row, int column) const
{
    CListCtrlImpl* p = Impl();
    return p ? p->Cell(row, column) : nullptr;
}

bool CListCtrl::IsSelected(int row) const
{
    CListCtrlImpl* p = Impl();
    return p && p->ValidRow(row) && p->m_rows[row].selected;
}

// Walks all rows, so the indexes come out in ascending order. GetSelectedCount builds this same
// vector just to take its size.
std::vector<int> CListCtrl::GetSelectedItems() const
{
    std::vector<int> rows;
    if (CListCtrlImpl* p = Impl())
        for (size_t i = 0; i < p->m_rows.size(); ++i)
            if (p->m_rows[i].selected)
                rows.push_back(static_cast<int>(i));
    return rows;
}

int CListCtrl::GetSelectedCount() const { return static_cast<int>(GetSelectedItems().size()); }

// With clear set, SelectOnly does the work. Otherwise the row joins the existing selection, and a
// row that was already selected sends no notification but still becomes focus and anchor. True
// means that the row exists, not that something changed.
bool CListCtrl::SelectItem(int row, bool clear)
{
    CListCtrlImpl* p = Impl();
    if (!p || !p->ValidRow(row))
        return false;
    if (clear)
        return p->SelectOnly(row, true);
    if (p->SetRowSelected(row, true))
        p->NotifySelectionChanged();
    p->m_focusRow = p->m_anchorRow = row;
    return true;
}

void CListCtrl::ClearSelection()
{
    if (CListCtrlImpl* p = Impl())
        p->ClearSelection(true);
}

int CListCtrl::GetFocusItem() const
{
    CListCtrlImpl* p = Impl();
    return p ? p->m_focusRow : -1;
}

bool CListCtrl::GetCellRect(int row, int column, RECT& rc) const
{
    CListCtrlImpl* p = Impl();
    return p && p->CellRect(row, column, rc);
}

int CListCtrl::HitTest(POINT pt, int* column) const
{
    CListCtrlImpl* p = Impl();
    // Set here as well as in the inner HitTest, so the caller gets a defined column even when
    // there is no window.
    if (column)
        *column = -1;
    return p ? p->HitTest(pt, column) : -1;
}

bool CListCtrl::EnsureVisible(int row)
{
    CListCtrlImpl* p = Impl();
    return p && p->EnsureVisible(row);
}

HWND CListCtrl::GetEditor() const
{
    CListCtrlImpl* p = Impl();
    return p ? p->m_editor : nullptr;
}

HWND CListCtrl::GetToolTip() const
{
    CListCtrlImpl* p = Impl();
    return p ? p->m_toolTip : nullptr;
}

void CListCtrl::Invalidate()
{
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, FALSE);
}

// ---- CListCtrlImpl: the model ------------------------------------------------------------

CListCtrlImpl::CListCtrlImpl(HWND hWnd) : m_hWnd(hWnd) {}

// Only the underlined font is created by this object. The font from WM_SETFONT and the image list
// are merely referenced and stay with whoever supplied them.
CListCtrlImpl::~CListCtrlImpl()
{
    if (m_underlineFont)
        DeleteObject(m_underlineFont);
}

// Existing rows get a cell for the new column too. Each row must hold one cell per column, because
// Cell indexes a row's cells by column number.
int CListCtrlImpl::AddColumn(const char* title, int width, int align, int kind)
{
    CListColumn column;
    column.title = title ? title : "";
    column.width = std::max(0, width);
    column.align = align;
    column.kind = kind;
    m_columns.push_back(column);
    for (CListRow& row : m_rows) {
        row.cells.emplace_back();
        row.cells.back().kind = kind;
    }
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return static_cast<int>(m_columns.size()) - 1;
}

// Appends a row whose cells take their kind from their columns, and returns its index. The text
// and image go to column 0.
int CListCtrlImpl::AddItem(const char* text, int image, DWORD_PTR data)
{
    CListRow row;
    row.data = data;
    row.cells.resize(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i)
        row.cells[i].kind = m_columns[i].kind;
    // Without columns there is no cell to hold text and image, so they are dropped; a column added
    // later starts with a blank cell in this row. Add the columns first.
    if (!row.cells.empty()) {
        row.cells[0].text = text ? text : "";
        row.cells[0].image = image;
    }
    m_rows.push_back(std::move(row));
    UpdateScrollBar();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return static_cast<int>(m_rows.size()) - 1;
}

bool CListCtrlImpl::DeleteItem(int row)
{
    if (!ValidRow(row))
        return false;
    // Must precede the erase: the editor remembers its cell by row number, which could mean
    // another row afterwards.
    if (m_editor)
        CloseEditor(false);
    // Read now, because the flag disappears with the row.
    const bool wasSelected = m_rows[row].selected;
    m_rows.erase(m_rows.begin() + row);
    // Keeps the focus inside the list. With 3 rows and focus on row 2, a deletion leaves 2 rows
    // and the focus moves to row 1; deleting the last remaining row gives -1.
    if (m_focusRow >= static_cast<int>(m_rows.size()))
        m_focusRow = static_cast<int>(m_rows.size()) - 1;
    if (m_anchorRow >= static_cast<int>(m_rows.size()))
        m_anchorRow = m_focusRow;
    // The same indexes may now name a different cell, and UpdateToolTip skips its work while they
    // match, so the remembered position is reset.
    m_tipRow = m_tipColumn = -1;
    UpdateScrollBar();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    // Sent last, so a parent that queries the list from its handler sees the rows, focus and
    // scroll position already settled.
    if (wasSelected)
        NotifySelectionChanged();
    return true;
}

// Unlike DeleteItem, this sends no LCN_SELECTED, even when selected rows go away; a caller that
// follows the selection has to update itself.
void CListCtrlImpl::DeleteAllItems()
{
    if (m_editor)
        CloseEditor(false);
    m_rows.clear();
    m_focusRow = m_anchorRow = -1;
    m_topRow = 0;
    m_tipRow = m_tipColumn = -1;
    UpdateScrollBar();
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

// The common bounds check for cell access. Callers pass -1 from HitTest straight in and test for
// null.
CListCell* CListCtrlImpl::Cell(int row, int column)
{
    if (!ValidRow(row) || !ValidColumn(column))
        return nullptr;
    return &m_rows[row].cells[column];
}

const CListCell* CListCtrlImpl::Cell(int row, int column) const
{
    return const_cast<CListCtrlImpl*>(this)->Cell(row, column);
}

// ---- selection ---------------------------------------------------------------------------

bool CListCtrlImpl::SetRowSelected(int row, bool selected)
{
    // Returns true only when the flag really flips. Callers gather these results over a loop and
    // send one notification for the whole change.
    if (!ValidRow(row) || m_rows[row].selected == selected)
        return false;
    m_rows[row].selected = selected;
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return true;
}

bool CListCtrlImpl::SelectOnly(int row, bool notify)
{
    bool changed = false;
    // The |= makes SetRowSelected run for each row; a short-circuiting || would stop at the first
    // change and leave other rows selected.
    for (size_t i = 0; i < m_rows.size(); ++i)
        changed |= SetRowSelected(static_cast<int>(i), static_cast<int>(i) == row);
    // Set before notifying, because the notification reports m_focusRow as its row.
    m_focusRow = m_anchorRow = row;
    if (changed && notify)
        NotifySelectionChanged();
    return true;
}

// Focus and anchor stay where they are, so a following Shift selection still extends from the old
// anchor.
void CListCtrlImpl::ClearSelection(bool notify)
{
    bool changed = false;
    for (size_t i = 0; i < m_rows.size(); ++i)
        changed |= SetRowSelected(static_cast<int>(i), false);
    if (changed && notify)
        NotifySelectionChanged();
}

void CListCtrlImpl::NotifySelectionChanged()
{
    // The item is the focused row, not necessarily one that changed, and with column -1 the text
    // is null. The parent reads the full set through GetSelectedItems.
    Notify(LCN_SELECTED, m_focusRow, -1, POINT{-1, -1});
}

// Uses SendMessage, so the parent's handler runs to its end, and may change the list, before this
// returns. The structure lives on the stack and the text may point into a cell, so a parent must
// copy what it wants to keep. Row -1 gives item data 0.
LRESULT CListCtrlImpl::Notify(int code, int row, int column, POINT pt, const char* text)
{
    NMLISTCTRL nm = {};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(m_hWnd));
    nm.hdr.code = static_cast<UINT>(code);
    nm.iItem = row;
    nm.iSubItem = column;
    nm.pt = pt;
    nm.itemData = ValidRow(row) ? m_rows[row].data : 0;
    const CListCell* cell = Cell(row, column);
    nm.text = text ? text : (cell ? cell->text.c_str() : nullptr);
    return SendMessageA(GetParent(m_hWnd), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// ---- geometry ----------------------------------------------------------------------------

int CListCtrlImpl::HeaderHeight() const
{
    HDC hdc = GetDC(m_hWnd);
    HGDIOBJ old = SelectObject(hdc, m_font ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm;
    GetTextMetricsA(hdc, &tm);
    // The previous font has to be back in the device context before it is released.
    SelectObject(hdc, old);
    ReleaseDC(m_hWnd, hdc);
    // Eight pixels of padding; RowHeight takes the same eight off again to recover the text
    // height, so the two must change together.
    return tm.tmHeight + 8;
}

int CListCtrlImpl::RowHeight() const
{
    // With a text height of 13 the header is 21 and a row 21 - 8 + 6 = 19. Icons 16 high need 18
    // and change nothing; icons 32 high raise the row to 34.
    int height = HeaderHeight() - 8 + 6;
    int cx = 0, cy = 0;
    if (m_images && ImageList_GetIconSize(m_images, &cx, &cy))
        height = std::max(height, cy + 2);
    return height;
}

// Adds up the widths to the left of the column; passing the column count gives the total width.
int CListCtrlImpl::ColumnLeft(int column) const
{
    int x = 0;
    for (int i = 0; i < column && i < static_cast<int>(m_columns.size()); ++i)
        x += m_columns[i].width;
    return x;
}

// Also succeeds for rows scrolled out of view. With header 21, row height 19 and top row 2, row 5
// starts at 21 + 3 * 19 = 78, while row 0 starts at -17, above the client area.
bool CListCtrlImpl::CellRect(int row, int column, RECT& rc) const
{
    if (!ValidRow(row) || !ValidColumn(column))
        return false;
    const int top = HeaderHeight() + (row - m_topRow) * RowHeight();
    rc.left = ColumnLeft(column);
    rc.right = rc.left + m_columns[column].width;
    rc.top = top;
    rc.bottom = top + RowHeight();
    return true;
}

int CListCtrlImpl::HitTest(POINT pt, int* column) const
{
    if (column)
        *column = -1;
    const int header = HeaderHeight();
    if (pt.y < header || pt.x < 0)
        return -1;
    // The inverse of CellRect: with header 21, row height 19 and top row 2, y = 78 gives 2 + 57 /
    // 19 = row 5.
    const int row = m_topRow + (pt.y - header) / RowHeight();
    if (!ValidRow(row))
        return -1;
    // To the right of the last column the row is still returned, with the column left at -1.
    if (column) {
        int x = 0;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (pt.x >= x && pt.x < x + m_columns[i].width) {
                *column = static_cast<int>(i);
                break;
            }
            x += m_columns[i].width;
        }
    }
    return row;
}

int CListCtrlImpl::ResizeEdgeAt(POINT pt) const
{
    if (pt.y < 0 || pt.y >= HeaderHeight())
        return -1;
    int x = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        x += m_columns[i].width;
        // The leftmost match wins where grab zones overlap. With widths 100 and 4 the edges lie at
        // 100 and 104, and x = 102 picks column 0.
        if (pt.x >= x - kResizeGrab && pt.x <= x + kResizeGrab)
            return static_cast<int>(i);
    }
    return -1;
}

void CListCtrlImpl::UpdateScrollBar()
{
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    // Counts whole rows and yields at least 1, even if the window is smaller than its header. A
    // client height of 200 with header 21 and rows of 19 gives 179 / 19 = 9.
    const int visible = std::max(1, static_cast<int>(rc.bottom - HeaderHeight()) / std::max(1, RowHeight()));
    const int count = static_cast<int>(m_rows.size());
    // Callers may set m_topRow too high and rely on this clamp. With 9 visible of 20 rows the
    // limit is 11; with 5 rows the difference is -4 and the result 0.
    m_topRow = std::max(0, std::min(m_topRow, count - visible));
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive, hence count - 1. When the page covers the whole range, Windows hides
    // the bar.
    si.nMax = count > 0 ? count - 1 : 0;
    si.nPage = static_cast<UINT>(visible);
    si.nPos = m_topRow;
    SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

bool CListCtrlImpl::EnsureVisible(int row)
{
    if (!ValidRow(row))
        return false;
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    const int visible = std::max(1, static_cast<int>(rc.bottom - HeaderHeight()) / std::max(1, RowHeight()));
    // Scrolls no further than needed. With 9 visible rows and top row 0, asking for row 12 sets
    // the top to 12 - 9 + 1 = 4, so rows 4 to 12 show.
    if (row < m_topRow)
        m_topRow = row;
    else if (row >= m_topRow + visible)
        m_topRow = row - visible + 1;
    UpdateScrollBar();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return true;
}

void CListCtrlImpl::UpdateFonts()
{
    // Runs again on each WM_SETFONT, so the previous underlined copy is freed before a new one is
    // derived from the current font.
    if (m_underlineFont)
        DeleteObject(m_underlineFont);
    LOGFONTA lf = {};
    GetObjectA(m_font ? m_font : GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfUnderline = TRUE;
    m_underlineFont = CreateFontIndirectA(&lf);
}

// ---- editing -----------------------------------------------------------------------------

bool CListCtrlImpl::OpenDropDown(int row, int column)
{
    CListCell* cell = Cell(row, column);
    if (!cell || cell->kind != ITEM_FORMAT_DROPDOWN || (cell->flags & ITEM_FLAGS_READ_ONLY))
        return false;
    // There is a single set of editor fields, so a previous editor has to go first; its choice is
    // discarded.
    if (m_editor)
        CloseEditor(false);
    RECT rc;
    CellRect(row, column, rc);
    // A combo box's height includes its opened list. Rows of 19 with 3 choices give 19 * 4 + 4 =
    // 80; from 9 choices on the factor stays at 10 and the rest scrolls.
    const int listHeight = RowHeight() * static_cast<int>(std::min<size_t>(cell->choices.size() + 1, 10)) + 4;
    m_editor = CreateWindowExA(0, WC_COMBOBOXA, nullptr,
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, rc.left,
                               rc.top, rc.right - rc.left, (rc.bottom - rc.top) + listHeight, m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditorId)), GetModuleHandleA(nullptr),
                               nullptr);
    if (!m_editor)
        return false;
    m_editRow = row;
    m_editColumn = column;
    SendMessageA(m_editor, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    for (const std::string& choice : cell->choices)
        SendMessageA(m_editor, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
    // Needs the strings in place. If no choice starts with the cell's text nothing is selected,
    // and CloseEditor then leaves the cell alone unless the user picks something.
    SendMessageA(m_editor, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(cell->text.c_str()));
    SetWindowSubclass(m_editor, EditorProc, kEditorSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetFocus(m_editor);
    SendMessageA(m_editor, CB_SHOWDROPDOWN, TRUE, 0);
    return true;
}

// Reads the choice while the combo box still exists, then destroys it, and only then updates the
// cell and notifies. Does nothing when no editor is open, so a repeated call is harmless.
void CListCtrlImpl::CloseEditor(bool commit)
{
    HWND editor = m_editor;
    if (!editor)
        return;
    const int row = m_editRow;
    const int column = m_editColumn;
    std::string chosen;
    const LRESULT index = SendMessageA(editor, CB_GETCURSEL, 0, 0);
    if (index != CB_ERR) {
        const LRESULT length = SendMessageA(editor, CB_GETLBTEXTLEN, index, 0);
        if (length != CB_ERR) {
            // CB_GETLBTEXTLEN leaves out the terminating null, which CB_GETLBTEXT does write.
            std::vector<char> text(static_cast<size_t>(length) + 1);
            SendMessageA(editor, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
            chosen = text.data();
        }
    }
    // Cleared first: destroying the editor moves the focus, which comes back here.
    m_editor = nullptr;
    m_editRow = m_editColumn = -1;
    // Has to be asked before the destruction, which takes the focus away. The list takes it back
    // only if the editor had it, so focus the user moved elsewhere stays there.
    const bool hadFocus = GetFocus() == editor;
    DestroyWindow(editor);
    if (hadFocus)
        SetFocus(m_hWnd);
    InvalidateRect(m_hWnd, nullptr, FALSE);
    // Looked up only now, since messages sent during the destruction could have led to changes in
    // the rows.
    CListCell* cell = Cell(row, column);
    // Picking the text the cell already has is not a modification and sends nothing.
    if (commit && cell && index != CB_ERR && chosen != cell->text) {
        cell->text = chosen;
        // Passes the local copy, which stays valid even if the parent's handler deletes the row.
        Notify(LCN_MODIFIED, row, column, POINT{-1, -1}, chosen.c_str());
    }
}

// ---- input -------------------------------------------------------------------------------

void CListCtrlImpl::OnMouseDown(POINT pt, WPARAM keys)
{
    if (m_editor)
        CloseEditor(false);
    SetFocus(m_hWnd);
    const int edge = ResizeEdgeAt(pt);
    if (edge >= 0) {
        m_resizeColumn = edge;
        m_resizeStartX = pt.x;
        m_resizeStartWidth = m_columns[edge].width;
        // With the capture, the drag keeps receiving moves and the button release outside the
        // window.
        SetCapture(m_hWnd);
        return;
    }
    int column = -1;
    const int row = HitTest(pt, &column);
    // Covers the header away from the column edges as well as the space below the last row.
    if (row < 0) {
        if (!(keys & (MK_CONTROL | MK_SHIFT)))
            ClearSelection(true);
        return;
    }
    // Tested before Shift, so both keys together act as Ctrl. Toggling always changes the row,
    // hence the unconditional notification.
    if (keys & MK_CONTROL) {
        SetRowSelected(row, !m_rows[row].selected);
        m_focusRow = m_anchorRow = row;
        NotifySelectionChanged();
        return;
    }
    // The anchor stays put while the range changes. With anchor 4, a Shift click on row 2 selects
    // 2 to 4, and another on row 6 then selects 4 to 6 and drops 2 and 3.
    if ((keys & MK_SHIFT) && ValidRow(m_anchorRow)) {
        const int first = std::min(m_anchorRow, row);
        const int last = std::max(m_anchorRow, row);
        bool changed = false;
        for (int i = 0; i < static_cast<int>(m_rows.size()); ++i)
            changed |= SetRowSelected(i, i >= first && i <= last);
        m_focusRow = row;
        if (changed)
            NotifySelectionChanged();
        return;
    }
    // Selection comes first, so the parent gets LCN_SELECTED before LCN_HYPERLINK. The cell is
    // looked up afterwards, because that handler may have changed the list.
    SelectOnly(row, true);
    const CListCell* cell = Cell(row, column);
    if (!cell)
        return;
    if (cell->kind == ITEM_FORMAT_HYPERLINK && !cell->text.empty())
        Notify(LCN_HYPERLINK, row, column, pt);
    else if (cell->kind == ITEM_FORMAT_DROPDOWN)
        OpenDropDown(row, column);
}

void CListCtrlImpl::OnMouseMove(POINT pt, WPARAM keys)
{
    if (m_resizeColumn >= 0 && (keys & MK_LBUTTON)) {
        // Measured from the start of the drag, not from the last move. A column 100 wide grabbed
        // at x = 102 becomes 128 at x = 130, and at x = 0 the -2 is raised to 4.
        m_columns[m_resizeColumn].width = std::max(kMinColumnWidth, static_cast<int>(m_resizeStartWidth + pt.x - m_resizeStartX));
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return;
    }
    UpdateToolTip(pt);
}

// Creates the tooltip at the first move that is not a column drag. One tool covers the whole
// window, and its text is exchanged when the mouse enters another cell.
void CListCtrlImpl::UpdateToolTip(POINT pt)
{
    if (!m_toolTip) {
        m_toolTip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
        if (!m_toolTip)
            return;
        TTTOOLINFOA ti = {};
        // This size leaves out the structure's last member, so common controls older than version
        // 6 accept it too.
        ti.cbSize = TTTOOLINFOA_V2_SIZE;
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = m_hWnd;
        ti.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
        ti.lpszText = const_cast<char*>("");
        SendMessageA(m_toolTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        // Setting a maximum width also makes the tooltip break long text into several lines.
        SendMessageA(m_toolTip, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    int column = -1;
    const int row = HitTest(pt, &column);
    // Moves within one cell end here; otherwise each of them would hide the tip again.
    if (row == m_tipRow && column == m_tipColumn)
        return;
    m_tipRow = row;
    m_tipColumn = column;
    const CListCell* cell = Cell(row, column);
    TTTOOLINFOA ti = {};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = m_hWnd;
    ti.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    ti.lpszText = const_cast<char*>(cell ? cell->tooltip.c_str() : "");
    SendMessageA(m_toolTip, TTM_POP, 0, 0);
    SendMessageA(m_toolTip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CListCtrlImpl::OnKeyDown(WPARAM key)
{
    const int count = static_cast<int>(m_rows.size());
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    int target = -1;
    switch (key) {
    case VK_DELETE:
        // The list deletes nothing itself; the parent decides what to do, and the row may be -1.
        Notify(LCN_DELETE, m_focusRow, -1, POINT{-1, -1});
        return;
    case VK_UP:
        // Without a focused row (-1), Up and Down both lead to row 0.
        target = m_focusRow > 0 ? m_focusRow - 1 : 0;
        break;
    case VK_DOWN:
        target = m_focusRow < count - 1 ? m_focusRow + 1 : count - 1;
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = count - 1;
        break;
    default:
        return;
    }
    // Catches the empty list, where Up and Home give 0 while Down and End give -1.
    if (!ValidRow(target))
        return;
    // Moves the focus and keeps the anchor, as a Shift click does. Without a valid anchor the key
    // selects just the target.
    if (shift && ValidRow(m_anchorRow)) {
        const int first = std::min(m_anchorRow, target);
        const int last = std::max(m_anchorRow, target);
        bool changed = false;
        for (int i = 0; i < count; ++i)
            changed |= SetRowSelected(i, i >= first && i <= last);
        m_focusRow = target;
        if (changed)
            NotifySelectionChanged();
    } else {
        SelectOnly(target, true);
    }
    EnsureVisible(target);
}

// Cases that return have handled the message; those that break, and messages without a case, reach
// DefWindowProcA.
LRESULT CListCtrlImpl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        UpdateFonts();
        UpdateScrollBar();
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        UpdateFonts();
        // Header and row heights follow the font, so the number of visible rows must be worked out
        // again.
        UpdateScrollBar();
        if (LOWORD(lParam))
            InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_SIZE:
        UpdateScrollBar();
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // everything is painted in WM_PAINT through one buffer
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(m_hWnd, &ps);
        RECT client;
        GetClientRect(m_hWnd, &client);
        Paint(hdc, client);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(m_hWnd, &client);
        // Draws into the caller's device context, so BeginPaint and EndPaint have no place here.
        Paint(reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    case WM_GETDLGCODE:
        // Without DLGC_WANTARROWS a dialog would use the arrow keys to move between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        OnMouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
        return 0;
    case WM_LBUTTONUP:
        if (m_resizeColumn >= 0) {
            // Reset first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns.
            m_resizeColumn = -1;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Also ends a drag when another window takes the capture; the column keeps the width
        // reached so far.
        m_resizeColumn = -1;
        return 0;
    // The second press of a double click arrives here and not as WM_LBUTTONDOWN, so it neither
    // selects nor starts a resize.
    case WM_LBUTTONDBLCLK: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int column = -1;
        const int row = HitTest(pt, &column);
        if (row >= 0)
            Notify(LCN_DBLCLICK, row, column, pt);
        return 0;
    }
    case WM_RBUTTONDOWN: {
        SetFocus(m_hWnd);
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int row = HitTest(pt, nullptr);
        // A right click on a selected row keeps a multiple selection, so that a command can apply
        // to all of it.
        if (row >= 0 && !m_rows[row].selected)
            SelectOnly(row, true);
        return 0;
    }
    case WM_RBUTTONUP: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int column = -1;
        const int row = HitTest(pt, &column);
        // Sent outside the rows as well, with row and column -1.
        Notify(LCN_RIGHTCLICK, row, column, pt);
        return 0;
    }
    case WM_MOUSEMOVE:
        OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
        return 0;
    case WM_SETCURSOR: {
        POINT pt;
        // The message carries no coordinates, so the position is fetched separately.
        GetCursorPos(&pt);
        ScreenToClient(m_hWnd, &pt);
        if (LOWORD(lParam) == HTCLIENT && ResizeEdgeAt(pt) >= 0) {
            SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
            // TRUE ends the processing, otherwise the default handling would set the class's arrow
            // again.
            return TRUE;
        }
        int column = -1;
        const CListCell* cell = Cell(HitTest(pt, &column), column);
        if (LOWORD(lParam) == HTCLIENT && cell && cell->kind == ITEM_FORMAT_HYPERLINK && !cell->text.empty()) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    }
    case WM_KEYDOWN:
        OnKeyDown(wParam);
        return 0;
    case WM_MOUSEWHEEL: {
        // One notch away from the user is +120, which gives -120 / 120 * 3 = -3 rows. The lower
        // bound is applied below, the upper one by UpdateScrollBar.
        const int steps = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
        m_topRow = std::max(0, m_topRow + steps);
        UpdateScrollBar();
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
    }
    case WM_VSCROLL: {
        SCROLLINFO si = {};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(m_hWnd, SB_VERT, &si);
        int top = m_topRow;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= static_cast<int>(si.nPage); break;
        case SB_PAGEDOWN: top += static_cast<int>(si.nPage); break;
        case SB_THUMBTRACK:
        // nTrackPos holds the full 32-bit position, whereas the message itself carries just 16
        // bits.
        case SB_THUMBPOSITION: top = si.nTrackPos; break;
        case SB_TOP: top = 0; break;
        // The last row is more than the top row may be; UpdateScrollBar pulls it back to the last
        // full page.
        case SB_BOTTOM: top = si.nMax; break;
        default: break;
        }
        m_topRow = std::max(0, top);
        // The combo box sits at fixed client coordinates and would end up over a different row.
        if (m_editor)
            CloseEditor(false);
        UpdateScrollBar();
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kEditorId && reinterpret_cast<HWND>(lParam) == m_editor) {
            // Picking an entry commits, losing the focus discards. If both are posted, the first
            // one closes the editor and the second no longer matches it.
            if (HIWORD(wParam) == CBN_SELENDOK)
                PostMessageA(m_hWnd, kCloseEditorMessage, TRUE, lParam);
            else if (HIWORD(wParam) == CBN_KILLFOCUS)
                PostMessageA(m_hWnd, kCloseEditorMessage, FALSE, lParam);
        }
        return 0;
    case kCloseEditorMessage:
        // By the time the posted message arrives the editor may be closed or replaced, so its
        // handle has to match the current one.
        if (m_editor && reinterpret_cast<HWND>(lParam) == m_editor)
            CloseEditor(wParam != 0);
        return 0;
    case WM_DESTROY:
        if (m_toolTip)
            DestroyWindow(m_toolTip);
        m_toolTip = nullptr;
        return 0;
    }
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

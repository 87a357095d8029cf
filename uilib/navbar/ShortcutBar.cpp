// The shortcut bar's object, window and layout: the pager, the list of buttons, the pictures
// and the notifications the bar passes on to its parent.
#include "uilib/navbar/ShortcutBar.h"

#include <algorithm>
#include <new>

#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/Dib.h"
#include "uilib/skin/LibraryState.h"
#include "uilib/skin/PlatformQueries.h"

namespace lqa {

namespace {

// Names both the class RegisterWindowClass looks up and the one Create instantiates, so the two
// must stay in step.
const wchar_t kClassName[] = L"Lacquera:OutlookBar";
const UINT kPagerId = 101;
const int kPagerStep = 8;

// Windows 9x and Windows 2000 need the list repainted where later versions do it themselves.
bool IsOldWindows()
{
    // The comparison is on a major.minor pair packed as two words: Windows 2000 (5.0, 0x00050000)
    // falls below the limit, 5.1 does not.
    return GetOsVersion() < 0x00050001;
}

LRESULT CALLBACK ListSubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    // The styles are stripped before DefSubclassProc computes the client area, so the scroll bars
    // take no room from the rows.
    if (msg == WM_NCCALCSIZE) {
        // The pager scrolls the list; the list's own scroll bars never show.
        const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        if (style & (WS_HSCROLL | WS_VSCROLL))
            SetWindowLongW(hwnd, GWL_STYLE, style & ~(WS_HSCROLL | WS_VSCROLL));
    } else if (msg == WM_MOUSELEAVE && IsOldWindows()) {
        InvalidateRect(hwnd, nullptr, FALSE);
    } else if (msg == WM_NCDESTROY) {
        // A subclass has to be taken off before its window is gone; the message still travels on
        // to DefSubclassProc below.
        RemoveWindowSubclass(hwnd, ListSubclassProc, 0);
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// A null handle, or one GetObjectW can't describe, gives the caller's fallback. OnCreate passes
// {230, 0}, so a missing picture still suggests a width but takes no height.
SIZE BitmapSize(HBITMAP bitmap, SIZE absent)
{
    BITMAP info = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info))
        return absent;
    return {info.bmWidth, info.bmHeight};
}

} // namespace

// The skin holds one reference on its image and gives it back here, which happens when m_skin is
// reset or the bar is deleted.
ShortcutSkin::~ShortcutSkin()
{
    if (image)
        image->Release();
}

CShortcutBar::~CShortcutBar()
{
    // The window stores a raw pointer to this object, so it must go first; otherwise later
    // messages would reach a deleted bar.
    if (m_hwnd && IsWindow(m_hwnd))
        DestroyWindow(m_hwnd);
    // Runs even after DestroyWindow has already triggered it through WM_DESTROY. It is needed when
    // Create copied the pictures but no window came to exist, and the cleared handles make a
    // second run do nothing.
    OnDestroy();
}

HRESULT CShortcutBar::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IShortcutBar)) {
        *out = static_cast<IShortcutBar *>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CShortcutBar::AddRef()
{
    return ULONG(++m_refs);
}

ULONG CShortcutBar::Release()
{
    // The count is kept in a local because the object may be deleted before the return.
    const long refs = --m_refs;
    if (refs == 0)
        delete this;
    return ULONG(refs);
}

bool CShortcutBar::RegisterWindowClass()
{
    // The pager and list view classes must be registered by the common controls library before
    // OnCreate can make those windows.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PAGESCROLLER_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSW existing = {};
    // A second bar finds the class already registered, and this counts as success; RegisterClassW
    // would fail on the duplicate name.
    if (GetClassInfoW(LibraryModule(), kClassName, &existing))
        return true;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ShortcutBarProc;
    // Room for one pointer at offset 0, where ShortcutBarProc keeps the bar that belongs to the
    // window.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = LibraryModule();
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
}

bool CShortcutBar::Create(HWND parent, UINT id, bool largeIcons, HBITMAP header, const RECT *headerRect,
                          HBITMAP footer, const RECT *footerRect)
{
    // The id, icon size and pictures are stored before CreateWindowExW, because OnCreate runs
    // inside that call and reads them.
    m_id = id;
    m_largeIcons = largeIcons;
    m_header = CopyBitmapRect(header, headerRect);
    m_footer = CopyBitmapRect(footer, footerRect);
    if (!RegisterWindowClass())
        return false;
    // The returned handle is not needed: WM_NCCREATE stores it in m_hwnd. If OnCreate returns -1,
    // the window is destroyed and WM_NCDESTROY clears m_hwnd again, so the test below reports the
    // failure.
    CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                    0, 0, 0, 0, parent, reinterpret_cast<HMENU>(UINT_PTR(id)), LibraryModule(), this);
    return m_hwnd != nullptr;
}

// Builds the children in a fixed order: pager, font metrics, list, then the skin. Returning -1
// makes window creation fail, and WM_DESTROY then frees what was made so far.
LRESULT CShortcutBar::OnCreate(CREATESTRUCTW *)
{
    HINSTANCE module = LibraryModule();
    m_pager = CreateWindowExW(0, WC_PAGESCROLLERW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | PGS_VERT | PGS_AUTOSCROLL,
                              0, 0, 0, 0, m_hwnd, reinterpret_cast<HMENU>(UINT_PTR(kPagerId)), module, nullptr);
    if (!m_pager)
        return -1;
    LOGFONTW lf = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    m_boldFont = CreateFontIndirectW(&lf);
    SIZE sample = {};
    CalcTextSize(m_hwnd, L"Ag", m_boldFont, &sample);
    // Must be known before the list exists: an owner-drawn list asks for its row height while it
    // is being created, and ButtonHeight uses this value for large icons.
    m_lineHeight = sample.cy;
    // Created under the bar so its notifications and owner-draw messages come here; the
    // pager then holds it.
    m_list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED |
                                 LVS_NOCOLUMNHEADER,
                             0, 0, 0, 0, m_hwnd, reinterpret_cast<HMENU>(UINT_PTR(m_id)), module, nullptr);
    if (!m_list)
        return -1;
    SetWindowSubclass(m_list, ListSubclassProc, 0, 0);
    // Report view shows no rows without a column. The width of 100 is provisional; OnSize
    // stretches the column to the width of the bar.
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    SendMessageW(m_list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_ONECLICKACTIVATE, LVS_EX_ONECLICKACTIVATE);
    // CLR_NONE keeps the list from filling its own background.
    SendMessageW(m_list, LVM_SETBKCOLOR, 0, LPARAM(CLR_NONE));
    SetParent(m_list, m_pager);
    SendMessageW(m_pager, PGM_SETCHILD, 0, reinterpret_cast<LPARAM>(m_list));
    // Starts empty and grows by four; InsertIconItem adds to it.
    m_images = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 0, 4);
    m_headerSize = BitmapSize(m_header, {230, 0});
    m_footerSize = BitmapSize(m_footer, {230, 0});
    EnsureColorScheme();
    // The result of LoadSkin is not checked, so the bar is created whether or not a skin loads;
    // with m_skin null, ButtonHeight uses the plain sizes.
    if (g_SchemeFiles.shortcutBar)
        LoadSkin(g_SchemeFiles.shortcutBar);
    return 0;
}

// Frees the drawing resources but not the windows. It can run twice, from WM_DESTROY and from the
// destructor, so each handle is cleared once it is freed.
LRESULT CShortcutBar::OnDestroy()
{
    if (m_boldFont)
        DeleteObject(m_boldFont);
    if (m_header)
        DeleteObject(m_header);
    if (m_footer)
        DeleteObject(m_footer);
    if (m_images)
        ImageList_Destroy(m_images);
    m_boldFont = nullptr;
    m_header = m_footer = nullptr;
    m_images = nullptr;
    m_skin.reset();
    return 0;
}

int CShortcutBar::ButtonHeight() const
{
    // A skinned row is as tall as the left piece of the normal state plus the gap. With a gap of 4
    // and a piece from 10 to 50, that is 44.
    if (m_skin)
        return m_skin->gap + m_skin->states[kButtonNormal].left.bottom - m_skin->states[kButtonNormal].left.top;
    // Large icons leave room for two lines of text: a line height of 13 gives 2 * 13 + 37 = 63.
    // Small ones use a fixed 44.
    return m_largeIcons ? 2 * m_lineHeight + 37 : 44;
}

// The full height of all rows, visible or not. OnSize uses it to limit the pager, and
// OnPagerCalcSize reports it as the scrollable height; both must agree.
int CShortcutBar::ListHeight() const
{
    const int count = m_list ? int(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    return count * ButtonHeight() + (IsOldWindows() ? 2 : 0);
}

LRESULT CShortcutBar::OnMeasureItem(MEASUREITEMSTRUCT *measure)
{
    measure->itemHeight = UINT(ButtonHeight());
    return TRUE;
}

LRESULT CShortcutBar::OnSize(int cx, int cy)
{
    const int listHeight = ListHeight();
    // The pager takes what the rows need, up to the space under the header, and never a negative
    // height. With cy 400 and a header of 60, five rows of 44 give 220, while ten rows (440) are
    // cut to 340 and scroll.
    const int pagerHeight = std::max(0, std::min(int(cy - m_headerSize.cy), listHeight));
    SetWindowPos(m_pager, nullptr, 0, m_headerSize.cy, cx, pagerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(m_list, LVM_SETCOLUMNWIDTH, 0, cx);
    // When every row fits, an earlier scroll offset would leave the first rows hidden, so it is
    // reset.
    if (listHeight <= cy - m_headerSize.cy)
        SendMessageW(m_pager, PGM_SETPOS, 0, 0);
    // Makes the pager send PGN_CALCSIZE again, which OnPagerCalcSize answers with the current list
    // height.
    SendMessageW(m_pager, PGM_RECALCSIZE, 0, 0);
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return 0;
}

// Repeats OnSize for the present client area. InsertItem needs it because the pager's height
// depends on the number of rows.
void CShortcutBar::Relayout()
{
    RECT client = {};
    GetClientRect(m_hwnd, &client);
    OnSize(client.right, client.bottom);
}

// The bar itself takes no keyboard input; focus goes on to the list so that keys move between the
// buttons.
LRESULT CShortcutBar::OnSetFocus()
{
    SetFocus(m_list);
    return 0;
}

// Paints from the front backwards: each area already covered is cut out of the clip region, and
// the gradient fills what is left. This avoids flicker over the pager and keeps the gradient off
// the pictures.
LRESULT CShortcutBar::OnEraseBkgnd(HDC hdc)
{
    RECT client = {};
    GetClientRect(m_hwnd, &client);
    // The clip changes belong to this painting alone; RestoreDC undoes them before the caller gets
    // the DC back.
    const int saved = SaveDC(hdc);
    RECT pager = {};
    GetWindowRect(m_pager, &pager);
    MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT *>(&pager), 2);
    ExcludeClipRect(hdc, pager.left, pager.top, pager.right, pager.bottom);
    RECT fill = client;
    if (m_header) {
        DrawAlphaBitmap(hdc, 0, 0, 0, 0, m_header, 0, nullptr);
        ExcludeClipRect(hdc, 0, 0, m_headerSize.cx, m_headerSize.cy);
    }
    if (m_footer) {
        DrawAlphaBitmap(hdc, 0, client.bottom - m_footerSize.cy, 0, 0, m_footer, 0, nullptr);
        ExcludeClipRect(hdc, 0, client.bottom - m_footerSize.cy, m_footerSize.cx, client.bottom);
    }
    // With no picture at all, the gradient starts under the pager. Otherwise it spans the whole
    // client height, and the clip region hides the covered parts.
    if (!m_header && !m_footer)
        fill.top = pager.bottom;
    const LQACOLOR pair[2] = {g_Colors.rgb[43], g_Colors.rgb[44]};
    DrawColorPairGradient(hdc, pair, &fill, FALSE);
    RestoreDC(hdc, saved);
    return 1;
}

LRESULT CShortcutBar::OnHotTrack(NMLISTVIEW *info)
{
    LVHITTESTINFO hit = {};
    hit.pt = info->ptAction;
    // Gives -1 when the pointer is over no row, so leaving the buttons also counts as a change of
    // m_hot.
    const int hot = int(SendMessageW(m_list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (hot != m_hot) {
        m_hot = hot;
        if (IsOldWindows())
            InvalidateRect(m_list, nullptr, FALSE);
    }
    return 0;
}

LRESULT CShortcutBar::OnPagerCalcSize(NMPGCALCSIZE *info)
{
    if (info->dwFlag & PGF_CALCHEIGHT)
        info->iHeight = ListHeight();
    return 0;
}

LRESULT CShortcutBar::OnPagerScroll(NMPGSCROLL *info)
{
    // Replaces the distance the pager proposes, so each scroll step moves 8 pixels.
    info->iScroll = kPagerStep;
    return 0;
}

LRESULT CShortcutBar::OnNotify(NMHDR *header)
{
    // The sender's window is tested before the id, because the list carries m_id, which the caller
    // chooses and which may equal kPagerId.
    if (header->hwndFrom == m_list) {
        switch (header->code) {
        case LVN_HOTTRACK:
            return OnHotTrack(reinterpret_cast<NMLISTVIEW *>(header));
        case LVN_ITEMCHANGED: {
            auto *change = reinterpret_cast<NMLISTVIEW *>(header);
            // Accepts just the change from unselected to selected; focus changes and deselection
            // also arrive as LVN_ITEMCHANGED.
            const bool selects = (change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
                                 !(change->uOldState & LVIS_SELECTED);
            // The report is posted, not sent, so the list finishes its own handling first. Until
            // it is delivered, further selections are not posted.
            if (selects && !m_pending) {
                m_pending = true;
                PostMessageW(m_hwnd, WM_SHORTCUTBAR_SELECTION, WPARAM(change->iItem), change->lParam);
            }
            return 0;
        }
        case NM_CLICK:
            // Passed on unchanged and at once, so hwndFrom names the list, unlike the selection
            // report, which names the bar.
            return SendMessageW(GetParent(m_hwnd), WM_NOTIFY, m_id, reinterpret_cast<LPARAM>(header));
        }
        return 0;
    }
    if (header->idFrom == kPagerId) {
        if (header->code == PGN_CALCSIZE)
            return OnPagerCalcSize(reinterpret_cast<NMPGCALCSIZE *>(header));
        if (header->code == PGN_SCROLL)
            return OnPagerScroll(reinterpret_cast<NMPGSCROLL *>(header));
    }
    return 0;
}

void CShortcutBar::ReportSelection(int item, LPARAM data)
{
    NMLISTVIEW n = {};
    n.hdr = {m_hwnd, UINT_PTR(m_id), UINT(LVN_ITEMCHANGED)};
    n.iItem = item;
    n.uNewState = LVIS_SELECTED;
    n.uChanged = LVIF_STATE;
    n.lParam = data;
    // Cleared before the parent is called, so that a selection the parent makes while handling
    // this notification is posted too.
    m_pending = false;
    SendMessageW(GetParent(m_hwnd), WM_NOTIFY, m_id, reinterpret_cast<LPARAM>(&n));
}

// All the add and insert methods end here. Returns the new row's index, or -1 without a list or
// when the list refuses the row.
int CShortcutBar::InsertItem(int position, const wchar_t *text, int image)
{
    if (!m_list)
        return -1;
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // Appending uses the current count as the position: with three rows, the new one gets index 3.
    item.iItem = position == kShortcutBarAppend ? int(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0)) : position;
    item.pszText = const_cast<wchar_t *>(text ? text : L"");
    item.iImage = image;
    const int index = int(SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    Relayout();
    return index;
}

int CShortcutBar::AddItem(int image, const wchar_t *text)
{
    return InsertItem(kShortcutBarAppend, text, image);
}

int CShortcutBar::InsertIconItem(int position, HICON icon, const wchar_t *text)
{
    // Each call adds another picture, even for an icon used before. Without an icon or an image
    // list, the row gets image -1.
    const int image = icon && m_images ? ImageList_AddIcon(m_images, icon) : -1;
    return InsertItem(position, text, image);
}

int CShortcutBar::AddIconItem(HICON icon, const wchar_t *text)
{
    return InsertIconItem(kShortcutBarAppend, icon, text);
}

int CShortcutBar::InsertIconResourceItem(int position, HINSTANCE instance, UINT iconId, const wchar_t *text)
{
    HICON icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON, 32, 32, 0));
    const int index = InsertIconItem(position, icon, text);
    // The image list keeps its own copy of the picture, so the loaded icon can be destroyed after
    // the insert.
    if (icon)
        DestroyIcon(icon);
    return index;
}

int CShortcutBar::AddIconResourceItem(HINSTANCE instance, UINT iconId, const wchar_t *text)
{
    return InsertIconResourceItem(kShortcutBarAppend, instance, iconId, text);
}

bool CShortcutBar::SelectItem(int index, bool select)
{
    LVITEMW item = {};
    // The mask limits the change to these two bits; deselecting clears both. Selecting a row from
    // code raises LVN_ITEMCHANGED and so reaches the parent like a click.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = select ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    return m_list && SendMessageW(m_list, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&item));
}

int CShortcutBar::GetIdealWidth()
{
    // The wider picture sets the width, so neither picture is clipped.
    return std::max(m_headerSize.cx, m_footerSize.cx) + 2;
}

int CShortcutBar::GetIdealHeight()
{
    const int count = m_list ? int(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    RECT last = {};
    if (count > 0) {
        // LVM_GETITEMRECT reads the kind of rectangle wanted from the left field, then overwrites
        // the structure with the result.
        last.left = LVIR_BOUNDS;
        SendMessageW(m_list, LVM_GETITEMRECT, WPARAM(count - 1), reinterpret_cast<LPARAM>(&last));
    }
    return last.bottom + m_headerSize.cy;
}

int CShortcutBar::GetItemText(int index, wchar_t *buffer, int size)
{
    if (!m_list || !buffer || size <= 0)
        return 0;
    LVITEMW item = {};
    item.pszText = buffer;
    item.cchTextMax = size;
    return int(SendMessageW(m_list, LVM_GETITEMTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(&item)));
}

// Returns a 32-bit copy that the bar owns, so the caller keeps its own bitmap. A null or empty
// rectangle means the whole picture; a null bitmap gives null.
HBITMAP CShortcutBar::CopyBitmapRect(HBITMAP bitmap, const RECT *rect)
{
    if (!bitmap)
        return nullptr;
    const SIZE size = BitmapSize(bitmap, {0, 0});
    RECT part = {0, 0, size.cx, size.cy};
    if (rect && rect->right > rect->left && rect->bottom > rect->top)
        part = *rect;
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    void *bits = nullptr;
    HBITMAP copy = CreateDib32(part.right - part.left, part.bottom - part.top, &bits);
    if (copy) {
        HGDIOBJ oldFrom = SelectObject(from, bitmap), oldTo = SelectObject(to, copy);
        BitBlt(to, 0, 0, part.right - part.left, part.bottom - part.top, from, part.left, part.top, SRCCOPY);
        // Both bitmaps are deselected before the DCs go, since a bitmap can't be deleted while it
        // is selected into one.
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
    return copy;
}

// Measures a single line. A null font means the default GUI font, null text gives 0 by 0, and out
// must not be null.
SIZE *CShortcutBar::CalcTextSize(HWND hwnd, const wchar_t *text, HFONT font, SIZE *out)
{
    *out = {};
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    if (text)
        GetTextExtentPoint32W(hdc, text, lstrlenW(text), out);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return out;
}

LRESULT CALLBACK ShortcutBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_NCCREATE stores the pointer and again after WM_NCDESTROY; messages outside
    // that span get default handling.
    auto *bar = reinterpret_cast<CShortcutBar *>(GetWindowLongPtrW(hwnd, 0));
    if (msg == WM_NCCREATE) {
        bar = static_cast<CShortcutBar *>(reinterpret_cast<CREATESTRUCTW *>(lp)->lpCreateParams);
        if (!bar)
            return FALSE;
        bar->m_hwnd = hwnd;
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(bar));
    }
    if (!bar)
        return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_CREATE:
        return bar->OnCreate(reinterpret_cast<CREATESTRUCTW *>(lp)) == -1 ? -1 : 0;
    case WM_DESTROY:
        return bar->OnDestroy();
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, 0, 0);
        // The children are already destroyed at this point. Clearing the handles makes later calls
        // such as InsertItem fail cleanly if the object outlives its window.
        bar->m_hwnd = bar->m_pager = bar->m_list = nullptr;
        break;
    case WM_SIZE:
        return bar->OnSize(LOWORD(lp), HIWORD(lp));
    case WM_SETFOCUS:
        return bar->OnSetFocus();
    case WM_ERASEBKGND:
        return bar->OnEraseBkgnd(reinterpret_cast<HDC>(wp));
    case WM_MEASUREITEM:
        return bar->OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lp));
    case WM_DRAWITEM:
        return bar->OnDrawItem(reinterpret_cast<DRAWITEMSTRUCT *>(lp));
    case WM_NOTIFY:
        return bar->OnNotify(reinterpret_cast<NMHDR *>(lp));
    case WM_SHORTCUTBAR_SELECTION:
        bar->ReportSelection(int(wp), lp);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace lqa

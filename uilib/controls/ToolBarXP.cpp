// The XP toolbar's life and layouts: subclassing of the toolbar (and optionally its parent),
// "SetTBButtonLayout" records owned by the object, stretching and hosted windows.
#include "uilib/include/Lacquera.h"

#include <cstdlib>
#include <cstring>

#include "uilib/controls/Subclass.h"
#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/PlatformQueries.h"

namespace {

// Both window procedures are static, so this property is their only link from a window handle back
// to its object. Toolbar and parent use the same name, which means a parent window can lead to
// just one toolbar object at a time.
const wchar_t kProperty[] = L"CToolBarXP";

CToolBarXP *FromWindow(HWND hwnd)
{
    return static_cast<CToolBarXP *>(GetPropW(hwnd, kProperty));
}

// Width and application value of a button, by index or by command id; false when absent.
bool ReadButton(HWND toolbar, WPARAM button, bool byIndex, int &index, int &width, LPARAM &value)
{
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    // Without TBIF_BYINDEX the control reads the button argument as a command id.
    info.dwMask = TBIF_SIZE | TBIF_LPARAM | TBIF_COMMAND | (byIndex ? TBIF_BYINDEX : 0);
    const LRESULT found = SendMessageW(toolbar, TB_GETBUTTONINFOW, button, reinterpret_cast<LPARAM>(&info));
    // The message answers with a zero-based index and -1 for failure, so 0 is a valid first button
    // and must not be rejected.
    if (found < 0)
        return false;
    index = byIndex ? int(button) : int(found);
    width = info.cx;
    value = LPARAM(info.lParam);
    return true;
}

// The mask decides which of width and value the control applies; callers pass 0 for the one they
// leave out.
void SetButtonByIndex(HWND toolbar, int index, DWORD mask, int width, LPARAM value)
{
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    info.dwMask = mask | TBIF_BYINDEX;
    info.cx = WORD(width);
    info.lParam = DWORD_PTR(value);
    SendMessageW(toolbar, TB_SETBUTTONINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&info));
}

// Fits the hosted window into the button less its margins. With a button spanning x 10 to 110 and
// side margins of 3, x is 13 and the width 110 - 3 - 13 = 94. The rectangle is in toolbar client
// coordinates, so the window has to be a child of the toolbar first.
void PlaceHosted(HWND toolbar, int index, const TBBUTTONLAYOUT &layout)
{
    if (!layout.hwnd || !IsWindow(layout.hwnd))
        return;
    RECT r;
    if (!SendMessageW(toolbar, TB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r)))
        return;
    const int x = r.left + layout.marginLeft, y = r.top + layout.marginTop;
    SetWindowPos(layout.hwnd, nullptr, x, y, r.right - layout.marginRight - x, r.bottom - layout.marginBottom - y,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

CToolBarXP::CToolBarXP()
    : m_hwndNotify(nullptr), m_pfnOldTbProc(nullptr), m_pfnOldParentProc(nullptr), m_hwndParent(nullptr),
      m_dwFlags(0), m_layouts(nullptr), m_layoutCount(0)
{
    lqa::EnsureColorScheme();
}

// A copy shares the windows but not the subclassing or the layout records of the original.
CToolBarXP::CToolBarXP(const CToolBarXP &other) : CToolBarXP()
{
    CToolbarWindow32::operator=(other);
    m_hwndNotify = other.m_hwndNotify;
    m_dwFlags = other.m_dwFlags;
}

CToolBarXP &CToolBarXP::operator=(const CToolBarXP &other)
{
    CToolbarWindow32::operator=(other);
    m_hwndNotify = other.m_hwndNotify;
    m_dwFlags = other.m_dwFlags;
    return *this;
}

CToolBarXP::~CToolBarXP()
{
    // The old procedure goes back only while the window lives and its property still names this
    // object; a copy never subclassed anything itself, so its null pointer skips this.
    if (m_pfnOldTbProc && IsWindow(m_hWnd) && FromWindow(m_hWnd) == this) {
        lqa::SetWindowProc(m_hWnd, m_pfnOldTbProc);
        RemovePropW(m_hWnd, kProperty);
    }
    if (m_pfnOldParentProc && IsWindow(m_hwndParent) && FromWindow(m_hwndParent) == this) {
        lqa::SetWindowProc(m_hwndParent, m_pfnOldParentProc);
        RemovePropW(m_hwndParent, kProperty);
    }
    // Buttons of a toolbar that outlives the object must not point at freed records.
    if (IsWindow(m_hWnd) && m_layoutCount) {
        // Only values that match one of our records are cleared, so an application's own button
        // values survive.
        const int count = int(SendMessageW(m_hWnd, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TBBUTTON button = {};
            SendMessageW(m_hWnd, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&button));
            if (FindLayout(LPARAM(button.dwData)))
                SetButtonByIndex(m_hWnd, i, TBIF_LPARAM, 0, 0);
        }
    }
    FreeLayouts();
}

// Returns the flags as they were before the change: with 1 set, SetFlags(6) returns 1 and leaves
// 7, and ClearFlags(2) then returns 7 and leaves 5.
DWORD CToolBarXP::SetFlags(DWORD bits)
{
    const DWORD before = m_dwFlags;
    m_dwFlags |= bits;
    return before;
}

DWORD CToolBarXP::ClearFlags(DWORD bits)
{
    const DWORD before = m_dwFlags;
    m_dwFlags &= ~bits;
    return before;
}

// The saved procedures double as "already subclassed" marks, so repeated calls change nothing, and
// a later call with true can still add the parent.
void CToolBarXP::AutoCustomDraw(bool subclassParent)
{
    if (!m_pfnOldTbProc && IsWindow(m_hWnd)) {
        // The property must be in place before the procedure is swapped, or a message arriving in
        // between would find no object and bypass the toolbar's own procedure.
        SetPropW(m_hWnd, kProperty, this);
        m_pfnOldTbProc = lqa::SetWindowProc(m_hWnd, WndProcTb);
    }
    HWND parent = GetParent(m_hWnd);
    if (subclassParent && !m_pfnOldParentProc && parent) {
        m_hwndNotify = parent;
        m_hwndParent = parent;
        SetPropW(parent, kProperty, this);
        m_pfnOldParentProc = lqa::SetWindowProc(parent, WndProcParent);
    }
}

// Compares addresses and never dereferences the value, so a button may carry application data that
// is not a record. Zero matches nothing.
TBBUTTONLAYOUT *CToolBarXP::FindLayout(LPARAM value) const
{
    for (int i = 0; value && i < m_layoutCount; ++i)
        if (reinterpret_cast<LPARAM>(m_layouts[i]) == value)
            return m_layouts[i];
    return nullptr;
}

// The array holds pointers rather than records: realloc may move the array, but the record
// addresses stored in the buttons stay valid.
TBBUTTONLAYOUT *CToolBarXP::NewLayout()
{
    auto *grown = static_cast<TBBUTTONLAYOUT **>(realloc(m_layouts, sizeof(*m_layouts) * size_t(m_layoutCount + 1)));
    if (!grown)
        return nullptr;
    // Stored before the second allocation, because realloc may already have released the old
    // block. If calloc then fails, the count is unchanged and the extra slot is simply not used.
    m_layouts = grown;
    auto *layout = static_cast<TBBUTTONLAYOUT *>(calloc(1, sizeof(TBBUTTONLAYOUT)));
    if (!layout)
        return nullptr;
    layout->size = sizeof(TBBUTTONLAYOUT);
    m_layouts[m_layoutCount++] = layout;
    return layout;
}

void CToolBarXP::FreeLayouts()
{
    for (int i = 0; i < m_layoutCount; ++i)
        free(m_layouts[i]);
    free(m_layouts);
    // Resetting both members lets the destructor run this again after WM_DESTROY has already freed
    // the records.
    m_layouts = nullptr;
    m_layoutCount = 0;
}

void CToolBarXP::PlaceHostedWindows()
{
    const int count = int(SendMessageW(m_hWnd, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON button = {};
        SendMessageW(m_hWnd, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&button));
        if (const TBBUTTONLAYOUT *layout = FindLayout(LPARAM(button.dwData)))
            PlaceHosted(m_hWnd, i, *layout);
    }
}

LRESULT CToolBarXP::SetButtonLayout(WPARAM button, const TBBUTTONLAYOUT *request)
{
    // The record holds a window handle: its size is checked against this build's layout.
    if (!request || request->size < sizeof(TBBUTTONLAYOUT))
        return 0;
    int index = 0, width = 0;
    LPARAM value = 0;
    if (!ReadButton(m_hWnd, button, request->byIndex != 0, index, width, value))
        return 0;
    // A second request for the same button reuses its record; any other value the button carried
    // is replaced by the new record's address.
    TBBUTTONLAYOUT *layout = FindLayout(value);
    if (!layout) {
        layout = NewLayout();
        if (!layout)
            return 0;
        SetButtonByIndex(m_hWnd, index, TBIF_LPARAM, 0, reinterpret_cast<LPARAM>(layout));
    }
    *layout = *request;
    // A caller's structure may be larger than ours; only the part known here was copied, so the
    // stored size says so.
    layout->size = sizeof(TBBUTTONLAYOUT);
    layout->width = width;
    if (layout->flags & TBBL_STRETCH) {
        RECT client;
        GetClientRect(m_hWnd, &client);
        // The button takes up the slack of the row: client width 500, ideal width 420 and a button
        // of 60 give 500 + 60 - 420 = 140. With a client of 300 the result is -60, and the button
        // is set to 1 instead.
        layout->width = client.right + width - GetToolbarIdealSize(m_hWnd).cx;
        SetButtonByIndex(m_hWnd, index, TBIF_SIZE, layout->width < 1 ? 1 : layout->width, 0);
        SendMessageW(m_hWnd, TB_AUTOSIZE, 0, 0);
    }
    if (layout->hwnd && IsWindow(layout->hwnd)) {
        SetParent(layout->hwnd, m_hWnd);
        PlaceHosted(m_hWnd, index, *layout);
    }
    return 1;
}

LRESULT CALLBACK CToolBarXP::WndProcTb(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CToolBarXP *self = FromWindow(hwnd);
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    WNDPROC previous = self->m_pfnOldTbProc;
    if (msg == WM_RBUTTONDOWN || (msg == WM_RBUTTONUP && GetCapture() == hwnd))
        return 0;
    if (msg == WM_SETTBBUTTONLAYOUT)
        return self->SetButtonLayout(wp, reinterpret_cast<const TBBUTTONLAYOUT *>(lp));
    if (msg == WM_WINDOWPOSCHANGED && !(reinterpret_cast<WINDOWPOS *>(lp)->flags & SWP_NOSIZE)) {
        // The toolbar handles the new size first, so the button rectangles read afterwards are the
        // current ones.
        const LRESULT result = lqa::CallPrevious(previous, hwnd, msg, wp, lp);
        self->PlaceHostedWindows();
        return result;
    }
    if (msg == WM_DESTROY) {
        // Clears the value of every button, records or not, before the records are freed; the
        // toolbar itself still gets the message afterwards.
        const int count = int(SendMessageW(hwnd, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            SetButtonByIndex(hwnd, i, TBIF_LPARAM, 0, 0);
        self->FreeLayouts();
    }
    return lqa::CallPrevious(previous, hwnd, msg, wp, lp);
}

LRESULT CALLBACK CToolBarXP::WndProcParent(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CToolBarXP *self = FromWindow(hwnd);
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NOTIFY) {
        auto *header = reinterpret_cast<NMHDR *>(lp);
        // Custom draw from other children of the parent goes on to its own procedure. For our
        // toolbar the parent's handler is not asked at all.
        if (header->code == UINT(NM_CUSTOMDRAW) && header->hwndFrom == self->m_hWnd)
            return self->OnCustomDraw(header);
    }
    return lqa::CallPrevious(self->m_pfnOldParentProc, hwnd, msg, wp, lp);
}

// The command bar's bands: creation, the menu band, toolbar bands and their sizes.
#include "uilib/controls/CommandBar.h"

#include <new>

#include "uilib/controls/Subclass.h"
#include "uilib/skin/PlatformQueries.h"

namespace {

const wchar_t kParentProperty[] = L"CmdBar::ParentSubclassing";
// Marks a toolbar whose row break was asked for while layout was deferred; DeferLayout applies it
// later.
const DWORD kPendingNewRow = 1;
const DWORD kBandToolbarStyle =
    TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TRANSPARENT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE;

REBARBANDINFOW BandInfo(UINT mask)
{
    REBARBANDINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = mask;
    return info;
}

} // namespace

CCommandBar::CCommandBar() : CRefCounted(IID_ICommandBar)
{
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_COOL_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&init);
    lqa::EnsureColorScheme();
}

CCommandBar::~CCommandBar()
{
    // The windows are unhooked first, so no message can reach the object while its menu bar and
    // toolbars are being deleted. Toolbar objects handed in by a caller are not deleted.
    Detach();
    delete m_menuBar;
    for (const ToolbarEntry &entry : m_toolbars)
        if (entry.owned)
            delete entry.object;
}

// Leaves the rebar and the parent's list. The parent's list is left even when the rebar is
// already gone, so the parent's procedure never reaches a freed bar.
void CCommandBar::Detach()
{
    // The old procedure is put back only while the rebar exists. Clearing m_oldProc afterwards
    // makes a second call harmless to the window.
    if (m_hWnd && IsWindow(m_hWnd) && m_oldProc) {
        lqa::SetWindowProc(m_hWnd, m_oldProc);
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    }
    m_oldProc = nullptr;
    LeaveParent();
}

// Takes this bar off the list that all bars of one parent share. The last bar to leave restores
// the parent's procedure and deletes the shared record.
void CCommandBar::LeaveParent()
{
    if (!m_hwndParent)
        return;
    auto *record = static_cast<ParentRecord *>(IsWindow(m_hwndParent) ? GetPropW(m_hwndParent, kParentProperty)
                                                                         : nullptr);
    if (record) {
        for (size_t i = 0; i < record->bars.size(); ++i)
            if (record->bars[i] == this) {
                record->bars.erase(record->bars.begin() + long(i));
                break;
            }
        if (record->bars.empty()) {
            lqa::SetWindowProc(m_hwndParent, record->oldProc);
            RemovePropW(m_hwndParent, kParentProperty);
            delete record;
        }
    }
    m_hwndParent = nullptr;
}

void CCommandBar::Destroy(UINT flags)
{
    // Bit 0 also frees the memory; without it only the destructor runs and the storage stays with
    // the caller.
    if (flags & 1)
        delete this;
    else
        this->~CCommandBar();
}

BOOL CCommandBar::Create(DWORD style, HWND parent, UINT id, bool useChevrons)
{
    m_hWnd = CreateWindowExW(WS_EX_TOOLWINDOW, REBARCLASSNAMEW, nullptr,
                             style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_DBLCLKTOGGLE |
                                 RBS_VARHEIGHT | CCS_NODIVIDER,
                             0, 0, 0, 0, parent, reinterpret_cast<HMENU>(UINT_PTR(id)),
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!m_hWnd)
        return FALSE;
    // Stored before RebarProc is installed, so the pointer is in place from that procedure's first
    // message.
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_oldProc = lqa::SetWindowProc(m_hWnd, RebarProc);
    m_chevrons = useChevrons;
    // The parent is subclassed only for bars with chevrons.
    if (!useChevrons)
        return TRUE;
    auto *record = static_cast<ParentRecord *>(GetPropW(parent, kParentProperty));
    // The first such bar hooks the parent and creates the record; later ones only join its list,
    // so the parent is hooked once. If memory runs out here, the rebar still exists and creation
    // still succeeds, but the parent is not hooked.
    if (!record) {
        record = new (std::nothrow) ParentRecord;
        if (!record)
            return TRUE;
        record->oldProc = lqa::SetWindowProc(parent, ParentProc);
        SetPropW(parent, kParentProperty, record);
    }
    record->bars.push_back(this);
    m_hwndParent = parent;
    return TRUE;
}

int CCommandBar::BandCount() const
{
    return int(SendMessageW(m_hWnd, RB_GETBANDCOUNT, 0, 0));
}

// Asks each band for its child window, last band first, and gives -1 when none holds this one.
int CCommandBar::BandOfChild(HWND child) const
{
    for (int i = BandCount() - 1; i >= 0; --i) {
        REBARBANDINFOW info = BandInfo(RBBIM_CHILD);
        if (SendMessageW(m_hWnd, RB_GETBANDINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&info)) &&
            info.hwndChild == child)
            return i;
    }
    return -1;
}

bool CCommandBar::IsListed(const CToolBarXP *object) const
{
    for (const ToolbarEntry &entry : m_toolbars)
        if (entry.object == object)
            return true;
    return false;
}

CToolBarXP *CCommandBar::ListedOwnerOf(HWND sender) const
{
    for (const ToolbarEntry &entry : m_toolbars) {
        HWND toolbar = entry.object->m_hWnd;
        // Tooltip notifications come from the toolbar's tooltip window and not from the toolbar,
        // so either handle leads to the owner.
        if (toolbar && (sender == toolbar ||
                        sender == reinterpret_cast<HWND>(SendMessageW(toolbar, TB_GETTOOLTIPS, 0, 0))))
            return entry.object;
    }
    return nullptr;
}

// Turns a toolbar into a band. A negative index appends a new band; otherwise the band at that
// index, which must already exist, is overwritten. The toolbar's styles and separators are
// converted before the band gets it.
BOOL CCommandBar::PrepareBand(HWND toolbar, CToolBarXP *object, int index, UINT id, bool newRow)
{
    object->m_hWnd = toolbar;
    object->AutoCustomDraw(false);
    HWND parent = GetParent(toolbar);
    // TB_SETPARENT below sends the toolbar's notifications to the rebar, so the original parent is
    // remembered first, unless one is already recorded or the parent is the rebar itself.
    if (!object->m_hwndNotify && parent != m_hWnd)
        object->m_hwndNotify = parent;
    SendMessageW(toolbar, TB_SETPARENT, reinterpret_cast<WPARAM>(m_hWnd), 0);
    // Only the low 16 bits, which belong to the toolbar class, are replaced; the general window
    // styles such as visibility stay.
    SetWindowLongPtrW(toolbar, GWL_STYLE,
                      (GetWindowLongPtrW(toolbar, GWL_STYLE) & ~LONG_PTR(0xFFFF)) | LONG_PTR(kBandToolbarStyle));
    SendMessageW(toolbar, TB_SETEXTENDEDSTYLE, 0,
                 SendMessageW(toolbar, TB_GETEXTENDEDSTYLE, 0, 0) | TBSTYLE_EX_HIDECLIPPEDBUTTONS);
    const int count = int(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTONINFOW info = {};
        info.cbSize = sizeof info;
        info.dwMask = TBIF_BYINDEX | TBIF_IMAGE | TBIF_STYLE | TBIF_LPARAM | TBIF_SIZE;
        if (SendMessageW(toolbar, TB_GETBUTTONINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&info)) < 0)
            continue;
        if (!(info.fsStyle & BTNS_SEP)) {
            info.fsStyle |= BTNS_AUTOSIZE;
            info.lParam = 0;
        } else {
            TBBUTTONLAYOUT *layout = object->FindLayout(LPARAM(info.lParam));
            if (!layout)
                layout = object->NewLayout();
            // Without a layout record the separator is left as it was.
            if (!layout)
                continue;
            // A separator keeps its width in its image field.
            const int width = info.iImage > 0 ? info.iImage : info.cx ? info.cx : 8;
            // An image value of 20 gives a blank 20 wide. With neither an image value nor a width
            // the default of 8 applies, and just that width is marked as a separator.
            layout->flags = width == 8 ? TBBL_SEPARATOR : TBBL_BLANK;
            // Dropping the separator style makes it an ordinary button without a picture, and its
            // lParam then leads to the layout record.
            info.fsStyle = 0;
            info.iImage = I_IMAGENONE;
            info.cx = WORD(width);
            info.lParam = reinterpret_cast<DWORD_PTR>(layout);
        }
        SendMessageW(toolbar, TB_SETBUTTONINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&info));
    }
    REBARBANDINFOW band = BandInfo(RBBIM_STYLE | RBBIM_ID | RBBIM_CHILD | RBBIM_LPARAM);
    band.fStyle = RBBS_CHILDEDGE | RBBS_GRIPPERALWAYS | (m_chevrons ? RBBS_USECHEVRON : 0);
    band.wID = id;
    band.hwndChild = toolbar;
    band.lParam = reinterpret_cast<LPARAM>(object);
    // While layout is deferred the break is only noted on the object. Otherwise an older note is
    // cleared, so that DeferLayout does not act on it later.
    if (newRow) {
        if (m_deferred) {
            object->SetFlags(kPendingNewRow);
        } else {
            object->ClearFlags(kPendingNewRow);
            band.fStyle |= RBBS_BREAK;
        }
    }
    const BOOL ok = index < 0
                        ? BOOL(SendMessageW(m_hWnd, RB_INSERTBANDW, WPARAM(-1), reinterpret_cast<LPARAM>(&band)))
                        : BOOL(SendMessageW(m_hWnd, RB_SETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&band)));
    // In deferred mode the measuring waits for DeferLayout, which sizes the bands in one pass.
    if (!m_deferred)
        AutoSize(toolbar);
    return ok;
}

BOOL CCommandBar::SetToolBar(HWND toolbar)
{
    // The front entry of the list serves the main toolbar and is created on first use.
    if (m_toolbars.empty()) {
        CToolBarXP *first = new (std::nothrow) CToolBarXP;
        if (!first)
            return FALSE;
        m_toolbars.push_back({first, true});
    }
    CToolBarXP *first = m_toolbars.front().object;
    // The toolbar being replaced gets its old notification parent back. Clearing the field lets
    // PrepareBand record the parent of the new one.
    if (first->m_hWnd && first->m_hwndNotify && IsWindow(first->m_hWnd)) {
        SendMessageW(first->m_hWnd, TB_SETPARENT, reinterpret_cast<WPARAM>(first->m_hwndNotify), 0);
        first->m_hwndNotify = nullptr;
    }
    const int index = int(SendMessageW(m_hWnd, RB_IDTOINDEX, lqa::kToolBandId, 0));
    // A new band starts on its own row, while a replaced band keeps the row break it has now.
    bool newRow = true;
    if (index >= 0) {
        REBARBANDINFOW info = BandInfo(RBBIM_STYLE);
        SendMessageW(m_hWnd, RB_GETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&info));
        newRow = (info.fStyle & RBBS_BREAK) != 0;
        SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
    }
    PrepareBand(toolbar, first, index, lqa::kToolBandId, newRow);
    if (index >= 0) {
        SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
        // Nothing was painted while redrawing was off, so the whole bar is marked for painting.
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    return TRUE;
}

BOOL CCommandBar::AddToolBar(HWND toolbar, bool newRow, UINT id)
{
    CToolBarXP *object = new (std::nothrow) CToolBarXP;
    if (!object)
        return FALSE;
    m_toolbars.push_back({object, true});
    // The offset keeps the caller's ids apart from the bar's own bands; Show adds the same offset
    // to find the band again.
    PrepareBand(toolbar, object, -1, id + lqa::kAddedBandBase, newRow);
    return TRUE;
}

BOOL CCommandBar::AddToolBarObject(HWND toolbar, CToolBarXP *object, int index, UINT id, bool newRow)
{
    if (!object)
        return FALSE;
    // The object stays the caller's, and the entry says so. Passing the same object again does not
    // list it twice.
    if (!IsListed(object))
        m_toolbars.push_back({object, false});
    REBARBANDINFOW band = BandInfo(0);
    // A position past the end means append. With 3 bands, index 3 becomes -1, while index 1 first
    // gets an empty band inserted there, which PrepareBand then fills.
    if (index >= 0 && index >= BandCount())
        index = -1;
    if (index >= 0 && !SendMessageW(m_hWnd, RB_INSERTBANDW, WPARAM(index), reinterpret_cast<LPARAM>(&band)))
        return FALSE;
    return PrepareBand(toolbar, object, index, id, newRow);
}

BOOL CCommandBar::SetMenu(HMENU menu)
{
    if (!m_menuBar)
        m_menuBar = new (std::nothrow) CMenuBarXP;
    const int index = int(SendMessageW(m_hWnd, RB_IDTOINDEX, lqa::kMenuBandId, 0));
    if (!m_menuBar || !m_menuBar->Create(menu, m_hWnd)) {
        // If the menu window cannot be made, an existing menu band is removed, so the bar does not
        // keep a band without a usable menu.
        if (index >= 0)
            SendMessageW(m_hWnd, RB_DELETEBAND, WPARAM(index), 0);
        return FALSE;
    }
    RECT size;
    GetWindowRect(m_menuBar->m_hWnd, &size);
    REBARBANDINFOW band = BandInfo(RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID);
    band.fStyle = RBBS_BREAK | RBBS_CHILDEDGE | RBBS_GRIPPERALWAYS;
    band.hwndChild = m_menuBar->m_hWnd;
    // The minimum size is the menu window's current size, so it has to be read after Create.
    band.cxMinChild = UINT(size.right - size.left);
    band.cyMinChild = UINT(size.bottom - size.top);
    band.wID = lqa::kMenuBandId;
    // A new menu band goes in at position 0, ahead of the toolbars.
    if (index < 0)
        return BOOL(SendMessageW(m_hWnd, RB_INSERTBANDW, 0, reinterpret_cast<LPARAM>(&band)));
    return BOOL(SendMessageW(m_hWnd, RB_SETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&band)));
}

void CCommandBar::SetBandSizes(int index, HWND toolbar, bool idealIsExtent)
{
    // The toolbar must settle its button sizes before it is measured on the next line.
    SendMessageW(toolbar, TB_AUTOSIZE, 0, 0);
    const SIZE extent = GetToolbarIdealSize(toolbar);
    REBARBANDINFOW band = BandInfo(RBBIM_CHILDSIZE | RBBIM_IDEALSIZE);
    // With chevrons the band may shrink to nothing, and the ideal width tells the rebar when
    // buttons are hidden. Without them it must not become narrower than its buttons.
    band.cxMinChild = m_chevrons ? 0 : UINT(extent.cx);
    band.cyMinChild = UINT(extent.cy);
    // An extent of 200 gives an ideal width of 196, unless the caller wants the exact extent or
    // the common controls report version 0x60000.
    band.cxIdeal = UINT(idealIsExtent || GetComCtlVersion() == 0x60000 ? extent.cx : extent.cx - 4);
    SendMessageW(m_hWnd, RB_SETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&band));
}

void CCommandBar::AutoSize(HWND toolbar)
{
    const int index = BandOfChild(toolbar);
    if (index >= 0)
        SetBandSizes(index, toolbar, false);
}

void CCommandBar::DeferLayout(bool defer)
{
    m_deferred = defer;
    // Turning deferral on only sets the flag; turning it off applies the noted row breaks and
    // sizes every listed toolbar's band.
    if (defer)
        return;
    for (int i = 0; i < BandCount(); ++i) {
        REBARBANDINFOW band = BandInfo(RBBIM_STYLE | RBBIM_LPARAM | RBBIM_CHILD);
        SendMessageW(m_hWnd, RB_GETBANDINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&band));
        auto *object = reinterpret_cast<CToolBarXP *>(band.lParam);
        // IsListed only compares addresses, so the band's lParam is not followed until it is known
        // to be a toolbar object of this bar. The menu band has none and is skipped.
        if (!object || !IsListed(object))
            continue;
        if (object->ClearFlags(kPendingNewRow) & kPendingNewRow) {
            // The mask is narrowed so that only the style is written back, not the child and
            // lParam read above.
            band.fMask = RBBIM_STYLE;
            band.fStyle |= RBBS_BREAK;
            SendMessageW(m_hWnd, RB_SETBANDINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&band));
        }
        SetBandSizes(i, band.hwndChild, true);
    }
}

void CCommandBar::ShowBand(int index, bool show)
{
    SendMessageW(m_hWnd, RB_SHOWBAND, WPARAM(index), show);
    if (show) {
        REBARBANDINFOW band = BandInfo(RBBIM_SIZE);
        SendMessageW(m_hWnd, RB_GETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&band));
        // A band can come back with no width; minimizing and then maximizing it makes the rebar
        // give it its ideal width.
        if (band.cx == 0) {
            SendMessageW(m_hWnd, RB_MINIMIZEBAND, WPARAM(index), 0);
            SendMessageW(m_hWnd, RB_MAXIMIZEBAND, WPARAM(index), TRUE);
        }
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CCommandBar::Show(UINT id, bool show)
{
    ShowBand(int(SendMessageW(m_hWnd, RB_IDTOINDEX, id + lqa::kAddedBandBase, 0)), show);
}

BOOL CCommandBar::ShowToolBar(HWND toolbar, bool show)
{
    const int index = BandOfChild(toolbar);
    // With no such band the requested state is returned unchanged.
    if (index < 0)
        return show;
    // The style is read before the change, because the return value tells whether the band was
    // visible until now.
    REBARBANDINFOW band = BandInfo(RBBIM_STYLE);
    SendMessageW(m_hWnd, RB_GETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&band));
    SendMessageW(m_hWnd, RB_SHOWBAND, WPARAM(index), show);
    return (band.fStyle & RBBS_HIDDEN) ? FALSE : TRUE;
}

BOOL CCommandBar::RemoveToolBar(HWND toolbar)
{
    const int index = BandOfChild(toolbar);
    if (index < 0)
        return FALSE;
    REBARBANDINFOW band = BandInfo(RBBIM_LPARAM);
    // The object's address is read while the band still exists; after the deletion there is
    // nothing left to ask.
    SendMessageW(m_hWnd, RB_GETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&band));
    SendMessageW(m_hWnd, RB_DELETEBAND, WPARAM(index), 0);
    // An added band's object goes with its band; the first object stays for SetToolBar.
    for (size_t i = 1; i < m_toolbars.size(); ++i)
        if (reinterpret_cast<LPARAM>(m_toolbars[i].object) == band.lParam) {
            if (m_toolbars[i].owned)
                delete m_toolbars[i].object;
            m_toolbars.erase(m_toolbars.begin() + long(i));
            break;
        }
    return TRUE;
}

LRESULT CCommandBar::OnMenuChar(UINT ch)
{
    return m_menuBar && m_menuBar->m_hWnd ? m_menuBar->MapAccelerator(ch) : 0;
}

LRESULT CCommandBar::OnSysCommand(UINT command, LPARAM param)
{
    // The system uses the low four bits of the command itself, so they are masked off before the
    // comparison.
    if (!m_menuBar || !IsWindow(m_menuBar->m_hWnd) || (command & 0xFFF0) != SC_KEYMENU)
        return 0;
    // A nonzero parameter is the character typed with Alt and is looked up as a mnemonic. Zero
    // means the menu key alone, which starts keyboard navigation with no item chosen.
    if (param)
        return m_menuBar->MapAccelerator(UINT(param));
    return m_menuBar->KeyboardLoop(true, -1);
}

void CCommandBar::GradientBackground(bool on)
{
    m_gradient = on;
    m_group = false;
}

void CCommandBar::GroupBackground(bool on)
{
    m_group = on;
    // The two backgrounds exclude each other here: switching the group off switches the gradient
    // on.
    m_gradient = !on;
}

void CCommandBar::DrawGripper(bool on)
{
    m_gripper = on;
}

void CCommandBar::SetColorScheme(int scheme)
{
    // Any value other than 0 and 1 leaves the current scheme in place.
    if (scheme == 0)
        m_scheme = &lqa::g_CommandBarScheme;
    else if (scheme == 1)
        m_scheme = &lqa::g_CommandBarViewScheme;
}

void CCommandBar::SetMenuStyle(DWORD style)
{
    // Takes effect only after SetMenu has created the menu bar.
    if (m_menuBar)
        m_menuBar->Painter().SetXPStyle(style);
}

namespace lqa {

ICommandBar *NewCommandBarObject()
{
    CCommandBar *bar = new (std::nothrow) CCommandBar;
    if (bar)
        bar->AddRef();
    // The caller receives a reference of its own, or null when memory runs out.
    return bar;
}

} // namespace lqa

/*
 * Runs a modal property sheet and connects its windows to the C++ objects. DoModal collects a
 * record from each page, whose lParam carries the page object; PageProc picks it up at
 * WM_INITDIALOG and from then on routes messages to it. The sheet itself is found through
 * t_runningSheet until its window exists, then through subclass data. Pages are held by pointer
 * and must outlive DoModal.
 */
#include "platform/atl/PropertySheet.h"

#include "platform/atl/AppModule.h"

namespace {

// The sheet being run on this thread: the sheet callback carries no user data.
thread_local CPropertySheet* t_runningSheet = nullptr;

// The window procedure and this id together name the subclass, so installing and removing must use
// the same pair.
constexpr UINT_PTR kSheetSubclassId = 0x4B57;

} // namespace

CPropertyPage::CPropertyPage(UINT templateId, const char* title) : m_templateId(templateId), m_title(title ? title : "")
{
}

const PROPSHEETPAGEA& CPropertyPage::GetPageRecord()
{
    ZeroMemory(&m_psp, sizeof m_psp);
    m_psp.dwSize = sizeof m_psp;
    m_psp.dwFlags = PSP_DEFAULT | (m_title.empty() ? 0 : PSP_USETITLE);
    m_psp.hInstance = g_Module.GetResourceInstance();
    m_psp.pszTemplate = MAKEINTRESOURCEA(m_templateId);
    // Points into m_title, so the title must not change while the record is in use.
    m_psp.pszTitle = m_title.c_str();
    m_psp.pfnDlgProc = PageProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    return m_psp;
}

void CPropertyPage::SetModified(bool changed)
{
    SendMessageA(GetPropertySheet(), changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CPropertyPage::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD)
{
    // The derived page goes first: if it returns TRUE for PSN_APPLY, OnApply is not called.
    if (ProcessPageMessage(hWnd, uMsg, wParam, lParam, lResult))
        return TRUE;
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(PSN_APPLY)) {
        lResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK CPropertyPage::PageProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Null before WM_INITDIALOG, when early messages such as WM_SETFONT arrive, and again after
    // WM_NCDESTROY.
    auto* self = reinterpret_cast<CPropertyPage*>(GetWindowLongPtrA(hWnd, DWLP_USER));
    if (uMsg == WM_INITDIALOG) {
        self = reinterpret_cast<CPropertyPage*>(reinterpret_cast<PROPSHEETPAGEA*>(lParam)->lParam);
        self->m_hWnd = hWnd;
        SetWindowLongPtrA(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self)
        return FALSE;
    LRESULT lResult = 0;
    const BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult);
    if (uMsg == WM_NCDESTROY) {
        self->m_hWnd = nullptr;
        SetWindowLongPtrA(hWnd, DWLP_USER, 0);
        return FALSE;
    }
    if (!handled)
        return uMsg == WM_INITDIALOG;  // default focus
    // For WM_INITDIALOG the return value itself decides whether the default control gets the
    // focus, so it does not go through DWLP_MSGRESULT.
    if (uMsg == WM_INITDIALOG)
        return static_cast<INT_PTR>(lResult);
    // A dialog procedure's return value only says that the message was handled; the real answer,
    // such as the PSN_APPLY result, goes here.
    SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, lResult);
    return TRUE;
}

CPropertySheet::CPropertySheet(const char* caption, UINT startPage)
    : m_caption(caption ? caption : ""), m_startPage(startPage)
{
}

INT_PTR CPropertySheet::DoModal(HWND parent)
{
    if (m_pages.empty())
        return -1;
    std::vector<PROPSHEETPAGEA> records;
    // The records are copied because the header needs them as one contiguous array.
    for (CPropertyPage* page : m_pages)
        records.push_back(page->GetPageRecord());
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_NOCONTEXTHELP;
    header.hwndParent = parent;
    header.hInstance = g_Module.GetResourceInstance();
    header.pszCaption = m_caption.c_str();
    header.nPages = static_cast<UINT>(records.size());
    header.nStartPage = m_startPage;
    header.ppsp = records.data();
    header.pfnCallback = SheetCallback;
    m_parent = parent;
    m_bCentered = false;
    // Saved and put back so that a sheet opened from within another does not leave the outer one
    // without its pointer.
    CPropertySheet* outer = t_runningSheet;
    t_runningSheet = this;
    const INT_PTR result = PropertySheetA(&header);
    t_runningSheet = outer;
    m_hWnd = nullptr;
    return result;
}

int CALLBACK CPropertySheet::SheetCallback(HWND hWnd, UINT uMsg, LPARAM)
{
    CPropertySheet* self = t_runningSheet;
    if (uMsg == PSCB_INITIALIZED && self) {
        // Set before OnSheetInitialized, so an override can already use m_hWnd.
        self->m_hWnd = hWnd;
        SetWindowSubclass(hWnd, SheetSubclass, kSheetSubclassId, reinterpret_cast<DWORD_PTR>(self));
        self->OnSheetInitialized();
    }
    return 0;
}

LRESULT CALLBACK CPropertySheet::SheetSubclass(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR refData)
{
    auto* self = reinterpret_cast<CPropertySheet*>(refData);
    if (uMsg == WM_SHOWWINDOW && wParam && !self->m_bCentered) {
        self->m_bCentered = true;
        RECT area;
        // A hidden or minimised parent has no useful position, so the work area is used.
        if (self->m_parent && IsWindowVisible(self->m_parent) && !IsIconic(self->m_parent))
            GetWindowRect(self->m_parent, &area);
        else
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        RECT rc;
        GetWindowRect(hWnd, &rc);
        // Parent from 100 to 900, sheet 400 wide: (100 + 900 - 400) / 2 = 300, leaving 200 on
        // either side.
        SetWindowPos(hWnd, nullptr, (area.left + area.right - (rc.right - rc.left)) / 2,
                     (area.top + area.bottom - (rc.bottom - rc.top)) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (uMsg == WM_NCDESTROY) {
        RemoveWindowSubclass(hWnd, SheetSubclass, kSheetSubclassId);
    }
    return DefSubclassProc(hWnd, uMsg, wParam, lParam);
}

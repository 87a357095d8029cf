/*
 * Implements a COM property page on top of a modeless dialog. The frame supplies a site and one
 * object, then calls Activate, which creates the dialog and ties it to the page through
 * DialogProc. Derived classes fill in the On... hooks for connecting, activating, applying and
 * handling messages. Edits are reported with SetDirty, which tells the site, and Apply passes them
 * to OnApplyChanges. Deactivate destroys the dialog but leaves the page ready for another
 * Activate.
 */
#include "platform/dshow/PropertyPage.h"

#include "platform/dshow/ClassFactory.h"

CBasePropertyPage::CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId)
    : CUnknown(pName, pUnk),
      m_hwnd(nullptr),
      m_Dlg(nullptr),
      m_bDirty(FALSE),
      m_TitleId(TitleId),
      m_DialogId(DialogId),
      m_bObjectSet(FALSE)
{
}

CBasePropertyPage::~CBasePropertyPage()
{
    // Covers a page that is released without a Deactivate.
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IPropertyPage)
        return GetInterface(static_cast<IPropertyPage *>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(LPPROPERTYPAGESITE pPageSite)
{
    // A site must be cleared with null before another can be set; setting twice or clearing twice
    // is E_UNEXPECTED.
    if (pPageSite) {
        if (m_pPageSite)
            return E_UNEXPECTED;
        m_pPageSite = pPageSite;
    } else {
        if (!m_pPageSite)
            return E_UNEXPECTED;
        m_pPageSite.Release();
    }
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT prect, BOOL)
{
    if (!prect)
        return E_POINTER;
    if (m_hwnd)
        return E_UNEXPECTED;
    // The page pointer arrives as lParam of WM_INITDIALOG, where DialogProc sets m_hwnd and m_Dlg
    // before this call returns.
    m_hwnd = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), hwndParent, DialogProc,
                                reinterpret_cast<LPARAM>(this));
    if (!m_hwnd)
        return E_OUTOFMEMORY;
    // Runs before the page is placed and shown, so a derived class can fill its controls first.
    OnActivate();
    Move(prect);
    return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate()
{
    if (!m_hwnd)
        return E_UNEXPECTED;
    // The frame's tab control must not keep treating the dying dialog as a control parent.
    LONG_PTR ex = GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, ex & ~LONG_PTR(WS_EX_CONTROLPARENT));
    // Called while the dialog still exists, so a derived class can still read its controls.
    OnDeactivate();
    DestroyWindow(m_hwnd);
    // Cleared so that Activate can create a new dialog and the destructor does not destroy this
    // one again.
    m_hwnd = nullptr;
    m_Dlg = nullptr;
    return S_OK;
}

// Used in place of DialogProc for the measuring dialog, so that it neither replaces m_hwnd nor
// reaches the derived class's message handling.
INT_PTR CALLBACK CBasePropertyPage::MeasureProc(HWND, UINT uMsg, WPARAM, LPARAM)
{
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(LPPROPPAGEINFO pPageInfo)
{
    if (!pPageInfo)
        return E_POINTER;
    WCHAR title[256];
    // A missing string gives 0 and so an empty title; a longer one is cut to 255 characters.
    int n = LoadStringW(g_hInst, UINT(m_TitleId), title, 256);
    if (n <= 0)
        title[0] = 0;
    // Counts the terminator: a title of 7 characters takes 16 bytes.
    size_t cb = (wcslen(title) + 1) * sizeof(WCHAR);
    // The caller owns the title and frees it with CoTaskMemFree.
    LPOLESTR pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(cb));
    if (!pszTitle)
        return E_OUTOFMEMORY;
    memcpy(pszTitle, title, cb);

    // The page size is that of its dialog, measured on a hidden instance.
    SIZE size = {0, 0};
    HWND probe = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), GetDesktopWindow(), MeasureProc, 0);
    // If the dialog cannot be created, the size stays 0 by 0 and the call still succeeds.
    if (probe) {
        RECT rc;
        GetWindowRect(probe, &rc);
        size.cx = rc.right - rc.left;
        size.cy = rc.bottom - rc.top;
        DestroyWindow(probe);
    }
    pPageInfo->cb = sizeof(PROPPAGEINFO);
    pPageInfo->pszTitle = pszTitle;
    pPageInfo->size = size;
    pPageInfo->pszDocString = nullptr;
    pPageInfo->pszHelpFile = nullptr;
    pPageInfo->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, LPUNKNOWN *ppUnk)
{
    // The page edits exactly one object: a count of 1 connects it, 0 disconnects, and a larger
    // count is refused.
    if (cObjects == 1) {
        if (!ppUnk || !*ppUnk)
            return E_POINTER;
        m_bObjectSet = TRUE;
        return OnConnect(*ppUnk);
    }
    if (cObjects == 0) {
        m_bObjectSet = FALSE;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow)
{
    if (!m_hwnd)
        return E_UNEXPECTED;
    if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE)
        return E_INVALIDARG;
    ShowWindow(m_hwnd, int(nCmdShow));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT prect)
{
    if (!prect)
        return E_POINTER;
    if (!m_hwnd)
        return E_UNEXPECTED;
    // MoveWindow takes a width and height, not corners: a rectangle of 10, 20, 210, 120 gives 200
    // by 100 at 10, 20.
    MoveWindow(m_hwnd, prect->left, prect->top, prect->right - prect->left, prect->bottom - prect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Apply()
{
    // Applying needs both a connected object and a site; a page without changes then succeeds
    // without calling OnApplyChanges.
    if (!m_bObjectSet || !m_pPageSite)
        return E_UNEXPECTED;
    if (!m_bDirty)
        return S_OK;
    HRESULT hr = OnApplyChanges();
    // After a failure the page stays dirty, so the next Apply tries again.
    if (SUCCEEDED(hr))
        m_bDirty = FALSE;
    return hr;
}

void CBasePropertyPage::SetDirty()
{
    // The flag is set even without a site, so the change is still applied later.
    m_bDirty = TRUE;
    if (m_pPageSite)
        m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

// FALSE leaves the message to the dialog manager's default handling.
INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CBasePropertyPage *page;
    if (uMsg == WM_INITDIALOG) {
        // Stored in the window so that later messages, which do not carry the pointer, can find
        // their page.
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        page = reinterpret_cast<CBasePropertyPage *>(lParam);
        if (!page)
            return FALSE;
        page->m_Dlg = hwnd;
        page->m_hwnd = hwnd;
    } else {
        page = reinterpret_cast<CBasePropertyPage *>(GetWindowLongPtrW(hwnd, DWLP_USER));
        // Messages such as WM_SETFONT come before WM_INITDIALOG, when no page is stored yet, and
        // are left to the default handling.
        if (!page)
            return FALSE;
    }
    return page->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

/*
 * Hosts the web browser control in a child window of a dialog and lets its page drive the dialog.
 * InitBrowser builds the site, activates the control, hooks its events and navigates, or hides the
 * host and calls CreateFallback when the control or the HTML engine is unavailable. Calls from the
 * page then arrive at small reference-counted COM objects that forward them to the dialog through
 * a plain back pointer. Teardown undoes the hosting and may run more than once; the event sink and
 * external object last until the destructor.
 */
#include "platform/atl/DHtmlDialog.h"

#include <exdispid.h>
#include <oleauto.h>

#include <cwchar>
#include <cwctype>
#include "base/ComRef.h"

const char kAxHostClassName[] = "AxHost";
const CLSID kClsidWebBrowser = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
const CLSID kClsidHtmlDocument = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

namespace {

const IID kIidDWebBrowserEvents2 = {0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
const IID kIidDocHostUIHandler = {0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};

// Paints the host in the window colour, so the area has a defined background while no browser
// covers it. Returning 1 tells Windows that the erasing is done.
LRESULT CALLBACK AxHostProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        GetClientRect(hWnd, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_WINDOW));
        return 1;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

template <class T>
void ReleaseAndClear(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// One IDispatch whose Invoke is the only thing that matters; the type info is not offered.
class CDispatchBase : public IDispatch {
public:
    // The extra interface id lets a sink answer for its event interface, which a connection point
    // asks for in Advise. That interface is called through IDispatch alone, so the same pointer
    // serves.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_extraIid) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG refs = InterlockedDecrement(&m_refs);
        // Tests the local copy, because m_refs is gone once the object has deleted itself.
        if (!refs)
            delete this;
        return static_cast<ULONG>(refs);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

    // Cuts the link to the dialog. COM callers may still hold this object afterwards, so the
    // Invoke overrides test m_pOwner before using it.
    void Detach() { m_pOwner = nullptr; }

protected:
    explicit CDispatchBase(CDHtmlDialogBase* owner, REFIID extra = IID_IDispatch) : m_pOwner(owner), m_extraIid(extra) {}
    virtual ~CDispatchBase() = default;

    CDHtmlDialogBase* m_pOwner;

private:
    // Starts at one, the creator's own reference, so whoever calls new must also call Release.
    LONG m_refs = 1;
    IID m_extraIid;
};

// A click handler put on one element as its onclick.
class CDHtmlClick : public CDispatchBase {
public:
    CDHtmlClick(CDHtmlDialogBase* owner, int index) : CDispatchBase(owner), m_index(index) {}
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // The browser fires an element's handler through the object's default member, hence
        // DISPID_VALUE; other ids are accepted and ignored.
        if (id == DISPID_VALUE && m_pOwner)
            m_pOwner->FireElementClick(m_index);
        return S_OK;
    }

private:
    // Position in the dialog's click table, used for the element's id and for the result that
    // closes the dialog.
    int m_index;
};

}  // namespace

// The page's `external`.
class CDHtmlExternal : public CDispatchBase {
public:
    explicit CDHtmlExternal(CDHtmlDialogBase* owner) : CDispatchBase(owner) {}
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (!names || !ids || !count)
            return E_INVALIDARG;
        HRESULT hr = S_OK;
        // Every slot gets a defined value first, so a failed lookup leaves no id unset.
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        if (!m_pOwner || FAILED(m_pOwner->GetExternalId(names[0], &ids[0])))
            hr = DISP_E_UNKNOWNNAME;
        // Names after the first would be named arguments, and none are known. The call then fails
        // as a whole, though ids[0] may already hold the member's id.
        if (count > 1)
            hr = DISP_E_UNKNOWNNAME;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                     UINT*) override
    {
        if (!m_pOwner)
            return DISP_E_MEMBERNOTFOUND;
        // Stands in for a null argument block, so the dialog's handler receives a pointer with
        // cArgs 0.
        DISPPARAMS none = {};
        return m_pOwner->InvokeExternal(id, params ? params : &none, result);
    }
};

// DWebBrowserEvents2.
class CDHtmlEventSink : public CDispatchBase {
public:
    explicit CDHtmlEventSink(CDHtmlDialogBase* owner) : CDispatchBase(owner, kIidDWebBrowserEvents2) {}
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        if (!m_pOwner || !params)
            return S_OK;
        // Arguments arrive last first.
        if (id == DISPID_BEFORENAVIGATE2 && params->cArgs == 7) {
            // BeforeNavigate2 passes the frame first, the address second and the cancel flag last,
            // so with seven arguments they sit at 6, 5 and 0.
            const VARIANT& disp = params->rgvarg[6];
            const VARIANT& url = params->rgvarg[5];
            const VARIANT& cancel = params->rgvarg[0];
            // The address usually comes as a reference to another VARIANT; one level is unwrapped,
            // and a direct value is taken as it is.
            const VARIANT* urlValue = (V_VT(&url) == (VT_VARIANT | VT_BYREF)) ? V_VARIANTREF(&url) : &url;
            // The answer can only be given through the cancel flag, so without a usable one the
            // dialog is not asked.
            if (V_VT(&cancel) != (VT_BOOL | VT_BYREF) || !V_BOOLREF(&cancel))
                return S_OK;
            const wchar_t* text = (urlValue && V_VT(urlValue) == VT_BSTR && V_BSTR(urlValue)) ? V_BSTR(urlValue) : L"";
            m_pOwner->FireBeforeNavigate(V_VT(&disp) == VT_DISPATCH ? V_DISPATCH(&disp) : nullptr, text,
                                         V_BOOLREF(&cancel));
        } else if (id == DISPID_DOCUMENTCOMPLETE && params->cArgs == 2) {
            // The frame is the first of two arguments, so it is at index 1.
            const VARIANT& disp = params->rgvarg[1];
            m_pOwner->FireDocumentComplete(V_VT(&disp) == VT_DISPATCH ? V_DISPATCH(&disp) : nullptr);
        }
        return S_OK;
    }
};

// The browser's container: client site, in-place site and frame, and document host.
class CDHtmlSite : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDocHostUIHandler {
public:
    CDHtmlSite(CDHtmlDialogBase* owner, HWND host) : m_pOwner(owner), m_hHost(host) {}
    void Detach() { m_pOwner = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // Each interface has its own base subobject, so the casts yield different addresses and
        // must match the id asked for. IUnknown always maps to the IOleClientSite base, since COM
        // compares objects by that pointer.
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
            *ppv = static_cast<IOleInPlaceFrame*>(this);
        else if (riid == kIidDocHostUIHandler)
            *ppv = static_cast<IDocHostUIHandler*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG refs = InterlockedDecrement(&m_refs);
        if (!refs)
            delete this;
        return static_cast<ULONG>(refs);
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override
    {
        if (moniker)
            *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        // Out pointers are nulled even on failure here, so a caller that ignores the result does
        // not pick up a stray value.
        if (container)
            *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) override
    {
        if (!hwnd)
            return E_POINTER;
        *hwnd = m_hHost;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    // Tells the control where it lives: this object is also its frame, and both the position and
    // the clip are the host's full client area.
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                               LPRECT clip, LPOLEINPLACEFRAMEINFO info) override
    {
        if (frame) {
            *frame = static_cast<IOleInPlaceFrame*>(this);
            // The caller receives its own reference to the frame and releases it later.
            AddRef();
        }
        if (doc)
            *doc = nullptr;
        if (pos)
            GetClientRect(m_hHost, pos);
        if (clip)
            GetClientRect(m_hHost, clip);
        if (info) {
            info->fMDIApp = FALSE;
            // The frame window is the host's parent, not the host that GetWindow returns.
            info->hwndFrame = GetParent(m_hHost);
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow / IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE means the key was not used here and the control may go on with it.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDocHostUIHandler
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override
    {
        if (!info)
            return E_POINTER;
        // The dialog chooses the browser's look and behaviour flags; once detached, none are set.
        info->dwFlags = m_pOwner ? m_pOwner->GetHostFlags() : 0;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                     IOleInPlaceUIWindow*) override
    {
        // S_OK says the host supplies its own interface, so the browser does not add menus or
        // toolbars.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override
    {
        if (key)
            *key = nullptr;
        // Without a path of its own, the host leaves the browser on its default settings key.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** target) override
    {
        if (target)
            *target = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) override
    {
        if (!external)
            return E_POINTER;
        *external = m_pOwner ? m_pOwner->GetExternalDispatch() : nullptr;
        if (!*external)
            return S_FALSE;
        (*external)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override
    {
        if (out)
            *out = nullptr;
        // S_FALSE leaves the address as the browser had it.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** out) override
    {
        if (out)
            *out = nullptr;
        return S_FALSE;
    }

private:
    // Private, so the object can't live on the stack or be deleted directly; it ends only through
    // Release.
    virtual ~CDHtmlSite() = default;
    LONG m_refs = 1;
    CDHtmlDialogBase* m_pOwner;
    HWND m_hHost;
};

bool RegisterAxHostClass()
{
    WNDCLASSEXA wc = {sizeof wc};
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // An existing registration counts as success, so the function can be called before each
    // dialog.
    if (GetClassInfoExA(instance, kAxHostClassName, &wc))
        return true;
    // The record is filled afresh after the lookup, so nothing from the query reaches the
    // registration.
    wc = {sizeof wc};
    wc.lpfnWndProc = AxHostProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = kAxHostClassName;
    return RegisterClassExA(&wc) != 0;
}

CDHtmlDialogBase::CDHtmlDialogBase() = default;

CDHtmlDialogBase::~CDHtmlDialogBase()
{
    // Comes first because Teardown unhooks the sink from the browser, and only then are the sink
    // and external object cut off and released.
    Teardown();
    if (m_pExternal) {
        m_pExternal->Detach();
        ReleaseAndClear(m_pExternal);
    }
    if (m_pSink) {
        m_pSink->Detach();
        ReleaseAndClear(m_pSink);
    }
}

bool CDHtmlDialogBase::HasHtmlEngine()
{
    // The probe creates one document object, and its outcome is kept for the life of the process.
    // COM must be initialised on the thread that asks first, or the answer stays false.
    static const bool s_hasEngine = [] {
        CComRef<IUnknown> document;
        const HRESULT hr =
            CoCreateInstance(kClsidHtmlDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&document));
        return SUCCEEDED(hr) && document;
    }();
    return s_hasEngine;
}

// Made on first use and kept by the dialog. The result is a borrowed pointer, so a caller that
// stores it adds its own reference.
IDispatch* CDHtmlDialogBase::GetExternalDispatch()
{
    if (!m_pExternal)
        m_pExternal = new CDHtmlExternal(this);
    return m_pExternal;
}

IDispatch* CDHtmlDialogBase::GetEventSink()
{
    if (!m_pSink)
        m_pSink = new CDHtmlEventSink(this);
    return m_pSink;
}

HRESULT CDHtmlDialogBase::GetExternalId(const wchar_t* name, DISPID* id)
{
    if (!name || !id)
        return E_INVALIDARG;
    for (int i = 0; i < m_nExternalCount; ++i) {
        if (_wcsicmp(m_pExternalNames[i], name) == 0) {
            *id = i + 1;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT CDHtmlDialogBase::InvokeExternal(DISPID id, DISPPARAMS* params, VARIANT* result)
{
    if (id < 1 || id > m_nExternalCount)
        return DISP_E_MEMBERNOTFOUND;
    // Prepared before the call, so a handler that writes no result returns an empty value instead
    // of leftover bytes.
    if (result)
        VariantInit(result);
    // Takes off the one that GetExternalId added, so the handler switches on the table index.
    return CallExternal(id - 1, params, result);
}

void CDHtmlDialogBase::FireBeforeNavigate(IDispatch*, const wchar_t* url, VARIANT_BOOL* cancel)
{
    *cancel = OnBeforeNavigate(url ? url : L"") ? VARIANT_TRUE : VARIANT_FALSE;
}

void CDHtmlDialogBase::FireDocumentComplete(IDispatch* disp)
{
    // Frames complete too; only the top document counts.
    if (!m_pBrowser || !disp)
        return;
    // Interface pointers of one object can differ, so both sides are reduced to IUnknown, the only
    // pointer COM guarantees to be comparable.
    CComRef<IUnknown> top;
    CComRef<IUnknown> frame;
    m_pBrowser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&top));
    disp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&frame));
    const bool isTop = top && top == frame;
    // The references are dropped before the callbacks below run.
    top.Release();
    frame.Release();
    if (!isTop)
        return;
    // Handlers are attached first, so the page's buttons already work when OnDocumentComplete is
    // called.
    BindClickEvents();
    OnDocumentComplete();
}

void CDHtmlDialogBase::FireElementClick(int index)
{
    // An index outside the table is ignored; a valid one closes the dialog with that entry's
    // result.
    if (index >= 0 && index < GetClickCount())
        EndDialog(GetClickResult(index));
}

// Returns true to cancel. Only the blank page and addresses that begin with this program's own
// resource prefix go through, whatever their case; a web link in the page is therefore stopped.
bool CDHtmlDialogBase::OnBeforeNavigate(const std::wstring& url)
{
    if (url == L"about:blank")
        return false;
    const std::wstring own = ResourceUrl(0);
    return _wcsnicmp(url.c_str(), own.c_str(), own.size()) != 0;
}

std::wstring CDHtmlDialogBase::ResourceUrl(UINT id)
{
    wchar_t module[MAX_PATH] = {};
    // Asks for one character less than the zeroed buffer holds, so the text stays terminated.
    GetModuleFileNameW(nullptr, module, MAX_PATH - 1);
    std::wstring url = L"res://";
    url += module;
    url += L"/";
    // Id 0 yields the bare prefix ending in a slash, the form that OnBeforeNavigate compares
    // against.
    if (id)
        url += std::to_wstring(id);
    return url;
}

void CDHtmlDialogBase::InitBrowser(UINT hostId, const wchar_t* url)
{
    m_hHost = GetDlgItem(static_cast<int>(hostId));
    if (m_hHost) {
        // The dialog holds the site's initial reference until Teardown.
        m_pSite = new CDHtmlSite(this, m_hHost);
        HRESULT hr = CoCreateInstance(kClsidWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                      reinterpret_cast<void**>(&m_pOleObject));
        if (SUCCEEDED(hr))
            hr = m_pOleObject->SetClientSite(static_cast<IOleClientSite*>(m_pSite));
        RECT rc;
        GetClientRect(m_hHost, &rc);
        if (SUCCEEDED(hr))
            hr = m_pOleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(m_pSite), 0,
                                      m_hHost, &rc);
        if (SUCCEEDED(hr))
            hr = m_pOleObject->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_pBrowser));
        CComRef<IConnectionPointContainer> points;
        if (SUCCEEDED(hr) && SUCCEEDED(m_pBrowser->QueryInterface(IID_IConnectionPointContainer,
                                                                  reinterpret_cast<void**>(&points)))) {
            // A failed Advise releases the point at once, since Teardown takes a held point as
            // proof of a valid cookie. Failing to hook events leaves hr alone, so the page is
            // still shown.
            if (SUCCEEDED(points->FindConnectionPoint(kIidDWebBrowserEvents2, &m_pEventPoint)) &&
                FAILED(m_pEventPoint->Advise(GetEventSink(), &m_dwEventCookie)))
                m_pEventPoint.Release();
        }
        // Clears a half-built control, which also empties m_pBrowser and so selects the fallback
        // below.
        if (FAILED(hr))
            Teardown();
    }
    // The engine is probed only when a browser exists. This flag also keeps OnSize from moving a
    // hidden host.
    m_bFallback = !m_pBrowser || !HasHtmlEngine();
    if (!m_bFallback) {
        VARIANT empty;
        VariantInit(&empty);
        // The address must be a BSTR, which this function allocates and frees around the call; a
        // null url opens the blank page.
        BSTR target = SysAllocString(url ? url : L"about:blank");
        m_pBrowser->Navigate(target, &empty, &empty, &empty, &empty);
        SysFreeString(target);
        return;
    }
    // Reached without a host control as well, hence the test; the fallback is created in both
    // cases.
    if (m_hHost)
        ShowWindow(m_hHost, SW_HIDE);
    CreateFallback();
}

void CDHtmlDialogBase::Teardown()
{
    // Unhooked first, so no event reaches the dialog while the control is closing.
    if (m_pEventPoint) {
        m_pEventPoint->Unadvise(m_dwEventCookie);
        m_pEventPoint.Release();
    }
    m_pBrowser.Release();
    if (m_pOleObject) {
        // Close comes before the site is taken away, because a closing control may still call it.
        // Passing null afterwards makes the control give up its reference.
        m_pOleObject->Close(OLECLOSE_NOSAVE);
        m_pOleObject->SetClientSite(nullptr);
        m_pOleObject.Release();
    }
    if (m_pSite) {
        // Something else may still hold the site, so it is detached before the dialog's own
        // reference goes. Nulling each pointer makes a second Teardown do nothing.
        m_pSite->Detach();
        m_pSite->Release();
        m_pSite = nullptr;
    }
}

HRESULT CDHtmlDialogBase::GetDocument(IHTMLDocument2** document)
{
    if (!document)
        return E_POINTER;
    *document = nullptr;
    if (!m_pBrowser)
        return E_FAIL;
    CComRef<IDispatch> disp;
    HRESULT hr = m_pBrowser->get_Document(&disp);
    // A success code can come with no document, so that case is turned into a failure for the
    // callers.
    if (SUCCEEDED(hr) && !disp)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = disp->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(document));
    disp.Release();
    return hr;
}

HRESULT CDHtmlDialogBase::GetElement(const wchar_t* id, IHTMLElement** element)
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    CComRef<IHTMLDocument2> document;
    HRESULT hr = GetDocument(&document);
    CComRef<IHTMLElementCollection> all;
    if (SUCCEEDED(hr))
        hr = document->get_all(&all);
    if (SUCCEEDED(hr) && !all)
        hr = E_FAIL;
    CComRef<IDispatch> found;
    if (SUCCEEDED(hr)) {
        // Looks the element up by its id; index 0 picks the first if several match.
        VARIANT name, index;
        V_VT(&name) = VT_BSTR;
        V_BSTR(&name) = SysAllocString(id);
        V_VT(&index) = VT_I4;
        V_I4(&index) = 0;
        hr = all->item(name, index, &found);
        // Frees the BSTR held in name; index owns nothing.
        VariantClear(&name);
    }
    // A missing element is reported as success with a null pointer, so it becomes E_FAIL here.
    if (SUCCEEDED(hr) && !found)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = found->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(element));
    found.Release();
    all.Release();
    document.Release();
    return hr;
}

// Returns 0 for a missing page, a missing attribute or text that is no number, so callers can't
// tell these from a written 0 and take 0 as not given.
int CDHtmlDialogBase::GetBodyAttribute(const wchar_t* name)
{
    CComRef<IHTMLDocument2> document;
    CComRef<IHTMLElement> body;
    int value = 0;
    if (SUCCEEDED(GetDocument(&document)) && SUCCEEDED(document->get_body(&body)) && body) {
        VARIANT attr;
        VariantInit(&attr);
        BSTR attrName = SysAllocString(name);
        // Converts in place, so an attribute written as the text 300 becomes the number 300, and
        // one VariantClear covers either form.
        if (SUCCEEDED(body->getAttribute(attrName, 0, &attr)) && SUCCEEDED(VariantChangeType(&attr, &attr, 0, VT_I4)))
            value = V_I4(&attr);
        SysFreeString(attrName);
        VariantClear(&attr);
    }
    body.Release();
    document.Release();
    return value;
}

void CDHtmlDialogBase::SizeToPage(int width)
{
    // Each side takes the first usable value: the argument (width only), the body's attribute, the
    // page's scroll size, and last the present client size.
    int cx = width >= 1 ? width : GetBodyAttribute(L"dlg_width");
    int cy = GetBodyAttribute(L"dlg_height");
    CComRef<IHTMLDocument2> document;
    CComRef<IHTMLElement> body;
    CComRef<IHTMLElement2> body2;
    if (SUCCEEDED(GetDocument(&document)) && SUCCEEDED(document->get_body(&body)) && body &&
        SUCCEEDED(body->QueryInterface(IID_IHTMLElement2, reinterpret_cast<void**>(&body2)))) {
        long scroll = 0;
        if (cx < 1 && SUCCEEDED(body2->get_scrollWidth(&scroll)))
            cx = static_cast<int>(scroll);
        if (cy < 1 && SUCCEEDED(body2->get_scrollHeight(&scroll)))
            cy = static_cast<int>(scroll);
    }
    body2.Release();
    body.Release();
    document.Release();
    const int maxWidth = GetBodyAttribute(L"max_width");
    const int maxHeight = GetBodyAttribute(L"max_height");
    // The limits bind a width passed by the caller too: 620 with a max_width of 500 becomes 500. A
    // limit of 0 means none.
    if (maxWidth > 0 && cx > maxWidth)
        cx = maxWidth;
    if (maxHeight > 0 && cy > maxHeight)
        cy = maxHeight;
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    if (cx < 1)
        cx = rc.right;
    if (cy < 1)
        cy = rc.bottom;
    SetClientSize(cx, cy);
}

void CDHtmlDialogBase::SetClientSize(int cx, int cy)
{
    RECT frame = {0, 0, cx, cy};
    // Grows the rectangle outwards by the borders and caption, so left and top turn negative. With
    // 3-pixel side borders, a client width of 400 runs from -3 to 403, a window width of 406.
    // FALSE means no menu bar is counted.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE)));
    SetWindowPos(m_hWnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDHtmlDialogBase::BindClickEvents()
{
    const int count = GetClickCount();
    for (int i = 0; i < count; ++i) {
        CComRef<IHTMLElement> element;
        // An id the page lacks is skipped, and the remaining elements are still bound.
        if (FAILED(GetElement(GetClickElement(i), &element)))
            continue;
        VARIANT handler;
        V_VT(&handler) = VT_DISPATCH;
        // The new handler's first reference belongs to this VARIANT. VariantClear gives it up
        // below, leaving the element's own reference to keep the handler alive.
        V_DISPATCH(&handler) = new CDHtmlClick(this, i);
        element->put_onclick(handler);
        VariantClear(&handler);
    }
}

LRESULT CDHtmlDialogBase::OnSize(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    // Left unhandled, so the message goes on to other handlers.
    bHandled = FALSE;
    if (m_hHost && !m_bFallback) {
        MoveWindow(m_hHost, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        CComRef<IOleInPlaceObject> inPlace;
        if (m_pOleObject &&
            SUCCEEDED(m_pOleObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
            // Moving the host window does not resize the control inside it, so the control gets
            // the same area, in the host's coordinates.
            RECT rc = {0, 0, LOWORD(lParam), HIWORD(lParam)};
            inPlace->SetObjectRects(&rc, &rc);
        }
    }
    return 0;
}

LRESULT CDHtmlDialogBase::OnDestroyHost(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    // Closes the control while handling the window's message; the destructor's later call then
    // finds nothing to do.
    Teardown();
    return 0;
}

const VARIANT* CDHtmlDialogBase::Arg(DISPPARAMS* params, UINT i)
{
    if (!params || i >= params->cArgs)
        return nullptr;
    // Turns a left-to-right position into the reversed storage order: with three arguments,
    // position 0 reads rgvarg[2]. Positions past the end returned null above.
    return &params->rgvarg[params->cArgs - 1 - i];
}

long CDHtmlDialogBase::ArgToLong(const VARIANT& arg)
{
    VARIANT text;
    VariantInit(&text);
    long value = 0;
    // Goes through text so that numbers and strings from the page are read alike: 42px gives 42,
    // 3.7 gives 3 without rounding, and text with no leading digits gives 0. The source argument
    // is left unchanged.
    if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(&arg), 0, VT_BSTR)) && V_BSTR(&text)) {
        const wchar_t* p = V_BSTR(&text);
        while (iswspace(*p))
            ++p;
        value = std::wcstol(p, nullptr, 10);
    }
    // Freed only after parsing, because p points into this string.
    VariantClear(&text);
    return value;
}

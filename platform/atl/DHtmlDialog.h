// Dialogs that show an HTML page in the hosted WebBrowser control: the host window class
// "AxHost" that a template names for the browser's place, the control's OLE site (client
// site, in-place site and frame, document host UI handler), the browser's events
// (BeforeNavigate2, DocumentComplete), element clicks by id, and the script object
// `external` as a table of named methods. Sizes itself to the page from the body attributes
// dlg_width, dlg_height, max_width and max_height.
//
// The browser is always created; a page is loaded only when the platform has an HTML
// engine that makes documents (HasHtmlEngine). Without one the derived dialog shows its own
// controls instead and calls the same external methods (IsFallback).
#pragma once

#include <windows.h>

#include <string>

// Before the OLE headers, whose control-message macros would rename the layer's constants.
#include "platform/atl/DialogImpl.h"

#include <exdisp.h>
#include <mshtml.h>
#include <mshtmhst.h>
#include "base/ComRef.h"

// Window class of a browser's place in a template; registered once per process.
extern const char kAxHostClassName[];
bool RegisterAxHostClass();

// {8856F961-340A-11D0-A96B-00C04FD705A2}
extern const CLSID kClsidWebBrowser;
// {25336920-03F9-11CF-8FD0-00AA00686F13}
extern const CLSID kClsidHtmlDocument;

class CDHtmlSite;
class CDHtmlExternal;
class CDHtmlEventSink;

class CDHtmlDialogBase : public CDialogImplBase {
public:
    CDHtmlDialogBase();
    ~CDHtmlDialogBase() override;

    // Whether an HTML document can be made here; decided once per process.
    static bool HasHtmlEngine();

    // The script object `external` of the page; not counted for the caller.
    IDispatch* GetExternalDispatch();
    // The browser's event sink (DWebBrowserEvents2), as the browser calls it.
    IDispatch* GetEventSink();
    IWebBrowser2* GetBrowser() const { return m_pBrowser; }
    // True when the dialog shows its own controls because no document can be made.
    bool IsFallback() const { return m_bFallback; }
    // DOCHOSTUIFLAG bits the browser asks for through GetHostInfo.
    DWORD GetHostFlags() const { return m_dwHostFlags; }
    void SetHostFlags(DWORD flags) { m_dwHostFlags = flags; }

    // Sizes the dialog to the page: the given client width, or the page's own when below 1.
    void SizeToPage(int width);
    void SetClientSize(int cx, int cy);

    // Called back by the layer's COM objects.
    HRESULT InvokeExternal(DISPID id, DISPPARAMS* params, VARIANT* result);
    HRESULT GetExternalId(const wchar_t* name, DISPID* id);
    void FireBeforeNavigate(IDispatch* disp, const wchar_t* url, VARIANT_BOOL* cancel);
    void FireDocumentComplete(IDispatch* disp);
    void FireElementClick(int index);

    BEGIN_MSG_MAP(CDHtmlDialogBase)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroyHost)
    END_MSG_MAP()

protected:
    // The page's script methods in map order; DISPIDs are the index plus one. The table
    // outlives the dialog.
    template <size_t N>
    void SetExternalNames(const wchar_t* const (&names)[N])
    {
        m_pExternalNames = names;
        m_nExternalCount = static_cast<int>(N);
    }
    virtual HRESULT CallExternal(int index, DISPPARAMS* params, VARIANT* result) = 0;
    // Element ids whose click ends the dialog, with the result each gives.
    virtual int GetClickCount() const { return 0; }
    virtual const wchar_t* GetClickElement(int index) const { (void)index; return nullptr; }
    virtual INT_PTR GetClickResult(int index) const { (void)index; return IDOK; }

    virtual void OnDocumentComplete() {}
    // True cancels the navigation. By default only the dialog's own pages load.
    virtual bool OnBeforeNavigate(const std::wstring& url);
    // No document here: the derived dialog builds its own controls.
    virtual void CreateFallback() {}

    // From WM_INITDIALOG: takes the host window hostId, creates the browser in it and loads
    // url when there is an engine, else hides it and calls CreateFallback.
    void InitBrowser(UINT hostId, const wchar_t* url);
    // The resource URL of an HTML resource of the program ("res://<module>/<id>").
    static std::wstring ResourceUrl(UINT id);
    HRESULT GetDocument(IHTMLDocument2** document);
    HRESULT GetElement(const wchar_t* id, IHTMLElement** element);
    // The whole-number value of a body attribute, 0 when absent.
    int GetBodyAttribute(const wchar_t* name);
    // The number of a script argument as decimal text; 0 when it does not read as one.
    static long ArgToLong(const VARIANT& arg);
    // The argument at position i in call order.
    static const VARIANT* Arg(DISPPARAMS* params, UINT i);

    HWND m_hHost = nullptr;

private:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled);
    LRESULT OnDestroyHost(UINT, WPARAM, LPARAM, BOOL& bHandled);
    void BindClickEvents();
    void Teardown();

    const wchar_t* const* m_pExternalNames = nullptr;
    int m_nExternalCount = 0;
    CDHtmlSite* m_pSite = nullptr;
    CDHtmlExternal* m_pExternal = nullptr;
    CDHtmlEventSink* m_pSink = nullptr;
    CComRef<IOleObject> m_pOleObject;
    CComRef<IWebBrowser2> m_pBrowser;
    CComRef<IConnectionPoint> m_pEventPoint;
    DWORD m_dwEventCookie = 0;
    DWORD m_dwHostFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    bool m_bFallback = false;
};

// T provides enum { IDD = template id }.
template <class T>
class CDHtmlDialogImpl : public CDHtmlDialogBase {
public:
    INT_PTR DoModal(HWND hParent = ::GetActiveWindow(), LPARAM initParam = 0)
    {
        RegisterAxHostClass();
        return DoModalFromTemplate(T::IDD, hParent, initParam);
    }
    HWND Create(HWND hParent, LPARAM initParam = 0)
    {
        RegisterAxHostClass();
        return CreateFromTemplate(T::IDD, hParent, initParam);
    }
};

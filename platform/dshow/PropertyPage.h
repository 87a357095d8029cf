// CBasePropertyPage: IPropertyPage whose page is a child dialog from the module's resources
// (g_hInst), titled by a string resource. A derived page overrides OnConnect/OnDisconnect
// (the object the frame gives it), OnActivate/OnDeactivate, OnApplyChanges and
// OnReceiveMessage (every dialog message; WM_INITDIALOG arrives before OnActivate).
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "platform/dshow/ComBase.h"
#include "base/ComRef.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown {
public:
    CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId);
    ~CBasePropertyPage() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    STDMETHODIMP SetPageSite(LPPROPERTYPAGESITE pPageSite) override;
    STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(LPPROPPAGEINFO pPageInfo) override;
    // One object connects (OnConnect), none disconnects (OnDisconnect).
    STDMETHODIMP SetObjects(ULONG cObjects, LPUNKNOWN *ppUnk) override;
    STDMETHODIMP Show(UINT nCmdShow) override;
    STDMETHODIMP Move(LPCRECT prect) override;
    STDMETHODIMP IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
    // Calls OnApplyChanges only while dirty; a success clears the dirty flag.
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return E_NOTIMPL; }

    virtual HRESULT OnConnect(IUnknown *) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    virtual HRESULT OnApplyChanges() { return S_OK; }
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

protected:
    // Marks the page dirty and tells the page site.
    void SetDirty();

    HWND m_hwnd;                     // the page dialog while active
    HWND m_Dlg;                      // the same, set from WM_INITDIALOG on
    CComRef<IPropertyPageSite> m_pPageSite;
    BOOL m_bDirty;
    int m_TitleId;
    int m_DialogId;
    BOOL m_bObjectSet;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK MeasureProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};

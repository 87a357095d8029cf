// The page site of a property frame, for driving a page through IPropertyPage in tests: it
// keeps every status change and counts those that mark the page dirty. Lives on the stack,
// so its reference count only guards against a page releasing it too often.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <vector>

namespace kvtest {

class CTestPageSite : public IPropertyPageSite {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
            *ppv = static_cast<IPropertyPageSite *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_ref)); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(InterlockedDecrement(&m_ref)); }
    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        statusChanges.push_back(flags);
        if (flags & PROPPAGESTATUS_DIRTY)
            ++dirtyChanges;
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID *pLocaleID) override
    {
        if (!pLocaleID)
            return E_POINTER;
        *pLocaleID = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP GetPageContainer(IUnknown **ppUnk) override
    {
        if (ppUnk)
            *ppUnk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TranslateAccelerator(MSG *) override { return E_NOTIMPL; }

    std::vector<DWORD> statusChanges;
    int dirtyChanges = 0;

private:
    volatile LONG m_ref = 1;
};

}  // namespace kvtest

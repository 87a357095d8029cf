/*
 * Turns a module's table of factory templates into COM objects. A class request scans the table
 * for the id and wraps the matching row in a factory, whose CreateInstance runs that row's create
 * function and queries the result for the requested interface. A count of server locks, together
 * with the count of live objects, decides whether the module may unload.
 */
#include "platform/dshow/ClassFactory.h"

#include <new>

volatile LONG CClassFactory::m_cLocked = 0;

CClassFactory::CClassFactory(const CFactoryTemplate *pTemplate)
    : CSingleInterface<IClassFactory>(NAME("Class factory"), IID_IClassFactory, 0), m_pTemplate(pTemplate)
{
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // An aggregated object can only hand its outer object the non-delegating unknown.
    if (pUnkOuter && riid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;

    HRESULT hr = S_OK;
    CUnknown *pObj = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    if (!pObj)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete pObj;
        return hr;
    }
    // A new CUnknown starts at count 0, so this holds it during the query: 0 to 1, 2 on success,
    // back to 1. If the query fails, the release reaches 0 and deletes the object.
    pObj->NonDelegatingAddRef();
    hr = pObj->NonDelegatingQueryInterface(riid, ppv);
    pObj->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock)
{
    if (fLock)
        InterlockedIncrement(&m_cLocked);
    else
        InterlockedDecrement(&m_cLocked);
    return S_OK;
}

HRESULT GetClassObjectFromTemplates(const CFactoryTemplate *pTemplates, int cTemplates, REFCLSID rClsID,
                                    REFIID riid, void **pv)
{
    if (!pv)
        return E_POINTER;
    *pv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory)
        return E_NOINTERFACE;
    for (int i = 0; i < cTemplates; ++i) {
        if (!pTemplates[i].IsClassID(rClsID))
            continue;
        CClassFactory *pFactory = new (std::nothrow) CClassFactory(&pTemplates[i]);
        if (!pFactory)
            return E_OUTOFMEMORY;
        pFactory->AddRef();
        HRESULT hr = pFactory->QueryInterface(riid, pv);
        pFactory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadModule()
{
    // A factory is itself a CBaseObject, so a client holding one keeps the module loaded even
    // without LockServer.
    return (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0) ? S_FALSE : S_OK;
}

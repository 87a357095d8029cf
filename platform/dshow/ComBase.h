// COM object base: object counting, the non-delegating IUnknown and aggregation.
//
// An object derives from CUnknown (and from the interfaces it serves), puts DECLARE_IUNKNOWN
// in its class body and overrides NonDelegatingQueryInterface for its own interfaces, handing
// every other id to the base. Created standalone, its owner is itself; created as part of an
// outer object, every IUnknown call on its interfaces goes to the outer object, and only the
// non-delegating unknown (what the outer object holds) answers for the inner one.
#pragma once

#include <windows.h>
#include <objbase.h>

// Same slots as IUnknown, so a pointer to it can be handed out as the inner IUnknown.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};
typedef INonDelegatingUnknown *PNDUNKNOWN;

// Counts live objects of the module so DllCanUnloadNow can answer.
class CBaseObject {
public:
    explicit CBaseObject(LPCTSTR pName);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject &) = delete;
    CBaseObject &operator=(const CBaseObject &) = delete;

    static LONG ObjectsActive() { return m_cObjects; }
    LPCTSTR Name() const { return m_pName; }

private:
    LPCTSTR m_pName;  // static text; for debugging only
    static volatile LONG m_cObjects;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // pUnk is the outer unknown, or null for a standalone object.
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr = nullptr);
    ~CUnknown() override;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The object whose IUnknown answers for this one.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

protected:
    volatile LONG m_cRef;

private:
    LPUNKNOWN const m_pUnknown;
};

// Hands out pUnk (already cast to the wanted interface) with a reference added.
HRESULT GetInterface(LPUNKNOWN pUnk, void **ppv);

// IUnknown of a standalone object serving the one interface I (enumerators, class
// factories): it starts with cRef references and deletes itself at the last Release.
template <class I>
class CSingleInterface : public I, public CBaseObject {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == m_iid)
            return GetInterface(static_cast<I *>(this), ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG ref = InterlockedDecrement(&m_cRef);
        if (ref == 0)
            delete this;
        return ULONG(ref);
    }

protected:
    CSingleInterface(LPCTSTR pName, REFIID iid, LONG cRef) : CBaseObject(pName), m_iid(iid), m_cRef(cRef) {}

private:
    const IID m_iid;
    volatile LONG m_cRef;
};

// Delegates the three IUnknown methods of every interface of the class to its owner.
#define DECLARE_IUNKNOWN                                                                   \
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv)                                   \
    {                                                                                      \
        return GetOwner()->QueryInterface(riid, ppv);                                      \
    }                                                                                      \
    STDMETHODIMP_(ULONG) AddRef() { return GetOwner()->AddRef(); }                         \
    STDMETHODIMP_(ULONG) Release() { return GetOwner()->Release(); }

// The create function of a factory template: the outer unknown and the result code.
typedef CUnknown *(CALLBACK *LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT *phr);
// Called with TRUE when the module loads and FALSE when it unloads.
typedef void(CALLBACK *LPFNInitRoutine)(BOOL bLoading, const CLSID *rclsid);

// Static object name, like the SDK's NAME() macro; kept in every build.
#ifndef NAME
#define NAME(x) TEXT(x)
#endif

// Class factory over the module's factory-template table, and the module entry points.
//
// A module defines
//     CFactoryTemplate g_Templates[] = { {L"Name", &CLSID_X, CX::CreateInstance, nullptr, &sudX}, ... };
//     int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
// and exports DllGetClassObject and DllCanUnloadNow (defined here), DllMain forwarding to
// DllEntryPoint, and DllRegisterServer/DllUnregisterServer calling AMovieDllRegisterServer2.
#pragma once

#include <windows.h>

#include "platform/dshow/ComBase.h"
#include "platform/dshow/FilterSetup.h"

struct CFactoryTemplate {
    const WCHAR *m_Name;
    const CLSID *m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER *m_pAMovieSetup_Filter;  // null for a class that is no filter

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown *CreateInstance(LPUNKNOWN pUnk, HRESULT *phr) const { return m_lpfnNew(pUnk, phr); }
};

// Defined by the module.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The module instance, recorded by DllEntryPoint (a program sets it itself when it uses
// resources through the layer, such as property-page dialogs).
extern HINSTANCE g_hInst;

class CClassFactory : public CSingleInterface<IClassFactory> {
public:
    explicit CClassFactory(const CFactoryTemplate *pTemplate);

    // Aggregation is refused unless the outer object asks for IID_IUnknown.
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void **ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    static BOOL IsLocked() { return m_cLocked > 0; }

private:
    const CFactoryTemplate *m_pTemplate;
    static volatile LONG m_cLocked;
};

// DllGetClassObject over an explicit table (the exported one uses g_Templates).
HRESULT GetClassObjectFromTemplates(const CFactoryTemplate *pTemplates, int cTemplates, REFCLSID rClsID,
                                    REFIID riid, void **pv);
// S_OK when no object of the module lives and no factory lock is held.
HRESULT CanUnloadModule();

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void **pv);
STDAPI DllCanUnloadNow();
// Records the module instance and runs the templates' init routines on attach and detach.
extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);

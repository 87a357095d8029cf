// Filter registration records (the AMOVIESETUP records mingw-w64 lacks) and the module
// registration that DllRegisterServer/DllUnregisterServer call.
#pragma once

#include <windows.h>
#include <dshow.h>

// Layout-identical to REGPINTYPES.
struct AMOVIESETUP_MEDIATYPE {
    const CLSID *clsMajorType;
    const CLSID *clsMinorType;
};

// Layout-identical to REGFILTERPINS, with a const pin name so tables can use literals.
struct AMOVIESETUP_PIN {
    const WCHAR *strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID *clsConnectsToFilter;
    const WCHAR *strConnectsToPin;
    UINT nMediaTypes;
    const AMOVIESETUP_MEDIATYPE *lpMediaType;
};

struct AMOVIESETUP_FILTER {
    const CLSID *clsID;
    const WCHAR *strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN *lpPin;
};

typedef AMOVIESETUP_MEDIATYPE *PAMOVIESETUP_MEDIATYPE, *LPAMOVIESETUP_MEDIATYPE;
typedef AMOVIESETUP_PIN *PAMOVIESETUP_PIN, *LPAMOVIESETUP_PIN;
typedef AMOVIESETUP_FILTER *PAMOVIESETUP_FILTER, *LPAMOVIESETUP_FILTER;

struct CFactoryTemplate;

// Registers (TRUE) or removes (FALSE) the COM server keys of every template and the filters
// of those that carry filter data, in CLSID_LegacyAmFilterCategory. Registering writes the
// class keys first and then the filters; removing goes the other way. Returns the first
// failure; a filter that is already gone counts as removed.
HRESULT AMovieSetupRegisterTemplates(const CFactoryTemplate *pTemplates, int cTemplates, HMODULE hModule,
                                     BOOL bRegister);

// The same over the module's g_Templates table and g_hInst.
STDAPI AMovieDllRegisterServer2(BOOL bRegister);

// HKCR\CLSID\{clsid} = name, InprocServer32 = path with ThreadingModel "Both".
HRESULT AMovieSetupRegisterServer(const CLSID &clsServer, LPCWSTR szDescription, LPCWSTR szFileName,
                                  LPCWSTR szThreadingModel = L"Both", LPCWSTR szServerType = L"InprocServer32");
// Deletes HKCR\CLSID\{clsid} with everything below it; S_OK when it is not there.
HRESULT AMovieSetupUnregisterServer(const CLSID &clsServer);

// Registers or unregisters one filter through IFilterMapper2 (IFilterMapper when the
// system has no IFilterMapper2).
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER *pSetup, BOOL bRegister);

/*
 * Writes and removes the registry entries that let COM create a module's classes and let
 * DirectShow find its filters. AMovieSetupRegisterTemplates drives the work: it resolves the
 * module's path, initialises COM, then walks the template table. Class keys are written directly
 * to the registry, while filter data goes through the filter mapper, with the older mapper
 * interface as a fallback. Registration stops at the first failure, whereas removal carries on,
 * and entries that are already gone count as removed.
 */
#include "platform/dshow/FilterSetup.h"

#include <cstddef>

#include <strsafe.h>

#include "base/log/StepLog.h"
#include "platform/dshow/ClassFactory.h"
#include "base/ComRef.h"

// The setup tables are handed to the mapper by a pointer cast in AMovieSetupRegisterFilter, not
// copied field by field. These checks stop the build if the two layouts drift apart.
static_assert(sizeof(AMOVIESETUP_MEDIATYPE) == sizeof(REGPINTYPES), "AMOVIESETUP_MEDIATYPE layout");
static_assert(sizeof(AMOVIESETUP_PIN) == sizeof(REGFILTERPINS), "AMOVIESETUP_PIN layout");
static_assert(offsetof(AMOVIESETUP_PIN, lpMediaType) == offsetof(REGFILTERPINS, lpMediaType),
              "AMOVIESETUP_PIN layout");
static_assert(offsetof(AMOVIESETUP_PIN, strConnectsToPin) == offsetof(REGFILTERPINS, strConnectsToPin),
              "AMOVIESETUP_PIN layout");

namespace {

// "CLSID\{xxxxxxxx-...}"
bool ClassKeyName(const CLSID &clsid, WCHAR (&key)[64])
{
    WCHAR guid[40];
    if (!StringFromGUID2(clsid, guid, 40))
        return false;
    // A GUID string has 38 characters, so the key takes 6 + 38 plus the terminator, 45 of the 64
    // available.
    return SUCCEEDED(StringCchPrintfW(key, 64, L"CLSID\\%ls", guid));
}

HRESULT SetString(HKEY hKey, LPCWSTR valueName, LPCWSTR value)
{
    // REG_SZ data is sized in bytes and includes the terminator: "Both" takes (4 + 1) * 2 = 10.
    DWORD cb = DWORD((wcslen(value) + 1) * sizeof(WCHAR));
    LONG rc = RegSetValueExW(hKey, valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(value), cb);
    return HRESULT_FROM_WIN32(rc);
}

bool IsNotFound(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// Registers through the older interface, which takes the filter, its pins and their types in
// separate calls. A filter with two pins of three types each needs 1 + 2 + 6 = 9 calls.
HRESULT RegisterWithMapper1(const AMOVIESETUP_FILTER *pSetup, BOOL bRegister)
{
    CComRef<IFilterMapper> pMapper;
    HRESULT hr = KV_STEP(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                           reinterpret_cast<void **>(&pMapper)));
    if (FAILED(hr))
        return hr;
    if (!bRegister) {
        hr = pMapper->UnregisterFilter(*pSetup->clsID);
        if (IsNotFound(hr))
            hr = S_OK;
        return KV_STEP(hr);
    }
    hr = KV_STEP(pMapper->RegisterFilter(*pSetup->clsID, pSetup->strName, pSetup->dwMerit));
    // A pin must exist before its types, which refer to it by name. The first failure ends both
    // loops, and what was registered up to then stays.
    for (UINT p = 0; SUCCEEDED(hr) && p < pSetup->nPins; ++p) {
        const AMOVIESETUP_PIN &pin = pSetup->lpPin[p];
        hr = KV_STEP(pMapper->RegisterPin(*pSetup->clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero,
                                           pin.bMany, pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : GUID_NULL,
                                           pin.strConnectsToPin));
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t)
            hr = KV_STEP(pMapper->RegisterPinType(*pSetup->clsID, pin.strName, *pin.lpMediaType[t].clsMajorType,
                                                   *pin.lpMediaType[t].clsMinorType));
    }
    return hr;
}

}  // namespace

HRESULT AMovieSetupRegisterServer(const CLSID &clsServer, LPCWSTR szDescription, LPCWSTR szFileName,
                                  LPCWSTR szThreadingModel, LPCWSTR szServerType)
{
    WCHAR key[64];
    if (!ClassKeyName(clsServer, key))
        return E_INVALIDARG;
    HKEY hClass = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &hClass, nullptr);
    if (rc != ERROR_SUCCESS)
        return KV_STEP(HRESULT_FROM_WIN32(rc));
    // A null value name sets the key's default value, here the description and below the server's
    // file name.
    HRESULT hr = KV_STEP(SetString(hClass, nullptr, szDescription));
    if (SUCCEEDED(hr)) {
        HKEY hServer = nullptr;
        rc = RegCreateKeyExW(hClass, szServerType, 0, nullptr, 0, KEY_WRITE, nullptr, &hServer, nullptr);
        hr = KV_STEP(HRESULT_FROM_WIN32(rc));
        if (SUCCEEDED(hr)) {
            hr = KV_STEP(SetString(hServer, nullptr, szFileName));
            if (SUCCEEDED(hr))
                hr = KV_STEP(SetString(hServer, L"ThreadingModel", szThreadingModel));
            RegCloseKey(hServer);
        }
    }
    RegCloseKey(hClass);
    return hr;
}

HRESULT AMovieSetupUnregisterServer(const CLSID &clsServer)
{
    WCHAR key[64];
    if (!ClassKeyName(clsServer, key))
        return E_INVALIDARG;
    // The whole tree has to go, because the server type is a subkey and a plain key delete refuses
    // a key that has subkeys.
    HRESULT hr = HRESULT_FROM_WIN32(RegDeleteTreeW(HKEY_CLASSES_ROOT, key));
    if (IsNotFound(hr))
        return S_OK;
    return KV_STEP(hr);
}

HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER *pSetup, BOOL bRegister)
{
    // A template without filter data has just its class key, so there is nothing to do in either
    // direction.
    if (!pSetup)
        return S_OK;
    CComRef<IFilterMapper2> pMapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void **>(&pMapper));
    // Failure to create the newer mapper is not reported; the result then comes from the older
    // one.
    if (FAILED(hr))
        return RegisterWithMapper1(pSetup, bRegister);
    if (bRegister) {
        REGFILTER2 rf2 = {};
        rf2.dwVersion = 1;
        rf2.dwMerit = pSetup->dwMerit;
        rf2.cPins = pSetup->nPins;
        // This cast relies on the layout checks at the top.
        rf2.rgPins = reinterpret_cast<const REGFILTERPINS *>(pSetup->lpPin);
        hr = KV_STEP(pMapper->RegisterFilter(*pSetup->clsID, pSetup->strName, nullptr,
                                              &CLSID_LegacyAmFilterCategory, nullptr, &rf2));
    } else {
        // The category must match the one used for registration, or the entry would not be found
        // and the call would still report success.
        hr = pMapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *pSetup->clsID);
        if (IsNotFound(hr))
            hr = S_OK;
        KV_STEP(hr);
    }
    return hr;
}

HRESULT AMovieSetupRegisterTemplates(const CFactoryTemplate *pTemplates, int cTemplates, HMODULE hModule,
                                     BOOL bRegister)
{
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(hModule, path, MAX_PATH);
    // A truncated path returns the buffer size, so the longest accepted path has 259 characters.
    // Registering a cut path would point COM at the wrong file.
    if (n == 0 || n >= MAX_PATH) {
        DWORD err = n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        // Error code 0 would convert to S_OK and hide the failure, hence the substitute.
        return KV_STEP(HRESULT_FROM_WIN32(err ? err : ERROR_INVALID_FUNCTION));
    }

    // Creating the mapper needs COM on this thread. Failure here does not stop the work, since the
    // thread may already be initialised in another mode.
    HRESULT hrCom = CoInitialize(nullptr);
    HRESULT hr = S_OK;
    if (bRegister) {
        // Class keys come before filter entries here, and removal runs the other way round, so a
        // filter is not listed before its class can be created.
        for (int i = 0; i < cTemplates && SUCCEEDED(hr); ++i)
            hr = AMovieSetupRegisterServer(*pTemplates[i].m_ClsID, pTemplates[i].m_Name, path);
        for (int i = 0; i < cTemplates && SUCCEEDED(hr); ++i)
            hr = AMovieSetupRegisterFilter(pTemplates[i].m_pAMovieSetup_Filter, TRUE);
    } else {
        // Remove as much as possible and report the first failure.
        for (int i = 0; i < cTemplates; ++i) {
            HRESULT hrOne = AMovieSetupRegisterFilter(pTemplates[i].m_pAMovieSetup_Filter, FALSE);
            if (FAILED(hrOne) && SUCCEEDED(hr))
                hr = hrOne;
        }
        for (int i = 0; i < cTemplates; ++i) {
            HRESULT hrOne = AMovieSetupUnregisterServer(*pTemplates[i].m_ClsID);
            if (FAILED(hrOne) && SUCCEEDED(hr))
                hr = hrOne;
        }
    }
    // S_FALSE also counts as success and needs its matching uninitialise; a failed CoInitialize
    // must not be balanced.
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    return hr;
}

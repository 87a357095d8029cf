// wmvcore.dll stand-in for the Wine prefix: the profile manager over the stand-in's codecs, and
// the readers of the platform's own runtime, which the prefix keeps beside it under another
// name. One runtime in the system folder thus serves the program's writers and the ASF reader
// filter (which creates its reader through this DLL) alike.
#include <windows.h>
#include <wmsdkidl.h>

#include "platform/wmvcore/WmStandInCatalogue.h"

namespace {

// The platform's runtime as the prefix copies it into the system folder.
const wchar_t kPlatformRuntime[] = L"kvwinewmvcore.dll";

template <typename Fn>
HRESULT PlatformEntry(const char *name, Fn *fn)
{
    // Loaded once and kept: readers it made live on after their creator returns.
    static HMODULE runtime = LoadLibraryW(kPlatformRuntime);
    if (!runtime)
        return HRESULT_FROM_WIN32(GetLastError());
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(runtime, name)));
    return *fn ? S_OK : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

}  // namespace

extern "C" HRESULT WINAPI WMCreateProfileManager(IWMProfileManager **manager)
{
    return CWmProfileManager::Create(StandInCatalogue(), manager);
}

extern "C" HRESULT WINAPI WMCreateReader(IUnknown *reserved, DWORD rights, IWMReader **reader)
{
    if (!reader)
        return E_POINTER;
    *reader = nullptr;
    HRESULT(WINAPI * create)(IUnknown *, DWORD, IWMReader **) = nullptr;
    const HRESULT hr = PlatformEntry("WMCreateReader", &create);
    return FAILED(hr) ? hr : create(reserved, rights, reader);
}

extern "C" HRESULT WINAPI WMCreateSyncReader(IUnknown *reserved, DWORD rights, IWMSyncReader **reader)
{
    if (!reader)
        return E_POINTER;
    *reader = nullptr;
    HRESULT(WINAPI * create)(IUnknown *, DWORD, IWMSyncReader **) = nullptr;
    const HRESULT hr = PlatformEntry("WMCreateSyncReader", &create);
    return FAILED(hr) ? hr : create(reserved, rights, reader);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}

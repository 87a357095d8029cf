// wmvcore.dll stand-in for the Wine prefix: the profile manager over the stand-in's codecs, and
// the readers of the platform's own runtime, which the prefix keeps beside it under another
// name. One runtime in the system folder thus serves the program's writers and the ASF reader
// filter (which creates its reader through this DLL) alike.
#include <windows.h>
#include <wmsdkidl.h>

#include "platform/wine/wmvcore/WmStandInCatalogue.h"

namespace {

// The platform's runtime as the prefix copies it into the system folder.
const wchar_t kPlatformRuntime[] = L"kvwinewmvcore.dll";

// A reader made by the platform's runtime through its creator of that name.
template <typename Reader>
HRESULT CreatePlatformReader(const char *name, IUnknown *reserved, DWORD rights, Reader **reader)
{
    if (!reader)
        return E_POINTER;
    *reader = nullptr;
    // Loaded once and kept: readers it made live on after their creator returns.
    static HMODULE runtime = LoadLibraryW(kPlatformRuntime);
    if (!runtime)
        return HRESULT_FROM_WIN32(GetLastError());
    using Create = HRESULT(WINAPI *)(IUnknown *, DWORD, Reader **);
    const Create create = reinterpret_cast<Create>(reinterpret_cast<void *>(GetProcAddress(runtime, name)));
    return create ? create(reserved, rights, reader) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

}  // namespace

extern "C" HRESULT WINAPI WMCreateProfileManager(IWMProfileManager **manager)
{
    return CWmProfileManager::Create(StandInCatalogue(), manager);
}

extern "C" HRESULT WINAPI WMCreateReader(IUnknown *reserved, DWORD rights, IWMReader **reader)
{
    return CreatePlatformReader("WMCreateReader", reserved, rights, reader);
}

extern "C" HRESULT WINAPI WMCreateSyncReader(IUnknown *reserved, DWORD rights, IWMSyncReader **reader)
{
    return CreatePlatformReader("WMCreateSyncReader", reserved, rights, reader);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}

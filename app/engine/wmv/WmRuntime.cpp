#include "app/engine/wmv/WmRuntime.h"

#include <string>

namespace {

using CreateProfileManagerProc = HRESULT(WINAPI*)(IWMProfileManager**);

// Loaded once and kept: the runtime's objects live as long as the program may hold them.
HMODULE g_hWmRuntime = nullptr;

HRESULT LoadSystemRuntime(HMODULE* module)
{
    if (!g_hWmRuntime) {
        WCHAR folder[MAX_PATH];
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return HRESULT_FROM_WIN32(length == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW);
        const std::wstring path = std::wstring(folder, length) + L"\\wmvcore.dll";
        // The runtime's own imports are resolved from its folder, not the program's.
        g_hWmRuntime = LoadLibraryExW(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!g_hWmRuntime)
            return HRESULT_FROM_WIN32(GetLastError());
    }
    *module = g_hWmRuntime;
    return S_OK;
}

}  // namespace

HRESULT CreateSystemWmProfileManager(IWMProfileManager** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    HMODULE module = nullptr;
    HRESULT hr = LoadSystemRuntime(&module);
    if (FAILED(hr))
        return hr;
    const auto create = reinterpret_cast<CreateProfileManagerProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "WMCreateProfileManager")));
    if (!create)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return create(manager);
}

// The functions GlobalSubclassDialog redirects in every module's import table.
#include "uilib/controls/GlobalSubclass.h"
#include "uilib/controls/ImportHooks.h"

namespace lqa {
namespace {

HMODULE WINAPI HookLoadLibraryA(LPCSTR name)
{
    HMODULE module = LoadLibraryA(name);
    PatchLoadedModule(module);
    return module;
}

HMODULE WINAPI HookLoadLibraryW(LPCWSTR name)
{
    HMODULE module = LoadLibraryW(name);
    PatchLoadedModule(module);
    return module;
}

const DWORD kDataLoads = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;

HMODULE WINAPI HookLoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags)
{
    HMODULE module = LoadLibraryExA(name, file, flags);
    if (!(flags & kDataLoads))
        PatchLoadedModule(module);
    return module;
}

HMODULE WINAPI HookLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags)
{
    HMODULE module = LoadLibraryExW(name, file, flags);
    if (!(flags & kDataLoads))
        PatchLoadedModule(module);
    return module;
}

// A replacement handed out may be called at any later time, so the library that holds it
// stays loaded for the rest of the process from then on.
FARPROC WINAPI HookGetProcAddress(HMODULE module, LPCSTR name)
{
    FARPROC found = GetProcAddress(module, name);
    if (!found)
        return nullptr;
    void *result = HookReplacementFor(reinterpret_cast<void *>(found));
    if (result != reinterpret_cast<void *>(found)) {
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&HookGetProcAddress), &self);
    }
    return reinterpret_cast<FARPROC>(result);
}

BOOL WINAPI HookAdjustWindowRect(RECT *rect, DWORD style, BOOL menu)
{
    return GsAdjustWindowRectEx(rect, style, menu, 0);
}

// Window procedures keep the character set they were set with: only the other indexes of
// a Unicode window go to the wide setter.
LONG WINAPI HookSetWindowLongA(HWND hwnd, int index, LONG value)
{
    if (index != GWLP_WNDPROC && IsWindowUnicode(hwnd))
        return SetWindowLongW(hwnd, index, value);
    return SetWindowLongA(hwnd, index, value);
}

} // namespace

void InstallDialogHooks()
{
    if (ImportHooksInstalled())
        return;
    AddImportHook("Kernel32.dll", "LoadLibraryA", reinterpret_cast<void *>(&HookLoadLibraryA), true);
    AddImportHook("Kernel32.dll", "LoadLibraryW", reinterpret_cast<void *>(&HookLoadLibraryW), true);
    AddImportHook("Kernel32.dll", "LoadLibraryExA", reinterpret_cast<void *>(&HookLoadLibraryExA), true);
    AddImportHook("Kernel32.dll", "LoadLibraryExW", reinterpret_cast<void *>(&HookLoadLibraryExW), true);
    AddImportHook("Kernel32.dll", "GetProcAddress", reinterpret_cast<void *>(&HookGetProcAddress), true);
    AddImportHook("User32.dll", "AdjustWindowRectEx", reinterpret_cast<void *>(&GsAdjustWindowRectEx), true);
    AddImportHook("User32.dll", "AdjustWindowRect", reinterpret_cast<void *>(&HookAdjustWindowRect), true);
    AddImportHook("User32.dll", "SetWindowLongA", reinterpret_cast<void *>(&HookSetWindowLongA), true);
}

} // namespace lqa

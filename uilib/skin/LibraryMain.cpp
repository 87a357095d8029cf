// The library's entry point.
#include <windows.h>

#include "uilib/controls/ImportHooks.h"
#include "uilib/skin/LibraryState.h"

// Only kernel32 work happens under the loader lock: the library lock is ready before any
// static constructor, and the default theme is read by the first export that needs it.
// Import-table hooks are taken back when the library is unloaded; at process exit (a
// reserved pointer) nothing runs that could wait on other threads' modules.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        lqa::SetLibraryModule(instance);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        lqa::RemoveImportHooks();
    }
    return TRUE;
}

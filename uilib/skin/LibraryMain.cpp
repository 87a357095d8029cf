// The library's entry point.
#include <windows.h>

#include "uilib/skin/LibraryState.h"

// Only kernel32 work happens under the loader lock: the library lock is ready before any
// static constructor, and the default theme is read by the first export that needs it.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        lqa::SetLibraryModule(instance);
    }
    return TRUE;
}

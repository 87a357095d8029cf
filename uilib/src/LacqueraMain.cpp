// Library entry and start-up exports.
#include "uilib/include/Lacquera.h"
#include "uilib/src/GdiplusHolder.h"

HINSTANCE g_hLqaInstance;

BOOL WINAPI DllMain(HINSTANCE hInst, DWORD reason, LPVOID)
{
    // GDI+ must not be started from DllMain, so only the module handle is stored here.
    if (reason == DLL_PROCESS_ATTACH)
        g_hLqaInstance = hInst;
    return TRUE;
}

int WINAPI lqaStartup(DWORD)
{
    return lqa::GetGdiplus(true) ? 1 : 0;
}

// Gives back the reference taken by one lqaStartup.
void WINAPI lqaShutdown()
{
    lqa::ReleaseGdiplus();
}

// Entry points of a filter module over its g_Templates table.
#include "platform/dshow/ClassFactory.h"
#include "platform/dshow/FilterSetup.h"

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void **pv)
{
    return GetClassObjectFromTemplates(g_Templates, g_cTemplates, rClsID, riid, pv);
}

STDAPI DllCanUnloadNow() { return CanUnloadModule(); }

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID)
{
    switch (ulReason) {
    case DLL_PROCESS_ATTACH:
        // Set before the init routines run, so they can already use it. Registration later finds
        // the module's file path through this handle; a null handle would yield the path of the
        // process executable instead.
        g_hInst = hInstance;
        // The switch handles process attach and detach alone, so thread notifications would be
        // wasted calls.
        DisableThreadLibraryCalls(hInstance);
        for (int i = 0; i < g_cTemplates; ++i)
            if (g_Templates[i].m_lpfnInit)
                g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
        break;
    case DLL_PROCESS_DETACH:
        // Detach walks the table in the same order as attach, not in reverse.
        for (int i = 0; i < g_cTemplates; ++i)
            if (g_Templates[i].m_lpfnInit)
                g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
        break;
    }
    return TRUE;
}

STDAPI AMovieDllRegisterServer2(BOOL bRegister)
{
    return AMovieSetupRegisterTemplates(g_Templates, g_cTemplates, g_hInst, bRegister);
}

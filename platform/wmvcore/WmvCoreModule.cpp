// wmvcore.dll stand-in for the Wine prefix: the profile manager over the stand-in's codecs.
// The program loads it from the system folder as it would the platform's runtime.
#include <windows.h>
#include <wmsdkidl.h>

#include "platform/wmvcore/WmStandInCatalogue.h"

extern "C" HRESULT WINAPI WMCreateProfileManager(IWMProfileManager **manager)
{
    return CWmProfileManager::Create(StandInCatalogue(), manager);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}

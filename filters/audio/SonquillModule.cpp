// Module entry points and factory table of Sonquill.ax: the audio filter and its page.
#include <windows.h>
#include <dshow.h>

#include "filters/audio/SonquillFilter.h"
#include "filters/audio/SonquillProp.h"
#include "filters/include/SonquillIds.h"
#include "platform/dshow/dshow_base.h"

namespace {

const AMOVIESETUP_MEDIATYPE sudAudioTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};

const AMOVIESETUP_PIN sudPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, sudAudioTypes},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, sudAudioTypes},
};

const AMOVIESETUP_FILTER sudSonquill = {&CLSID_Sonquill, L"Sonquill (C)", MERIT_DO_NOT_USE, 2, sudPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"Sonquill", &CLSID_Sonquill, CSonquillFilter::CreateInstance, nullptr, &sudSonquill},
    {L"Sonquill", &CLSID_SonquillPage, CSonquillProp::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

BOOL WINAPI DllMain(HINSTANCE hInst, DWORD reason, LPVOID pv) { return DllEntryPoint(hInst, reason, pv); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

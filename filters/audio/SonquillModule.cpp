// Module entry points and factory table of Sonquill.ax: the audio filter and its page, and the
// MP3 file writer.
#include <windows.h>
#include <dshow.h>

#include "filters/audio/Mp3Dest.h"
#include "filters/audio/SonquillFilter.h"
#include "filters/audio/SonquillProp.h"
#include "filters/include/SonquillIds.h"
#include "platform/dshow/dshow_base.h"

namespace {

// GUID_NULL as the subtype is a wildcard: the registration does not narrow the pins to PCM,
// although ReadPcmType accepts nothing else.
const AMOVIESETUP_MEDIATYPE sudAudioTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};

const AMOVIESETUP_PIN sudPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, sudAudioTypes},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, sudAudioTypes},
};

// MERIT_DO_NOT_USE keeps the filter out of automatic graph building, so an application has to add
// it by its CLSID.
const AMOVIESETUP_FILTER sudSonquill = {&CLSID_Sonquill, L"Sonquill (C)", MERIT_DO_NOT_USE, 2, sudPins};

const AMOVIESETUP_MEDIATYPE sudStreamTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Audio}};
const AMOVIESETUP_PIN sudMp3DestPins[] = {
    {L"In", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Out", 1, sudAudioTypes},
    {L"Out", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"In", 1, sudStreamTypes},
};
const AMOVIESETUP_FILTER sudMp3Dest = {&CLSID_Mp3Dest, L"Mp3Dest", MERIT_DO_NOT_USE, 2, sudMp3DestPins};

}  // namespace

// The base classes' class factory looks up the requested CLSID here, and registration walks the
// same table. The names g_Templates and g_cTemplates are the ones the base classes link against.
// The page has no setup data, so it is registered as a COM class but not as a filter.
CFactoryTemplate g_Templates[] = {
    {L"Sonquill", &CLSID_Sonquill, CSonquillFilter::CreateInstance, nullptr, &sudSonquill},
    {L"Sonquill", &CLSID_SonquillPage, CSonquillProp::CreateInstance, nullptr, nullptr},
    {L"Mp3Dest", &CLSID_Mp3Dest, CMp3Dest::CreateInstance, nullptr, &sudMp3Dest},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

BOOL WINAPI DllMain(HINSTANCE hInst, DWORD reason, LPVOID pv) { return DllEntryPoint(hInst, reason, pv); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

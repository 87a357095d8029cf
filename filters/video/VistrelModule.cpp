// Vistrel.ax: the module's entry points over one table of factory templates.
#include <windows.h>
#include <dshow.h>

#include "filters/include/VistrelIds.h"
#include "filters/video/IPPVideoResize.h"
#include "filters/video/IPPVideoResizeProp.h"
#include "filters/video/colorcnv/ColorCnv.h"
#include "filters/video/mp4enc/MP4Encoder.h"
#include "platform/dshow/dshow_base.h"

namespace {

const AMOVIESETUP_MEDIATYPE kResizerTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};

const AMOVIESETUP_PIN kResizerPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kResizerTypes},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kResizerTypes},
};

const AMOVIESETUP_FILTER kResizerFilter = {&CLSID_IPPVideoResize, L"IPP Video Resizer (C)", MERIT_DO_NOT_USE, 2,
                                           kResizerPins};

}  // namespace

// The module's classes in their fixed order: the resizer, then its property page
// ("IPPVideoResize page"), the colour-space converter ("VideoColorCnv") and the MPEG-4
// encoder ("MP4Encoder") as each of them is built. Only classes that can be made are listed,
// so registration never announces one that would fail to create.
CFactoryTemplate g_Templates[] = {
    {L"IPPVideoResize", &CLSID_IPPVideoResize, CIPPVideoResize::CreateInstance, nullptr, &kResizerFilter},
    {L"IPPVideoResize page", &CLSID_IPPVideoResizePage, CIPPVideoResizeProp::CreateInstance, nullptr, nullptr},
    {L"VideoColorCnv", &CLSID_VideoColorCnv, CColorCnv::CreateInstance, nullptr, &CColorCnv::s_filterSetup},
    {L"MP4Encoder", &CLSID_MP4Encoder, CMP4Encoder::CreateInstance, nullptr, &CMP4Encoder::s_filterSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

BOOL WINAPI DllMain(HINSTANCE hInst, DWORD reason, LPVOID reserved)
{
    return DllEntryPoint(hInst, reason, reserved);
}

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

// kvdvdnav.ax: the DVD navigator of the test and run prefix, registered under the platform
// navigator's class id in place of Wine's. Unregistering hands the class back to Wine's.
#include <windows.h>
#include <dshow.h>

#include "platform/dshow/dshow_base.h"
#include "platform/wine/dvdnav/DvdNavTypes.h"
#include "platform/wine/dvdnav/DvdNavigator.h"
#include "platform/dshow/FilterHelpers.h"

namespace {

const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &kSubtypeMpeg2Video}};
const AMOVIESETUP_MEDIATYPE kAudioTypes[] = {
    {&MEDIATYPE_Audio, &kSubtypeDolbyAc3}, {&MEDIATYPE_Audio, &kSubtypeMpeg2Audio}, {&MEDIATYPE_Audio, &kSubtypeDvdLpcm}};
const AMOVIESETUP_MEDIATYPE kSubpictureTypes[] = {{&MEDIATYPE_Video, &kSubtypeDvdSubpicture}};
// The number before each type array must equal that array's length, because registration reads
// that many entries through the bare pointer. The flags mark every pin as an output that exists
// exactly once.
const AMOVIESETUP_PIN kPins[] = {{L"Video", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
                                 {L"Audio", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kAudioTypes},
                                 {L"SubPicture", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kSubpictureTypes}};
// This merit keeps the filter out of automatic graph building; an application gets it by asking
// for the class id.
const AMOVIESETUP_FILTER kNavigator = {&CLSID_DVDNavigator, L"DVD Navigator", MERIT_DO_NOT_USE, 3, kPins};

// The text form of CLSID_DVDNavigator; both have to name the same class, or unregistering would
// rewrite another one's entry.
const wchar_t kServerKey[] = L"Software\\Classes\\CLSID\\{9B8C4620-2C1A-11D0-8493-00A02438AD48}\\InprocServer32";

}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"DVD Navigator", &CLSID_DVDNavigator, NewFilter<CDvdNavigator>, nullptr, &kNavigator},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID pv) { return DllEntryPoint(h, reason, pv); }
STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

// Overwrites the server entry instead of deleting it, so the class id stays registered throughout.
// RegCreateKeyExW opens the key if it exists and creates it otherwise.
STDAPI DllUnregisterServer()
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    static const wchar_t server[] = L"qdvd.dll";
    static const wchar_t model[] = L"Both";
    // sizeof includes the terminating null that a REG_SZ value needs: nine wide characters, 18
    // bytes.
    rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(server), sizeof(server));
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE *>(model), sizeof(model));
    // The key is closed whether or not the writes succeeded, and the first write error is the one
    // returned.
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(rc);
}

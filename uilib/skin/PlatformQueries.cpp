/*
 * Answers version, theme and toolbar-size questions by asking the loaded system DLLs at run time.
 * The overrides are checked before the platform is asked, and GetToolbarIdealSize picks its method
 * from GetOsVersion, so an override of the system version steers it too. The state is plain
 * globals without a lock.
 */
#include "uilib/skin/PlatformQueries.h"

#include <commctrl.h>
#include <shlwapi.h>

namespace {

DWORD g_comCtlVersion;       // cached answer of the library
DWORD g_comCtlOverride;
DWORD g_osOverride;
bool g_themeOff;

typedef HRESULT(CALLBACK *DllGetVersionFn)(DLLVERSIONINFO *);
typedef BOOL(WINAPI *IsAppThemedFn)();
typedef LONG(WINAPI *RtlGetVersionFn)(OSVERSIONINFOW *);

} // namespace

DWORD GetComCtlVersion()
{
    // The override comes before the cache and never enters it, so setting it back to 0 brings the
    // real answer back.
    if (g_comCtlOverride)
        return g_comCtlOverride;
    if (g_comCtlVersion)
        return g_comCtlVersion;
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl)
        return 0;
    auto getVersion = reinterpret_cast<DllGetVersionFn>(
        reinterpret_cast<void *>(GetProcAddress(comctl, "DllGetVersion")));
    DLLVERSIONINFO info = {sizeof info, 0, 0, 0, 0};
    // Version 5.81 becomes 0x50051. After a failure the cache stays 0 and the next call asks
    // again.
    if (getVersion && SUCCEEDED(getVersion(&info)))
        g_comCtlVersion = info.dwMajorVersion << 16 | info.dwMinorVersion;
    return g_comCtlVersion;
}

SIZE GetToolbarIdealSize(HWND toolbar)
{
    SIZE size = {0, 0};
    // Windows XP and every version after 5 answer TB_GETIDEALSIZE; 5.2 and older measure.
    const DWORD os = lqa::GetOsVersion();
    // 0x50001 is 5.1, and the high word holds the major version. An unknown version (0) takes the
    // measuring path.
    if (os == 0x50001 || HIWORD(os) > 5) {
        // The message answers one side per call: the width for FALSE, the height for TRUE.
        // Buttons placed below the toolbar's top edge need their bottom inside it too.
        SIZE height = {0, 0};
        SendMessageW(toolbar, TB_GETIDEALSIZE, FALSE, reinterpret_cast<LPARAM>(&size));
        SendMessageW(toolbar, TB_GETIDEALSIZE, TRUE, reinterpret_cast<LPARAM>(&height));
        size.cy = height.cy;
        RECT first;
        // With an ideal height of 22 and a first button ending at 24, the result is 24.
        if (SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0) > 0 &&
            SendMessageW(toolbar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) && first.bottom > size.cy)
            size.cy = first.bottom;
        return size;
    }
    const int count = int(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    // Walks back from the last button, because hidden ones at the end have no extent to count.
    // Without a visible button the size stays 0 by 0.
    for (int i = count - 1; i >= 0; --i) {
        TBBUTTON button = {};
        SendMessageW(toolbar, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&button));
        if (button.fsState & TBSTATE_HIDDEN)
            continue;
        RECT rc;
        if (SendMessageW(toolbar, TB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&rc))) {
            size.cx = rc.right;
            size.cy = rc.bottom;
        }
        break;
    }
    return size;
}

namespace lqa {

DWORD GetOsVersion()
{
    if (g_osOverride)
        return g_osOverride;
    // GetVersionEx answers with the manifest's version; the kernel's own answer is wanted.
    OSVERSIONINFOW info = {sizeof info, 0, 0, 0, 0, {0}};
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    // RtlGetVersion returns 0 on success; version 6.1 then gives 0x60001.
    if (!rtlGetVersion || rtlGetVersion(&info) != 0)
        return 0;
    return info.dwMajorVersion << 16 | info.dwMinorVersion;
}

bool IsAppThemed()
{
    if (g_themeOff)
        return false;
    HMODULE uxtheme = GetModuleHandleW(L"uxtheme.dll");
    // The DLL stays loaded after this, so later calls find it through GetModuleHandleW and do not
    // load it again.
    if (!uxtheme)
        uxtheme = LoadLibraryW(L"uxtheme.dll");
    auto themed = uxtheme ? reinterpret_cast<IsAppThemedFn>(
                                reinterpret_cast<void *>(GetProcAddress(uxtheme, "IsAppThemed")))
                          : nullptr;
    return themed && themed();
}

void OverrideComCtlVersion(DWORD version)
{
    g_comCtlOverride = version;
}

void OverrideOsVersion(DWORD version)
{
    g_osOverride = version;
}

void OverrideThemeOff(bool off)
{
    g_themeOff = off;
}

} // namespace lqa

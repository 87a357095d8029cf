// Start-up exports, the factory of the library's interfaces and scheme application.
#include "uilib/include/Lacquera.h"

#include <new>

#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/GdiplusHolder.h"
#include "uilib/skin/Skin.h"
#include "uilib/navbar/ShortcutBar.h"
#include "uilib/controls/CommandBar.h"

int lqaStartup(DWORD)
{
    lqa::EnsureColorScheme();
    return lqa::GetGdiplus(true) ? 1 : 0;
}

void lqaShutdown()
{
    lqa::ReleaseGdiplus();
}

void *lqaCreateInstance(const GUID &iid)
{
    lqa::EnsureColorScheme();
    void *object = nullptr;
    if (IsEqualGUID(iid, IID_ISkin)) {
        CSkin *skin = new (std::nothrow) CSkin;
        if (skin && FAILED(skin->QueryInterface(iid, &object)))
            delete skin;
    }
    if (IsEqualGUID(iid, IID_IShortcutBar)) {
        lqa::CShortcutBar *bar = new (std::nothrow) lqa::CShortcutBar;
        if (bar && FAILED(bar->QueryInterface(iid, &object)))
            delete bar;
    }
    if (IsEqualGUID(iid, IID_IMenu))
        object = lqa::NewMenuObject();
    if (IsEqualGUID(iid, IID_ICommandBar))
        object = lqa::NewCommandBarObject();
    return object;
}

int ApplyColorScheme(HWND hwnd, int, DWORD)
{
    wchar_t name[32] = {};
    if (!GetClassNameW(hwnd, name, 32))
        return 0;
    // An explorer bar loads the scheme's explorer-bar skin itself; a tab control takes the
    // scheme's tab skin when that file exists; nothing else has a scheme to apply.
    if (lstrcmpiW(name, L"ExplorerBar") == 0)
        return int(SendMessageW(hwnd, EBM_LOADSKINW, 0, 0));
    if (lstrcmpiW(name, L"SysTabControl32") == 0 && lqa::g_SchemeFiles.tabControl &&
        GetFileAttributesA(lqa::g_SchemeFiles.tabControl) != INVALID_FILE_ATTRIBUTES)
        return CustomizeTabControl(hwnd, nullptr);
    return 0;
}

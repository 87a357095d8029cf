// Start-up exports, the factory of the library's interfaces and scheme application.
#include "uilib/include/Lacquera.h"

#include <new>

#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/GdiplusHolder.h"
#include "uilib/skin/Skin.h"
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
    if (IsEqualGUID(iid, IID_IMenu))
        object = lqa::NewMenuObject();
    if (IsEqualGUID(iid, IID_ICommandBar))
        object = lqa::NewCommandBarObject();
    return object;
}

int ApplyColorScheme(HWND, int, DWORD)
{
    // Tab controls and explorer bars take the scheme once their painters exist; nothing else
    // has a scheme to apply.
    return 0;
}

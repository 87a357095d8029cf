// Shows the navigation bars' demo window until it is closed. Fixture skins are written into
// the current folder.
#include <windows.h>

#include <string>

#include "tests/uilib/navbar/NavBarDemo.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    kvtest::CNavBarDemo demo;
    if (!demo.Open(folder))
        return 1;
    MSG msg;
    while (IsWindow(demo.Window()) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

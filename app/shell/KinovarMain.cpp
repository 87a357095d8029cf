// Program entry: COM, the common controls, the application module, then the main loop.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "app/shell/RunMainLoop.h"
#include "platform/atl/AppModule.h"
#include "platform/atl/DHtmlDialog.h"
#include "uilib/include/Lacquera.h"

int WINAPI WinMain(HINSTANCE hInst, HINSTANCE, LPSTR commandLine, int showCommand)
{
    // A failed CoInitialize ends the program before anything else is set up, so no teardown is
    // owed.
    if (FAILED(CoInitialize(nullptr)))
        return 0;
    DefWindowProcA(nullptr, 0, 0, 0);
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    RegisterAxHostClass();
    lqaStartup(0);
    GUID libId = {};
    CoCreateGuid(&libId);
    g_Module.Init(hInst, &libId);

    const int exitCode = RunMainLoop(commandLine, showCommand);

    // Teardown runs in the reverse order of the setup; CoUninitialize comes last, after the module
    // and the library have finished.
    g_Module.Term();
    lqaShutdown();
    CoUninitialize();
    return exitCode;
}

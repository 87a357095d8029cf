// Program entry: COM, the user-interface library and one main window.
#include <windows.h>
#include <objbase.h>

#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "app/services/crash/CrashReporter.h"
#include "app/services/MainWindow.h"
#include "platform/atl/AppModule.h"
#include "platform/widgets/ListCtrl.h"
#include "uilib/include/Lacquera.h"

namespace {

const char kMainClass[] = "KinovarMainWnd";

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        RECT rc;
        GetClientRect(hWnd, &rc);
        const char text[] = "Kinovar\r\n\r\nThis build has no conversion window yet.";
        DrawTextA(hdc, text, -1, &rc, DT_CENTER | DT_NOPREFIX | DT_WORDBREAK);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(2);
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE hInst, HINSTANCE, LPSTR, int nShow)
{
    if (FAILED(CoInitialize(nullptr)))
        return 0;
    OpenLogWhenRecording();
    lqaStartup(0);
    g_Module.Init(hInst);
    // The main window's template names the list kit's class: without it the dialog
    // cannot be made.
    CListCtrl::RegisterWindowClass(hInst);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = hInst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainClass;
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    RegisterClassA(&wc);

    HWND hWnd = CreateWindowA(kMainClass, "Kinovar", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              640, 480, nullptr, nullptr, hInst, nullptr);
    int exitCode = 0;
    if (hWnd) {
        g_hMainWnd = hWnd;
        if (GetOptionStore()->GetDWORD("exceptionReport", 1) == 0)
            g_CrashReporter.Uninstall();
        ShowWindow(hWnd, nShow);
        UpdateWindow(hWnd);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        exitCode = static_cast<int>(msg.wParam);
    }

    g_Module.Term();
    lqaShutdown();
    CoUninitialize();
    return exitCode;
}

// A program that faults on purpose, with the crash reporter linked in; the test drives it and
// answers its boxes. Modes:
//   main           fault on the main thread, deep in a call chain, before any main window
//   window-main    fault on the main window's thread
//   window-worker  fault on a worker thread while the main window's thread waits
//   twice          the system's unhandled-exception entry once, then a real fault
#include "app/services/MainWindow.h"
#include "app/services/crash/CrashReporter.h"

#include <windows.h>

#include <cstring>

namespace {

volatile int* volatile g_nowhere = nullptr;

// Each call keeps a frame of its own: a volatile local cannot be folded into a loop.
__attribute__((noinline)) int Dive(int depth)
{
    volatile int mark = depth;
    if (depth == 0) {
        *g_nowhere = 1;
        return 0;
    }
    const int below = Dive(depth - 1);
    return below + mark;
}

DWORD WINAPI FaultingThread(void*)
{
    return static_cast<DWORD>(Dive(20));
}

HWND CreateMainWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KinovarCrashHelperWnd";
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowA(wc.lpszClassName, "Crash helper", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                              nullptr, nullptr, wc.hInstance, nullptr);
    g_hMainWnd = hWnd;
    return hWnd;
}

void Pump(DWORD milliseconds)
{
    const DWORD end = GetTickCount() + milliseconds;
    MSG msg;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !g_CrashReporter.IsInstalled())
        return 2;
    const char* mode = argv[1];
    if (std::strcmp(mode, "main") == 0)
        return Dive(20);
    if (std::strcmp(mode, "window-main") == 0) {
        CreateMainWindow();
        Pump(200);  // lets the window take its first messages; the reporter's verdict does not depend on it
        return Dive(20);
    }
    if (std::strcmp(mode, "window-worker") == 0) {
        CreateMainWindow();
        Pump(200);
        HANDLE thread = CreateThread(nullptr, 0, FaultingThread, nullptr, 0, nullptr);
        for (;;) {
            if (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0)
                return 3;
            Pump(0);
        }
    }
    if (std::strcmp(mode, "twice") == 0) {
        EXCEPTION_RECORD record = {};
        record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        record.ExceptionAddress = reinterpret_cast<void*>(&Dive);
        CONTEXT context = {};
        RtlCaptureContext(&context);
        EXCEPTION_POINTERS pointers = {&record, &context};
        UnhandledExceptionFilter(&pointers);
        return Dive(20);
    }
    return 2;
}

// Top-level test windows for the skinned-frame tests: a window procedure that records what
// the frame sends it, the shipped skin's path, skin files written by the test, and the
// independent reading of a skin file's rectangles through the system's own INI reader.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "uilib/include/Lacquera.h"

namespace kvtest {

struct CFrameRecord {
    std::vector<WPARAM> commands;     // WM_COMMAND wParams
    std::vector<WPARAM> sysCommands;  // WM_SYSCOMMAND wParams
    struct Notify {
        UINT size, stage;
        HDC hdc;
        RECT rect;
    };
    std::vector<Notify> notifies;     // "SFWM_NOTIFY"
};

inline CFrameRecord &FrameRecord()
{
    static CFrameRecord record;
    return record;
}

inline LRESULT CALLBACK RecordingFrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CFrameRecord &r = FrameRecord();
    if (msg == WM_COMMAND)
        r.commands.push_back(wp);
    else if (msg == WM_SYSCOMMAND)
        r.sysCommands.push_back(wp);
    else if (msg == WM_SFWM_NOTIFY && lp) {
        const auto *n = reinterpret_cast<const SKINFRAMENOTIFY *>(lp);
        r.notifies.push_back({n->size, n->stage, n->hdc, n->rect});
    } else if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// A visible overlapped window (caption, system menu, sizing frame, both boxes).
inline HWND CreateFrameWindow(const wchar_t *title, int x, int y, int w, int h, DWORD style = WS_OVERLAPPEDWINDOW)
{
    static ATOM s_class = 0;
    if (!s_class) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = RecordingFrameProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = L"lqa.FrameTest";
        s_class = RegisterClassW(&wc);
    }
    HWND hwnd = CreateWindowExW(0, L"lqa.FrameTest", title, style, x, y, w, h, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (hwnd) {
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
    }
    return hwnd;
}

inline std::string ExeFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// The skin the build installs beside the programs.
inline std::string ShippedSkin()
{
    return ExeFolder() + "Skin\\Skin.inf";
}

// x, y, w, h (or margins) of a key, read with the system's INI reader; false when absent.
inline bool SkinQuad(const std::string &file, const char *section, const char *key, int out[4])
{
    char text[128] = {};
    GetPrivateProfileStringA(section, key, "", text, sizeof text, file.c_str());
    if (!text[0])
        return false;
    int n = 0;
    const char *p = text;
    while (n < 4 && *p) {
        char *end = nullptr;
        const long v = strtol(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        out[n++] = int(v);
        p = end;
    }
    return n == 4;
}

inline void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace kvtest

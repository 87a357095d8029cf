// A message-only window of class "DsMsgWindow" that turns WM_GRAPHNOTIFY into a call of its
// object's OnGraphNotify on the thread that created the window.
#pragma once

#include <windows.h>

// Posted by the filter graph when events are queued.
constexpr UINT WM_GRAPHNOTIFY = WM_USER + 1004;

class CDSMsgWindow {
public:
    // Registers the window class once per process; creates no window yet.
    CDSMsgWindow();
    // Destroys the window; must run on the thread that created it.
    virtual ~CDSMsgWindow();
    CDSMsgWindow(const CDSMsgWindow&) = delete;
    CDSMsgWindow& operator=(const CDSMsgWindow&) = delete;

    // Called for each WM_GRAPHNOTIFY that reaches the window.
    virtual void OnGraphNotify() = 0;

    // Creates the message-only window when there is none; false when that fails.
    bool CreateMsgWindow();

    HWND m_hMsgWnd = nullptr;

private:
    // The object comes from the window's own data, never from the message: WM_GRAPHNOTIFY's
    // lParam can be posted by anyone and is not trusted.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

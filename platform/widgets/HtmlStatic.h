// A static control that shows the HTML text subset through CHtmlDrawer: margins, a
// background colour or the parent's background, link cursor, link tooltips and clicks.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "platform/widgets/HtmlDrawer.h"

#include <string>

class CHtmlStatic {
public:
    static const char kClassName[];

    CHtmlStatic();
    ~CHtmlStatic();
    CHtmlStatic(const CHtmlStatic&) = delete;
    CHtmlStatic& operator=(const CHtmlStatic&) = delete;

    // Creates the control as a child window, or takes over an existing one (a dialog's static).
    HWND Create(HWND parent, const RECT& rc, UINT id, DWORD style = WS_CHILD | WS_VISIBLE);
    bool SubclassWindow(HWND hWnd);
    HWND GetHwnd() const { return m_hWnd; }

    // The text is also the window text.
    void SetText(const char* html);
    void SetMargins(int cx, int cy);
    // A text taller than the control is drawn smaller, down to kMinFitScale percent, rather
    // than cut at the bottom edge.
    void SetShrinkToFit(bool shrink);
    static constexpr int kMinFitScale = 60;
    // CLR_NONE (the default): the parent's background shows through.
    void SetBkColor(COLORREF color);
    void SetDefaultTextColor(COLORREF color);
    void SetLinkColor(COLORREF color);
    // A click on a link with msg sends (message, control id, LPARAM of the msg text) to the
    // parent; 0 (the default) sends nothing. A click on a link with an http(s) href opens it.
    void SetLinkMessage(UINT message) { m_linkMessage = message; }

    // Width and height the text needs within maxWidth (0: no wrapping), margins included.
    SIZE Measure(int maxWidth);
    CHtmlDrawer& GetDrawer() { return m_drawer; }

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void Paint(HDC hdc);
    void UpdateToolTips();
    void OnClick(POINT pt);
    void Detach();
    HFONT CurrentFont() const;

    HWND m_hWnd = nullptr;
    WNDPROC m_previousProc = nullptr;
    bool m_ownsWindow = false;
    HWND m_hToolTip = nullptr;
    int m_toolCount = 0;
    CHtmlDrawer m_drawer;
    HFONT m_hFont = nullptr;
    std::string m_pendingText;
    bool m_shrinkToFit = false;
    int m_marginX = 0;
    int m_marginY = 0;
    COLORREF m_bkColor = CLR_NONE;
    UINT m_linkMessage = 0;
};

// A tooltip that shows the HTML text subset over a three-colour vertical gradient. Its
// owner relays the thread's messages to it: resting the mouse on a tool shows that tool's
// text after the initial delay; leaving the tool, a click or a key hides it.
#pragma once

#include <windows.h>

#include "platform/widgets/HtmlDrawer.h"

#include <string>
#include <utility>
#include <vector>

class CHtmlToolTip {
public:
    static const char kClassName[];

    CHtmlToolTip() = default;
    CHtmlToolTip(const CHtmlToolTip&) = delete;
    CHtmlToolTip& operator=(const CHtmlToolTip&) = delete;
    ~CHtmlToolTip();

    bool Create(HWND owner);
    HWND GetHwnd() const { return m_hWnd; }
    void SetGradient(COLORREF top, COLORREF middle, COLORREF bottom);
    void SetInitialDelay(UINT ms) { m_delay = ms; }
    // A window (or any of its children) whose resting mouse shows the text.
    bool AddTool(HWND tool, const char* html);
    bool SetToolText(HWND tool, const char* html);
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }

    void RelayEvent(const MSG* msg);
    // Shows a tool's text with its top left at a screen point.
    bool Show(HWND tool, POINT screen);
    void Hide();
    HWND GetShownTool() const { return m_shown; }
    CHtmlDrawer& GetDrawer() { return m_drawer; }

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    const std::string* TextOf(HWND tool) const;
    HWND ToolUnder(HWND hWnd) const;
    void Paint(HDC hdc);

    HWND m_hWnd = nullptr;
    HWND m_owner = nullptr;
    std::vector<std::pair<HWND, std::string>> m_tools;
    CHtmlDrawer m_drawer;
    COLORREF m_top = RGB(255, 255, 255);
    COLORREF m_middle = RGB(240, 247, 255);
    COLORREF m_bottom = RGB(192, 192, 208);
    UINT m_delay = 500;
    HWND m_pending = nullptr;  // the tool the mouse rests on, while the delay runs
    HWND m_shown = nullptr;
};

// The navigation bars side by side in one window: the explorer bar in each of its four styles
// (the skinned styles from fixture skins) and the shortcut bar. Shown by the screenshot test
// and by lqa_navbar_demo.exe.
#pragma once

#include <windows.h>

#include <string>

#include "uilib/include/Lacquera.h"

namespace kvtest {

// Each explorer bar holds "Tasks" (expanded; items 101 to 103, 102 selected) and "Places"
// (collapsed; items 201 and 202). The shortcut bar holds three buttons, the second selected.
class CNavBarDemo {
public:
    static const int kBarWidth = 180;
    static const int kBarHeight = 400;
    static const int kMargin = 10;

    CNavBarDemo() = default;
    ~CNavBarDemo();
    CNavBarDemo(const CNavBarDemo &) = delete;
    CNavBarDemo &operator=(const CNavBarDemo &) = delete;

    // Writes the fixture skins into `folder` and opens the window; false on any failure.
    bool Open(const std::string &folder);
    void Close();

    HWND Window() const { return m_window; }
    HWND ExplorerBar(int style) const { return m_bars[style]; }
    IShortcutBar *ShortcutBar() const { return m_shortcut; }
    // Where a bar's client area lies in the window's client area.
    POINT ExplorerBarOrigin(int style) const { return {kMargin + style * (kBarWidth + kMargin), kMargin}; }
    POINT ShortcutBarOrigin() const { return ExplorerBarOrigin(4); }

private:
    HWND m_window = nullptr;
    HWND m_bars[4] = {};
    IShortcutBar *m_shortcut = nullptr;
};

} // namespace kvtest

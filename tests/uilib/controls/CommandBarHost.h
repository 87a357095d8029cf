// The test dialog of the command bar tests, built as the program builds its main window: a
// command bar made with Create(0, dialog, 100, TRUE), its menu and a 9-button toolbar with an
// image list and texts. The dialog records commands and popups and answers the bar's
// requests (tooltip texts, a lent drop-down menu). Steps of a test run as "probe" messages,
// so a test can act inside the bar's own loops.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "uilib/include/Lacquera.h"

namespace kvtest {

// Command ids of the test toolbar (index: kind).
enum : UINT {
    kCmdOpen = 301,      // 0: text "Open"
    kCmdSave = 302,      // 1: text "Save"
                         // 2: separator, 8 wide
    kCmdCut = 303,       // 3: no text
    kCmdCopy = 304,      // 4: no text, checked
                         // 5: separator, 24 wide
    kCmdPaste = 305,     // 6: no text, disabled
    kCmdExport = 306,    // 7: whole drop-down, no text
    kCmdOptions = 307,   // 8: no text
    kCmdHelp = 4321,     // plain top-level menu item
    kCmdNew = 401,
    kCmdExit = 402,
    kCmdStatus = 411,
};

class CCommandBarHost {
public:
    // Menu: "&Locked" (grayed popup), "&File" (New, Exit), "&View" (Status), "&Help" (plain).
    CCommandBarHost();
    ~CCommandBarHost();

    bool Ok() const { return m_bar && m_rebar; }
    HWND Dialog() const { return m_dialog; }
    HWND Rebar() const { return m_rebar; }
    ICommandBar *Bar() const { return m_bar; }
    // Releases the bar now (the destructor then does not).
    void ReleaseBar();
    HWND Toolbar() const { return m_toolbar.m_hWnd; }
    HMENU Menu() const { return m_menu; }
    HMENU LentMenu() const { return m_lent; }
    HWND MenuBar() const;
    int HotItem() const;
    // Makes a 3-button toolbar for replacement tests.
    HWND MakeSecondToolbar();
    // Sets the rebar's width as a parent's WM_SIZE would.
    void SetBarWidth(int width);

    std::vector<UINT> commands;  // WM_COMMAND ids, in order
    std::vector<HMENU> popups;   // WM_INITMENUPOPUP menus, in order
    std::function<void(HMENU)> onPopup;
    std::function<void()> onTimer;

    // Queues a step to run when its probe message arrives.
    void Probe(std::function<void()> step);
    // Dispatches messages until `done` holds (never waits when the queue is empty and done).
    void PumpUntil(const std::function<bool()> &done);
    static const UINT kProbe = WM_APP + 1;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    INT_PTR OnMessage(UINT msg, WPARAM wp, LPARAM lp);
    void BuildToolbar();

    HWND m_dialog = nullptr;
    HWND m_rebar = nullptr;
    ICommandBar *m_bar = nullptr;
    CToolbarWindow32 m_toolbar;
    CToolbarWindow32 m_second;
    HIMAGELIST m_images = nullptr;
    HMENU m_menu = nullptr;
    HMENU m_lent = nullptr;
    std::vector<std::function<void()>> m_steps;
    char m_tip[64] = "";
};

} // namespace kvtest

// Command states (enabled or not) kept in one table and applied to the elements that show
// the commands: popup menus when they open, the menu bar, toolbars at idle time.
#pragma once

#include <windows.h>

#include "platform/atl/MessageMap.h"

#include <vector>

enum : WORD {
    UPDUI_MENUPOPUP = 0x1,
    UPDUI_MENUBAR = 0x2,
    UPDUI_TOOLBAR = 0x4,
    UPDUI_CHILDWINDOW = 0x8,
};

struct CUpdateUIEntry {
    UINT id;
    WORD kinds;  // UPDUI_* elements that follow the command
};

class CUpdateUI : public CMessageMap {
public:
    void UISetTable(const CUpdateUIEntry* entries, size_t count);
    void UIAddMenu(HMENU menu);
    void UIAddToolBar(HWND toolbar);
    void UIAddChildWindowContainer(HWND container);

    bool UIEnable(UINT id, bool enable);
    // The "is it enabled?" query; a command outside the table counts as enabled.
    bool UIIsEnabled(UINT id) const;

    void UIUpdateToolBar();
    void UIUpdateMenuBar();
    void UIUpdateChildWindows();
    // Sets a popup's items from the table (WM_INITMENUPOPUP does this by itself).
    void UIUpdatePopup(HMENU popup) const;

    BEGIN_MSG_MAP(CUpdateUI)
        MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
    END_MSG_MAP()

private:
    struct State {
        UINT id;
        WORD kinds;
        bool enabled;
    };

    LRESULT OnInitMenuPopup(UINT, WPARAM wParam, LPARAM, BOOL& bHandled);
    State* Find(UINT id);
    const State* Find(UINT id) const;

    std::vector<State> m_states;
    std::vector<HMENU> m_menus;
    std::vector<HWND> m_toolbars;
    std::vector<HWND> m_containers;
};

/*
 * Holds an enabled flag for each command id and pushes it to the menus, toolbars and child windows
 * registered here. UIEnable changes only the table, so nothing on screen follows until one of the
 * update methods runs or a popup opens. The kinds bits of an entry decide which of those updates
 * touch it.
 */
#include "platform/atl/UpdateUI.h"

#include <commctrl.h>

// Replaces the whole table and starts each command enabled. Ids should be unique: UIEnable reaches
// only the first entry with an id, and a later duplicate would still be applied as enabled.
void CUpdateUI::UISetTable(const CUpdateUIEntry* entries, size_t count)
{
    m_states.clear();
    for (size_t i = 0; i < count; ++i)
        m_states.push_back(State{entries[i].id, entries[i].kinds, true});
}

void CUpdateUI::UIAddMenu(HMENU menu)
{
    if (menu)
        m_menus.push_back(menu);
}

void CUpdateUI::UIAddToolBar(HWND toolbar)
{
    if (toolbar)
        m_toolbars.push_back(toolbar);
}

void CUpdateUI::UIAddChildWindowContainer(HWND container)
{
    if (container)
        m_containers.push_back(container);
}

CUpdateUI::State* CUpdateUI::Find(UINT id)
{
    for (State& s : m_states)
        if (s.id == id)
            return &s;
    return nullptr;
}

const CUpdateUI::State* CUpdateUI::Find(UINT id) const
{
    return const_cast<CUpdateUI*>(this)->Find(id);
}

bool CUpdateUI::UIEnable(UINT id, bool enable)
{
    State* s = Find(id);
    if (!s)
        return false;
    s->enabled = enable;
    return true;
}

bool CUpdateUI::UIIsEnabled(UINT id) const
{
    const State* s = Find(id);
    // An unknown command has no entry to disable it, so it counts as enabled.
    return !s || s->enabled;
}

void CUpdateUI::UIUpdateToolBar()
{
    for (const State& s : m_states) {
        if (!(s.kinds & UPDUI_TOOLBAR))
            continue;
        for (HWND tb : m_toolbars)
            if (IsWindow(tb))
                SendMessageA(tb, TB_ENABLEBUTTON, s.id, MAKELPARAM(s.enabled ? TRUE : FALSE, 0));
    }
}

void CUpdateUI::UIUpdateMenuBar()
{
    for (const State& s : m_states) {
        if (!(s.kinds & UPDUI_MENUBAR))
            continue;
        for (HMENU menu : m_menus)
            EnableMenuItem(menu, s.id, MF_BYCOMMAND | (s.enabled ? MF_ENABLED : MF_GRAYED));
    }
}

void CUpdateUI::UIUpdateChildWindows()
{
    for (const State& s : m_states) {
        if (!(s.kinds & UPDUI_CHILDWINDOW))
            continue;
        for (HWND container : m_containers)
            if (HWND child = GetDlgItem(container, s.id))
                EnableWindow(child, s.enabled);
    }
}

void CUpdateUI::UIUpdatePopup(HMENU popup) const
{
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(popup, i);
        // Separators report 0 and items that open a submenu report -1; neither is a command.
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        const State* s = Find(id);
        // Set by position, since the loop already knows where the item is.
        if (s && (s->kinds & UPDUI_MENUPOPUP))
            EnableMenuItem(popup, i, MF_BYPOSITION | (s->enabled ? MF_ENABLED : MF_GRAYED));
    }
}

LRESULT CUpdateUI::OnInitMenuPopup(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;  // the window may want the popup too
    UIUpdatePopup(reinterpret_cast<HMENU>(wParam));
    return 0;
}

// The menu bar: a flat toolbar with one button per top-level menu item, its own mouse and
// keyboard tracking, and popups painted by the embedded menu painter.
#pragma once

#include "uilib/controls/Menu.h"

class CMenuBarXP : public CToolBarXP {
public:
    CMenuBarXP();
    ~CMenuBarXP() override;

    // Builds the bar's toolbar from the menu as a child of `parent` (the rebar); false when
    // the window or a button cannot be made or there is no menu.
    bool Create(HMENU menu, HWND parent);
    // TB_MAPACCELERATOR with the character: a match opens that item (posted); -1, else 0.
    LRESULT MapAccelerator(UINT ch);
    // The keyboard loop: 1 when it ran, 0 when the start item is a plain command.
    int KeyboardLoop(bool keyboard, int start);
    CMenu &Painter() { return m_menu; }
    HMENU Menu() const { return m_hMenu; }
    int CurrentItem() const { return m_current; }

    // The private message that opens the current item.
    static const UINT kOpenItem = WM_USER + 1101;

protected:
    void DrawButton(NMTBCUSTOMDRAW *draw) override;

private:
    static LRESULT CALLBACK BarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK FilterProc(int code, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK ActivateHookProc(int code, WPARAM wp, LPARAM lp);

    void Destroy();
    // Opens the current item; `wrap` brings the position into range first.
    void OpenItem(bool byEnter, bool wrap);
    bool FilterMessage(MSG *msg);
    void OnLButtonDown(int x, int y);
    void TrackPlainItem(int item);
    // Next (or previous) enabled item after `from`, wrapping; -1 when the search returns.
    int NextEnabled(int from, bool forward) const;
    bool IsItemEnabled(int item) const;
    bool HasSubMenu(int item) const;
    int HitItem(POINT client) const;
    void SetHot(int item);
    void PressItem(int item, bool press);
    void PostCommand(int item);

    CMenu m_menu;
    HMENU m_hMenu = nullptr;
    int m_count = 0;
    int m_current = -1;
    POINT m_lastMouse = {-1, -1};
    WNDPROC m_barProc = nullptr;  // the toolbar's procedure under ours
    bool m_done = false;
    bool m_stay = false;
};

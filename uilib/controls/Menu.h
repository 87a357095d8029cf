// The XP menu painter behind IMenu: owner-drawn popup items in the Menu colours, and popup
// tracking that answers the owner's WM_MEASUREITEM / WM_DRAWITEM for the time of the call.
#pragma once

#include "uilib/controls/RefCounted.h"
#include "uilib/include/Lacquera.h"

class CMenu : public lqa::CRefCounted<IMenu> {
public:
    CMenu();
    virtual ~CMenu();
    CMenu(const CMenu &) = delete;
    CMenu &operator=(const CMenu &) = delete;

    BOOL STDMETHODCALLTYPE TrackPopupMenu(HMENU menu, int x, int y, HWND owner, HWND align) override;
    void STDMETHODCALLTYPE PrepareMenu(HMENU menu, HWND owner) override;
    void STDMETHODCALLTYPE DrawItem(DRAWITEMSTRUCT *draw) override;
    void STDMETHODCALLTYPE MeasureItem(MEASUREITEMSTRUCT *measure) override;
    int STDMETHODCALLTYPE SetXPStyle(DWORD style) override;
    HMENU STDMETHODCALLTYPE GetHmenu() override { return m_hMenu; }
    HFONT STDMETHODCALLTYPE GetMenuFont() override;
    BOOL STDMETHODCALLTYPE TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, HWND align) override;
    void STDMETHODCALLTYPE Destroy(UINT flags) override;
    void STDMETHODCALLTYPE DrawBackGround(HDC hdc, RECT rect, BOOL selected, BOOL grayed) override;
    void STDMETHODCALLTYPE DrawIcon(HDC hdc, RECT rect, UINT id, BOOL selected, BOOL grayed) override;
    void STDMETHODCALLTYPE DrawText(HDC hdc, RECT rect, const wchar_t *text, BOOL selected, BOOL grayed,
                                    BOOL isDefault) override;
    void STDMETHODCALLTYPE DrawCheckMark(HDC hdc, RECT rect, BOOL selected, BOOL grayed, BOOL draw) override;
    void STDMETHODCALLTYPE DrawMenuText(HDC hdc, RECT rect, const wchar_t *text, COLORREF colour) override;
    void STDMETHODCALLTYPE DrawIconArea(HDC hdc, RECT rect, BOOL selected, BOOL grayed, BOOL checked) override;

    bool ShowAccelerators() const { return m_showAccel; }
    void SetShowAccelerators(bool show) { m_showAccel = show; }
    void SetOwner(HWND owner) { m_owner = owner; }
    // The bold variant of the shared menu font.
    static HFONT BoldFont();
    // The system's keyboard-cues setting.
    static bool KeyboardCues();

private:
    HMENU m_hMenu = nullptr;
    bool m_showAccel = false;
    HWND m_owner = nullptr;
    bool m_xpStyle = true;
    int m_iconWidth = 16;
    int m_iconMargin = 4;
    int m_iconHeight = 16;
    int m_textMargin = 8;
    int m_vertMargin = 2;
};

namespace lqa {
// Space kept beside the item text for the submenu arrow and the accelerator column.
const int kMenuArrowSpace = 21;
// A new painter with one reference owned by the caller.
IMenu *NewMenuObject();
} // namespace lqa

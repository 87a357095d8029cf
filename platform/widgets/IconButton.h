// An owner-drawn push button that shows an icon: a background colour while the mouse is
// away, a raised face while it hovers, a sunken one while pressed, and a tooltip. The
// parent reflects WM_DRAWITEM to it (OCM_DRAWITEM).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "platform/atl/DialogImpl.h"

#include <string>

class CIconButton : public CSubclassedWindow {
public:
    ~CIconButton() override;

    // Takes over a BS_OWNERDRAW button.
    bool Attach(HWND button);
    void SetIcon(HICON icon, int cx = 16, int cy = 16);
    void SetMouseOutColor(COLORREF color);
    bool SetTooltipText(const char* text);
    bool IsHovering() const { return m_hover; }
    HWND GetToolTip() const { return m_tip; }

    BEGIN_MSG_MAP(CIconButton)
        MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled);
    LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL& bHandled);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);

    HICON m_icon = nullptr;
    int m_cx = 16;
    int m_cy = 16;
    COLORREF m_outColor = CLR_DEFAULT;
    bool m_hover = false;
    HWND m_tip = nullptr;
    std::string m_tipText;
};

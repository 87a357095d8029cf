#include "platform/widgets/IconButton.h"

#include <commctrl.h>

CIconButton::~CIconButton()
{
    if (m_tip && IsWindow(m_tip))
        DestroyWindow(m_tip);
}

bool CIconButton::Attach(HWND button)
{
    return Subclass(button);
}

void CIconButton::SetIcon(HICON icon, int cx, int cy)
{
    m_icon = icon;
    m_cx = cx;
    m_cy = cy;
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CIconButton::SetMouseOutColor(COLORREF color)
{
    m_outColor = color;
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CIconButton::SetTooltipText(const char* text)
{
    if (!m_hWnd)
        return false;
    m_tipText = text ? text : "";
    TTTOOLINFOA ti = {};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(m_hWnd);
    ti.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    ti.lpszText = const_cast<char*>(m_tipText.c_str());
    if (!m_tip) {
        m_tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        if (!m_tip)
            return false;
        return SendMessageA(m_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)) != FALSE;
    }
    SendMessageA(m_tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
    return true;
}

LRESULT CIconButton::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    HDC hdc = dis->hDC;
    RECT rc = dis->rcItem;
    const bool pressed = (dis->itemState & ODS_SELECTED) != 0;
    const bool disabled = (dis->itemState & ODS_DISABLED) != 0;
    COLORREF bk = m_outColor == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : m_outColor;
    if (m_hover || pressed)
        bk = GetSysColor(COLOR_BTNFACE);
    SetBkColor(hdc, bk);
    ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    if (pressed)
        DrawEdge(hdc, &rc, BDR_SUNKENOUTER, BF_RECT);
    else if (m_hover)
        DrawEdge(hdc, &rc, BDR_RAISEDINNER, BF_RECT);
    if (m_icon) {
        const int offset = pressed ? 1 : 0;
        const int x = rc.left + (rc.right - rc.left - m_cx) / 2 + offset;
        const int y = rc.top + (rc.bottom - rc.top - m_cy) / 2 + offset;
        if (disabled)
            DrawStateA(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_icon), 0, x, y, m_cx, m_cy,
                       DST_ICON | DSS_DISABLED);
        else
            DrawIconEx(hdc, x, y, m_icon, m_cx, m_cy, 0, nullptr, DI_NORMAL);
    }
    return TRUE;
}

LRESULT CIconButton::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    if (!m_hover) {
        m_hover = true;
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&tme);
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    return 0;
}

LRESULT CIconButton::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    m_hover = false;
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

LRESULT CIconButton::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    if (m_tip)
        DestroyWindow(m_tip);
    m_tip = nullptr;
    return 0;
}

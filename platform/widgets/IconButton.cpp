/*
 * Draws an owner-drawn button from its hover, pressed and disabled states and gives it a tooltip.
 * Attach must come first, as the handlers work on the subclassed window. Mouse messages only
 * switch m_hover and request a repaint; the drawing happens in OnDrawItem, which uses
 * DrawFadedIcon for a disabled icon. The tooltip window is created with the first text and goes
 * away with the button.
 */
#include "platform/widgets/IconButton.h"

#include <commctrl.h>

#include <cstdint>
#include <cstring>

namespace {

// The disabled picture: the icon in grey at half strength. DrawState's embossed form is made
// from the icon's mask, which an icon with an alpha channel leaves empty, so the button showed
// a blank square. False when the icon has no alpha channel (DrawState then serves).
bool DrawFadedIcon(HDC hdc, HICON icon, int x, int y, int cx, int cy)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    // At 32 bits a row needs no padding, so the loops below can treat the picture as one run of cx
    // * cy pixels.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP dib = mem ? CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!dib) {
        if (mem)
            DeleteDC(mem);
        return false;
    }
    HGDIOBJ old = SelectObject(mem, dib);
    const size_t count = static_cast<size_t>(cx) * static_cast<size_t>(cy);
    // Starting from zero means that a nonzero alpha byte found later was written by the icon.
    std::memset(bits, 0, count * 4);
    DrawIconEx(mem, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
    // GDI may hold drawing calls back; they must be finished before the bits are read directly.
    GdiFlush();
    // Drawn over transparent black: colours come premultiplied by their alpha.
    uint8_t* p = static_cast<uint8_t*>(bits);
    bool alpha = false;
    // One pixel with alpha is enough. A completely transparent icon counts as having no alpha
    // channel.
    for (size_t i = 0; i < count && !alpha; ++i)
        alpha = p[i * 4 + 3] != 0;
    if (alpha) {
        for (size_t i = 0; i < count; ++i, p += 4) {
            // Bytes run blue, green, red, alpha, and the weights add up to 100, so grey stays
            // within 255. Opaque red gives 255 * 30 / 100 = 76, stored as 38 with alpha 127.
            // Colour and alpha are halved together because AlphaBlend expects premultiplied
            // colours.
            const unsigned grey = (p[2] * 30u + p[1] * 59u + p[0] * 11u) / 100u;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(grey / 2);
            p[3] = static_cast<uint8_t>(p[3] / 2);
        }
        // The constant alpha of 255 adds no further fading; the halved pixel alpha does it all.
        const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(hdc, x, y, cx, cy, mem, 0, 0, cx, cy, blend);
    }
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    return alpha;
}

} // namespace

CIconButton::~CIconButton()
{
    // The tip is owned by the button, so it may already have been destroyed along with it.
    if (m_tip && IsWindow(m_tip))
        DestroyWindow(m_tip);
}

bool CIconButton::Attach(HWND button)
{
    return Subclass(button);
}

void CIconButton::SetIcon(HICON icon, int cx, int cy)
{
    // Only the handle is stored and nothing here destroys it, so the caller must keep the icon
    // alive while the button uses it.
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
    // The tool is the button window itself, named by its handle in uId. The later update finds it
    // by the same hwnd and uId pair, and TTF_SUBCLASS spares the parent from relaying mouse
    // messages.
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
    // The mouse-out colour gives way to the normal face as soon as the button is hovered or
    // pressed.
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
        // Centres the icon: 16 pixels in a button 24 wide leave 4 on the left, or 5 while pressed,
        // so the picture moves with the face.
        const int x = rc.left + (rc.right - rc.left - m_cx) / 2 + offset;
        const int y = rc.top + (rc.bottom - rc.top - m_cy) / 2 + offset;
        // DrawFadedIcon runs first, and DrawState only steps in when it returns false. The later
        // test of disabled is needed because this condition is also false after a successful fade;
        // without it the normal icon would be painted over the grey one.
        if (disabled && !DrawFadedIcon(hdc, m_icon, x, y, m_cx, m_cy))
            DrawStateA(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_icon), 0, x, y, m_cx, m_cy,
                       DST_ICON | DSS_DISABLED);
        else if (!disabled)
            DrawIconEx(hdc, x, y, m_icon, m_cx, m_cy, 0, nullptr, DI_NORMAL);
    }
    return TRUE;
}

LRESULT CIconButton::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // Left unhandled so that the button's own procedure still gets the message.
    bHandled = FALSE;
    if (!m_hover) {
        m_hover = true;
        // A leave request is used up once WM_MOUSELEAVE arrives, so it is made anew on each entry;
        // m_hover keeps further moves from repeating it.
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
    // Cleared so that the destructor, which may run much later, does not act on a dead handle.
    m_tip = nullptr;
    return 0;
}

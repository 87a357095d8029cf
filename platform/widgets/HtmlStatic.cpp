/*
 * Shows the HTML text by replacing a window's procedure and drawing through m_drawer. A window,
 * created here or taken over, is tied to its object by a window property, which WindowProc looks
 * up before handing the message to HandleMessage. Text changes arrive as WM_SETTEXT, so the drawer
 * and the window text stay in step. Paint lays out and draws the text off screen, then rebuilds
 * the link tooltips from the fragments; the cursor and click handlers ask the same drawer which
 * link is under the mouse. Detach undoes the connection, either from the destructor or when the
 * window dies first.
 */
#include "platform/widgets/HtmlStatic.h"

#include "platform/widgets/WidgetPaint.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>

const char CHtmlStatic::kClassName[] = "KvHtmlStatic";

namespace {

// The property holds the object's address and also marks a window as taken, so a second object
// cannot subclass it.
const char kThisProperty[] = "KvHtmlStatic.this";

void RegisterClassOnce()
{
    WNDCLASSA wc = {};
    // A class that is already registered is left alone, so every Create call may come through
    // here.
    if (GetClassInfoA(GetModuleHandleA(nullptr), CHtmlStatic::kClassName, &wc))
        return;
    // The class itself has no behaviour; all of it comes from the procedure that SubclassWindow
    // installs afterwards.
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = CHtmlStatic::kClassName;
    RegisterClassA(&wc);
}

bool IsWebAddress(const std::string& href)
{
    return _strnicmp(href.c_str(), "http://", 7) == 0 || _strnicmp(href.c_str(), "https://", 8) == 0;
}

} // namespace

CHtmlStatic::CHtmlStatic() = default;

CHtmlStatic::~CHtmlStatic()
{
    if (m_hWnd) {
        // Detach clears both members, so they are copied first. Detaching before DestroyWindow
        // keeps the destruction messages away from an object that is going away. A window taken
        // over through SubclassWindow is left alive.
        HWND hWnd = m_hWnd;
        const bool owned = m_ownsWindow;
        Detach();
        if (owned)
            DestroyWindow(hWnd);
    }
}

HWND CHtmlStatic::Create(HWND parent, const RECT& rc, UINT id, DWORD style)
{
    RegisterClassOnce();
    HWND hWnd = CreateWindowExA(0, kClassName, m_pendingText.c_str(), style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                                parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleA(nullptr),
                                nullptr);
    // SubclassWindow also fails when this object already has a window; the new window is then
    // destroyed and the old one stays attached.
    if (!hWnd || !SubclassWindow(hWnd)) {
        if (hWnd)
            DestroyWindow(hWnd);
        return nullptr;
    }
    m_ownsWindow = true;
    return hWnd;
}

bool CHtmlStatic::SubclassWindow(HWND hWnd)
{
    if (m_hWnd || !hWnd || GetPropA(hWnd, kThisProperty))
        return false;
    m_hWnd = hWnd;
    // The property has to be in place before the procedure is replaced, because WindowProc finds
    // the object only through it.
    SetPropA(hWnd, kThisProperty, this);
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CHtmlStatic::WindowProc)));
    char text[4096] = {};
    // Takes over the text the window already has, such as a dialog's static or the pending text
    // given to Create. The buffer holds 4095 characters and the final zero.
    GetWindowTextA(hWnd, text, sizeof text);
    m_drawer.SetText(text);
    InvalidateRect(hWnd, nullptr, TRUE);
    return true;
}

void CHtmlStatic::Detach()
{
    if (!m_hWnd)
        return;
    if (m_hToolTip) {
        // The tooltip window goes together with its tool count, so a later one starts again at
        // tool id 0.
        DestroyWindow(m_hToolTip);
        m_hToolTip = nullptr;
        m_toolCount = 0;
    }
    SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
    RemovePropA(m_hWnd, kThisProperty);
    m_hWnd = nullptr;
    m_ownsWindow = false;
}

void CHtmlStatic::SetShrinkToFit(bool shrink)
{
    m_shrinkToFit = shrink;
    // Paint sets the scale only while shrinking is on, so the last reduced scale would otherwise
    // stay in force.
    if (!shrink)
        m_drawer.SetScale(100);
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CHtmlStatic::SetText(const char* html)
{
    if (m_hWnd) {
        // Sends WM_SETTEXT, whose handler updates the drawer and repaints. Code that calls
        // SetWindowText directly gets the same result.
        SetWindowTextA(m_hWnd, html ? html : "");
    } else {
        // Kept for Create, which makes it the window text.
        m_pendingText = html ? html : "";
        m_drawer.SetText(html);
    }
}

void CHtmlStatic::SetMargins(int cx, int cy)
{
    m_marginX = cx;
    m_marginY = cy;
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CHtmlStatic::SetBkColor(COLORREF color)
{
    m_bkColor = color;
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CHtmlStatic::SetDefaultTextColor(COLORREF color)
{
    m_drawer.SetDefaultTextColor(color);
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CHtmlStatic::SetLinkColor(COLORREF color)
{
    m_drawer.SetLinkColor(color);
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
}

HFONT CHtmlStatic::CurrentFont() const
{
    // The font set by WM_SETFONT comes first, then the parent's, then the stock GUI font. The
    // handle is only borrowed, so callers must not delete it.
    if (m_hFont)
        return m_hFont;
    HWND parent = m_hWnd ? GetParent(m_hWnd) : nullptr;
    HFONT parentFont = parent ? reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
    return parentFont ? parentFont : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

SIZE CHtmlStatic::Measure(int maxWidth)
{
    HDC hdc = GetDC(m_hWnd);
    HGDIOBJ old = SelectObject(hdc, CurrentFont());
    // maxWidth includes the margins: with 200 and a horizontal margin of 10 the text wraps at 180,
    // and a text 150 wide is reported as 170. Before Create the window handle is null and GetDC
    // gives the screen's context.
    SIZE size = m_drawer.Layout(hdc, maxWidth > 0 ? maxWidth - 2 * m_marginX : 0);
    SelectObject(hdc, old);
    ReleaseDC(m_hWnd, hdc);
    size.cx += 2 * m_marginX;
    size.cy += 2 * m_marginY;
    return size;
}

void CHtmlStatic::Paint(HDC hdc)
{
    RECT rc = {};
    GetClientRect(m_hWnd, &rc);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    if (width <= 0 || height <= 0)
        return;
    // Drawn off screen first so that the text never flickers over its background.
    HDC memDC = CreateCompatibleDC(hdc);
    // Made from hdc, not memDC: a new memory context holds a monochrome bitmap, and a bitmap
    // compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, width, height);
    HGDIOBJ oldBitmap = SelectObject(memDC, bitmap);
    if (m_bkColor == CLR_NONE) {
        PaintParentBackground(m_hWnd, memDC);
    } else {
        ::SetBkColor(memDC, m_bkColor);
        // With ETO_OPAQUE and no characters this just fills the rectangle with the background
        // colour.
        ExtTextOutA(memDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    }
    HGDIOBJ oldFont = SelectObject(memDC, CurrentFont());
    RECT textRect = {m_marginX, m_marginY, width - m_marginX, height - m_marginY};
    if (m_shrinkToFit) {
        // The largest size, in steps of a tenth, at which the whole text fits.
        int scale = 100;
        m_drawer.SetScale(scale);
        // Each step lays the text out again, since a smaller font also wraps differently. If the
        // text area is 100 high and the text needs 130, 112 and 98 at scales 100, 90 and 80, it
        // stops at 80. At kMinFitScale it stops without measuring. Starting from 100 on each paint
        // lets the text grow back when the control does.
        while (scale > kMinFitScale &&
               m_drawer.Layout(memDC, textRect.right - textRect.left).cy > textRect.bottom - textRect.top)
            m_drawer.SetScale(scale -= 10);
    }
    m_drawer.Draw(memDC, textRect);
    SelectObject(memDC, oldFont);
    BitBlt(hdc, 0, 0, width, height, memDC, 0, 0, SRCCOPY);
    // The bitmap must be out of the context before it is deleted.
    SelectObject(memDC, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memDC);
    // Comes after Draw, so that the tool rectangles match the text just drawn.
    UpdateToolTips();
}

void CHtmlStatic::UpdateToolTips()
{
    bool anyTip = false;
    for (const HtmlFragment& f : m_drawer.GetFragments()) {
        const HtmlLink* link = m_drawer.GetLink(f.link);
        anyTip = anyTip || (link && !link->tooltip.empty());
    }
    // Text without link tooltips never creates a tooltip window. Once one exists the work goes on
    // even with no tips left, so that the old tools are removed.
    if (!anyTip && !m_hToolTip)
        return;
    if (!m_hToolTip) {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        m_hToolTip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        if (!m_hToolTip)
            return;
    }
    TTTOOLINFOA ti = {};
    // The V2 size is accepted by older versions of the common controls too, which refuse the full
    // size of the newer structure.
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = m_hWnd;
    // Tools were numbered from 0 without gaps, so the count alone is enough to find and remove
    // them.
    for (int i = 0; i < m_toolCount; ++i) {
        ti.uId = static_cast<UINT_PTR>(i);
        SendMessageA(m_hToolTip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    }
    m_toolCount = 0;
    for (const HtmlFragment& f : m_drawer.GetFragments()) {
        const HtmlLink* link = m_drawer.GetLink(f.link);
        if (!link || link->tooltip.empty())
            continue;
        TTTOOLINFOA tool = {};
        tool.cbSize = TTTOOLINFOA_V2_SIZE;
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = m_hWnd;
        // The number is per fragment, not per link: a link split into several fragments gets one
        // tool for each.
        tool.uId = static_cast<UINT_PTR>(m_toolCount++);
        tool.rect = f.rc;
        tool.lpszText = const_cast<char*>(link->tooltip.c_str());
        SendMessageA(m_hToolTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void CHtmlStatic::OnClick(POINT pt)
{
    const HtmlLink* link = m_drawer.GetLink(m_drawer.HitTestLink(pt));
    if (!link)
        return;
    // A msg takes precedence over the href: while m_linkMessage is 0, such a link does nothing,
    // even if it has a web address. The parent gets a pointer into the link's own text and must
    // copy it to keep it after the call.
    if (!link->msg.empty()) {
        if (m_linkMessage)
            SendMessageA(GetParent(m_hWnd), m_linkMessage, static_cast<WPARAM>(GetDlgCtrlID(m_hWnd)),
                         reinterpret_cast<LPARAM>(link->msg.c_str()));
    } else if (IsWebAddress(link->href)) {
        ShellExecuteA(m_hWnd, "open", link->href.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

LRESULT CALLBACK CHtmlStatic::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CHtmlStatic* self = static_cast<CHtmlStatic*>(GetPropA(hWnd, kThisProperty));
    if (!self)
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    return self->HandleMessage(msg, wParam, lParam);
}

LRESULT CHtmlStatic::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(m_hWnd, &ps);
        // The previous procedure does not see WM_PAINT, so a static that was taken over does not
        // draw its own text as well.
        Paint(hdc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing first would only cause flicker.
        return 1;
    case WM_SETTEXT:
        m_drawer.SetText(reinterpret_cast<const char*>(lParam));
        InvalidateRect(m_hWnd, nullptr, TRUE);
        // Goes on to the previous procedure, which stores the string as the window text.
        break;
    case WM_SETFONT:
        m_hFont = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(m_hWnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_hFont);
    case WM_SIZE:
        InvalidateRect(m_hWnd, nullptr, TRUE);
        break;
    case WM_NCHITTEST:
        // A plain static is transparent to the mouse; links need the clicks.
        return HTCLIENT;
    case WM_SETCURSOR: {
        POINT pt = {};
        GetCursorPos(&pt);
        ScreenToClient(m_hWnd, &pt);
        if (m_drawer.HitTestLink(pt) >= 0) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONUP: {
        // The casts keep the sign: a low word of 0xFFFB is -5, not 65531.
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        OnClick(pt);
        return 0;
    }
    case WM_NCDESTROY: {
        // Detach clears m_hWnd, so the handle and procedure are saved for the final call. The
        // object may outlive its window; with m_hWnd null its destructor has nothing left to
        // destroy.
        WNDPROC previous = m_previousProc;
        HWND hWnd = m_hWnd;
        Detach();
        m_previousProc = nullptr;
        return CallWindowProcA(previous, hWnd, msg, wParam, lParam);
    }
    default:
        break;
    }
    return CallWindowProcA(m_previousProc, m_hWnd, msg, wParam, lParam);
}

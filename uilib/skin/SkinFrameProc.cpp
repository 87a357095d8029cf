// The skinned frame's window procedure: non-client size, hit testing, painting, caption
// buttons and the system menu.
#include "uilib/skin/SkinFrame.h"

#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "uilib/skin/LayeredBorder.h"
#include "uilib/skin/PlatformQueries.h"

namespace {

// Runs the non-client side of a skinned window: SkinFrameProc finds the window's frame and
// WindowProc answers the messages, passing on what it doesn't consume to the procedure that was
// there before subclassing. The current layout's border thicknesses tie the parts together, since
// the client rectangle, hit testing, painting and the conversion of captured mouse positions all
// read them and must agree. A size change therefore picks the layout first, then places elements,
// border, region and shadow by it. Button presses start in non-client messages, continue under
// mouse capture in client ones and end as WM_SYSCOMMAND or WM_COMMAND.
const UINT_PTR kFadeTimer = 0xABBA;
const UINT kFadeMs = 20;
// Counted in characters without the terminator, so buffers need one more. The caption element
// receives at most this much of a longer window title.
const int kMaxCaption = 511;

// Decides how a clicked button reports itself: these ids go out as WM_SYSCOMMAND, any other id as
// WM_COMMAND with its low word.
bool IsSysCommandId(int id)
{
    return id == SC_MINIMIZE || id == SC_CLOSE || id == SC_MAXIMIZE || id == SC_RESTORE || id == SC_CONTEXTHELP;
}

} // namespace

// Static entry point for the subclassed window. Without a frame, or with one that has no previous
// procedure to chain to, the message still gets default handling, in the character set the window
// was registered with.
LRESULT CALLBACK SkinFrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    if (!frame || !frame->m_prevProc)
        return IsWindowUnicode(hwnd) ? DefWindowProcW(hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
    return frame->WindowProc(msg, wp, lp);
}

LRESULT CSkinFrame::CallPrevious(UINT msg, WPARAM wp, LPARAM lp)
{
    if (!m_prevProc)
        return 0;
    // The A or W variant follows the window's own character set, so that text messages reach the
    // previous procedure in the form this window receives them.
    return IsWindowUnicode(m_hWnd) ? CallWindowProcW(m_prevProc, m_hWnd, msg, wp, lp)
                                   : CallWindowProcA(m_prevProc, m_hWnd, msg, wp, lp);
}

// Without a theme the system would draw its own caption while handling some messages:
// the caption style is taken away around the call.
LRESULT CSkinFrame::CallPreviousWithoutCaption(UINT msg, WPARAM wp, LPARAM lp)
{
    // The value is kept for the whole call because it decides afterwards which bits to put back.
    const DWORD style = DWORD(GetWindowLongW(m_hWnd, GWL_STYLE));
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, hence the comparison with the full mask:
    // a window with just a border passes a plain non-zero test but has no caption to hide.
    const bool strip = !m_themeActive && (style & WS_CAPTION) == WS_CAPTION;
    if (strip) {
        // Must be set before the style is touched, because SetWindowLongW sends WM_STYLECHANGING
        // and WM_STYLECHANGED back into WindowProc before it returns. The flag keeps both from the
        // previous procedure and stops OnStyleChanged from reworking elements.
        m_changingStyle = true;
        SetWindowLongW(m_hWnd, GWL_STYLE, LONG(style & ~WS_CAPTION));
    }
    const LRESULT result = CallPrevious(msg, wp, lp);
    // The previous procedure may have destroyed the window, hence the check.
    if (strip && IsWindow(m_hWnd)) {
        // The style is read afresh and only the caption bits are added, so other style changes
        // made during the call survive.
        SetWindowLongW(m_hWnd, GWL_STYLE, LONG(DWORD(GetWindowLongW(m_hWnd, GWL_STYLE)) | (style & WS_CAPTION)));
        // Cleared only after the restoring call, whose style messages have to be swallowed too.
        m_changingStyle = false;
    }
    return result;
}

// Collects the elements that are buttons into a new vector, in m_elements order. The pointers are
// borrowed: they hold only as long as the elements exist, so don't keep the result beyond the
// current message.
std::vector<FWSkin::CSkinBtnBase *> CSkinFrame::Buttons()
{
    std::vector<FWSkin::CSkinBtnBase *> buttons;
    for (auto *e : m_elements) {
        if (auto *b = dynamic_cast<FWSkin::CSkinBtnBase *>(e))
            buttons.push_back(b);
    }
    return buttons;
}

// Starts the fade timer if a caller's buttons reported a fade, and hands the flag back unchanged.
// Setting a timer whose id is already running restarts its interval instead of adding a second
// one. The WM_TIMER handler stops it.
bool CSkinFrame::FadeAny(bool started)
{
    if (started)
        SetTimer(m_hWnd, kFadeTimer, kFadeMs, nullptr);
    return started;
}

// Tests in order of priority: client area, skin elements, resize bands, then caption or plain
// border. Coordinates arrive on screen and are turned into window coordinates first.
LRESULT CSkinFrame::OnNcHitTest(int sx, int sy)
{
    RECT window;
    GetWindowRect(m_hWnd, &window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    int x = sx - window.left;
    const int y = sy - window.top;
    const bool rtl = (m_exStyle & WS_EX_LAYOUTRTL) != 0;
    // Layout coordinates run from the logical left, so a right-to-left window is mirrored: with a
    // width of 100, x 0 becomes 99. The swap helper below then turns left and right codes back
    // into the sides seen on screen.
    if (rtl)
        x = w - 1 - x;
    if (x >= LeftBorder() && x < w - RightBorder() && y >= TopBorder() && y < h - BottomBorder())
        return HTCLIENT;
    auto swap = [rtl](LRESULT a, LRESULT b) { return rtl ? b : a; };
    // The first element hit decides. One whose id has no code here, such as a caption text, ends
    // the search and leaves the answer to the band and caption tests below.
    for (auto *e : m_elements) {
        if (!e->HitTest(x, y))
            continue;
        switch (e->m_id) {
        case SC_MINIMIZE: return HTMINBUTTON;
        case SC_MAXIMIZE:
        case SC_RESTORE: return HTMAXBUTTON;
        case SC_CLOSE: return HTCLOSE;
        case SC_CONTEXTHELP: return HTHELP;
        case -20: return swap(HTTOPLEFT, HTTOPRIGHT);
        case -21: return HTTOP;
        case -22: return swap(HTTOPRIGHT, HTTOPLEFT);
        case -33: return swap(HTLEFT, HTRIGHT);
        case -24: return swap(HTRIGHT, HTLEFT);
        case -25: return swap(HTBOTTOMLEFT, HTBOTTOMRIGHT);
        case -26: return HTBOTTOM;
        case -27: return swap(HTBOTTOMRIGHT, HTBOTTOMLEFT);
        default: break;
        }
        break;
    }
    CSkinLayout *layout = CurrentLayout();
    // A maximized window offers no resize bands, nor does one without a sizing border.
    if ((m_style & WS_THICKFRAME) && !IsZoomed(m_hWnd)) {
        // Indices run left, right, top, bottom. A band reaches inward by sizing plus shadow
        // thickness: 4 and 6 make x below 10 the left band. The corner values are longer stretches
        // along the edges, so with c[2] at 20 a point at x 5, y 15 below the top band still
        // resizes the top left corner.
        const int *st = layout->m_sizingThickness, *sh = layout->m_shadowThickness, *c = layout->m_sizingCorners;
        const int left = st[0] + sh[0], right = w - st[1] - sh[1], top = st[2] + sh[2], bottom = h - st[3] - sh[3];
        if (y < top) {
            if (x < c[0])
                return swap(HTTOPLEFT, HTTOPRIGHT);
            if (x >= w - c[1])
                return swap(HTTOPRIGHT, HTTOPLEFT);
            return HTTOP;
        }
        if (y >= bottom) {
            if (x < c[0])
                return swap(HTBOTTOMLEFT, HTBOTTOMRIGHT);
            if (x >= w - c[1])
                return swap(HTBOTTOMRIGHT, HTBOTTOMLEFT);
            return HTBOTTOM;
        }
        if (x < left) {
            if (y < c[2])
                return swap(HTTOPLEFT, HTTOPRIGHT);
            if (y >= h - c[3])
                return swap(HTBOTTOMLEFT, HTBOTTOMRIGHT);
            return swap(HTLEFT, HTRIGHT);
        }
        if (x >= right) {
            if (y < c[2])
                return swap(HTTOPRIGHT, HTTOPLEFT);
            if (y >= h - c[3])
                return swap(HTBOTTOMRIGHT, HTBOTTOMLEFT);
            return swap(HTRIGHT, HTLEFT);
        }
    }
    // A child window never reports a caption, so it can't be dragged by its top border.
    if (m_style & WS_CHILD)
        return HTBORDER;
    return y < TopBorder() ? HTCAPTION : HTBORDER;
}

// Paints the whole frame whatever update region came with the message. With a layered border
// window in use nothing is drawn here.
LRESULT CSkinFrame::OnNcPaint()
{
    if (HasLayeredWindow())
        return 0;
    HDC dc = GetWindowDC(m_hWnd);
    if (!dc)
        return 0;
    // Keeps the client area out of the clip region. The full-window BitBlt below relies on this;
    // without it the white bitmap would cover the client's content.
    ExcludeClipRect(dc, LeftBorder(), TopBorder(), m_width - RightBorder(), m_height - BottomBorder());
    if (m_active || (m_options & SKIN_OPT_ALWAYS_ACTIVE)) {
        PaintFrame(dc, 255);
    } else {
        // An inactive frame is blended at 192 over white.
        void *bits = nullptr;
        BITMAPINFO bi = {};
        // The negative height makes the bitmap top-down, with row 0 at the top of the window.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), m_width, -m_height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HBITMAP white = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (white) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, white);
            PatBlt(mem, 0, 0, m_width, m_height, WHITENESS);
            // 192 of 255 is about three quarters frame and one quarter white, which gives the
            // paler inactive look. Composing off screen also avoids a white flash in the window.
            PaintFrame(mem, 192);
            BitBlt(dc, 0, 0, m_width, m_height, mem, 0, 0, SRCCOPY);
            // The bitmap has to be deselected before it can be deleted.
            SelectObject(mem, old);
            DeleteDC(mem);
            DeleteObject(white);
        }
    }
    ReleaseDC(m_hWnd, dc);
    return 0;
}

// Brings layout, elements, layered border, region and shadow in line with a new position or size.
// m_width and m_height change only here in this procedure's code, and painting relies on them.
void CSkinFrame::OnWindowPosChanged(const WINDOWPOS *pos)
{
    // Compares with the stored size, because a call without SWP_NOSIZE may still carry the old
    // dimensions; that case counts as a mere move.
    const bool sizeChanged = !(pos->flags & SWP_NOSIZE) && (pos->cx != m_width || pos->cy != m_height);
    const bool zoomed = IsZoomed(m_hWnd) != FALSE, iconic = IsIconic(m_hWnd) != FALSE;
    if (!sizeChanged) {
        if (!(pos->flags & SWP_NOMOVE) && HasLayeredWindow())
            m_border->Paint(pos->x, pos->y, m_width, m_height, 0);
    } else {
        m_width = pos->cx;
        m_height = pos->cy;
        // The second layout is optional; without it a maximized window keeps the normal one. The
        // choice must precede Relayout and the region update, as the border thicknesses come from
        // the current layout.
        if (m_layouts[1])
            m_currentLayout = zoomed ? CSkinLayout::kFullScreen : CSkinLayout::kNormal;
        Relayout(m_width, m_height);
        if ((m_style & WS_SYSMENU) && (m_style & WS_MAXIMIZEBOX)) {
            // Maximize and restore are two elements of which one shows at a time.
            ShowElement(SC_RESTORE, zoomed);
            ShowElement(SC_MAXIMIZE, !zoomed);
        }
        if (m_style & WS_THICKFRAME)
            UpdateSizeHandles();
        if (m_border) {
            const bool show = CurrentLayout()->m_translucent && !zoomed && !iconic;
            m_border->Show(show);
            if (show) {
                RECT r;
                GetWindowRect(m_hWnd, &r);
                m_border->Paint(r.left, r.top, m_width, m_height, 0);
            }
        }
        UpdateRegion();
    }
    const UINT still = SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED;
    // All three flags must be set together: a pure frame change, with neither move nor resize,
    // would otherwise not refresh the layered border.
    if ((pos->flags & still) == still && HasLayeredWindow())
        m_border->Invalidate();
    if ((m_options & SKIN_OPT_SHADOW) && m_shadow) {
        RECT r;
        GetWindowRect(m_hWnd, &r);
        const int size = m_shadowParams.size;
        UINT flags = (pos->flags & (SWP_NOSIZE | SWP_NOMOVE)) | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
        if (!zoomed && !iconic)
            flags |= pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW);
        // The shadow sits directly behind the window in z-order and extends by size on every side
        // before the offset. With size 10 and xOffset 5, a window at x 100 that is 300 wide gets a
        // shadow at 95, 320 wide.
        SetWindowPos(m_shadow, m_hWnd, r.left + m_shadowParams.xOffset - size, r.top + m_shadowParams.yOffset - size,
                     m_width + 2 * size, m_height + 2 * size, flags & ~SWP_NOSIZE & ~SWP_NOMOVE);
        if (sizeChanged) {
            if (zoomed || iconic) {
                ShowWindow(m_shadow, SW_HIDE);
            } else {
                // Rendered before it is shown, so the old size's image doesn't appear first.
                RenderShadow();
                if (IsWindowVisible(m_hWnd))
                    ShowWindow(m_shadow, SW_SHOWNA);
            }
        }
    }
}

// Keeps the cached style words current and adapts the elements to bits that changed. The cache is
// updated even while the caption is being stripped; only the element work is skipped then.
void CSkinFrame::OnStyleChanged(WPARAM which, const STYLESTRUCT *style)
{
    if (which == WPARAM(GWL_EXSTYLE)) {
        m_exStyle = style->styleNew;
        return;
    }
    if (which != WPARAM(GWL_STYLE))
        return;
    // XOR leaves exactly the bits that differ between old and new style.
    const DWORD changed = style->styleOld ^ style->styleNew;
    m_style = style->styleNew;
    if (m_changingStyle)
        return;
    const bool zoomed = IsZoomed(m_hWnd) != FALSE;
    if (changed & WS_MINIMIZEBOX)
        ShowElement(SC_MINIMIZE, (m_style & WS_MINIMIZEBOX) != 0);
    if (changed & WS_MAXIMIZEBOX) {
        const bool on = (m_style & WS_MAXIMIZEBOX) != 0;
        ShowElement(SC_RESTORE, on && zoomed);
        ShowElement(SC_MAXIMIZE, on && !zoomed);
    }
    if (changed & WS_THICKFRAME) {
        if (m_style & WS_THICKFRAME)
            AddSizeHandles();
        UpdateSizeHandles();
        Relayout(m_width, m_height);
    }
}

// Sets the system menu's items to match the window's state, shows it at a screen position and
// passes the choice on as a system command.
void CSkinFrame::TrackSystemMenu(int x, int y)
{
    HMENU menu = GetSystemMenu(m_hWnd, FALSE);
    if (!menu)
        return;
    auto set = [menu](UINT id, bool enabled) {
        EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    };
    if (IsZoomed(m_hWnd)) {
        set(SC_RESTORE, true), set(SC_MINIMIZE, true), set(SC_SIZE, false), set(SC_MOVE, false),
            set(SC_MAXIMIZE, false);
        SetMenuDefaultItem(menu, SC_RESTORE, FALSE);
    } else if (IsIconic(m_hWnd)) {
        set(SC_RESTORE, true), set(SC_MAXIMIZE, true), set(SC_SIZE, false), set(SC_MOVE, false),
            set(SC_MINIMIZE, false);
        SetMenuDefaultItem(menu, SC_RESTORE, FALSE);
    } else {
        set(SC_SIZE, (m_style & WS_THICKFRAME) != 0), set(SC_MOVE, true),
            set(SC_MAXIMIZE, (m_style & WS_MAXIMIZEBOX) != 0), set(SC_MINIMIZE, (m_style & WS_MINIMIZEBOX) != 0),
            set(SC_RESTORE, false);
        if (m_style & WS_MAXIMIZEBOX)
            SetMenuDefaultItem(menu, SC_MAXIMIZE, FALSE);
    }
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a message; 0 means the
    // menu was dismissed.
    const UINT command = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, m_hWnd, nullptr));
    if (command)
        PostMessageW(m_hWnd, WM_SYSCOMMAND, command, MAKELPARAM(x, y));
}

// Handles each message itself, passes it on, or does both. The order of own work and CallPrevious
// matters in several cases and is explained there.
LRESULT CSkinFrame::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    // Passes a mouse message to the tooltip control, which needs to see the owner's mouse traffic
    // to time its tips. The cursor position is added because a window procedure doesn't receive
    // the MSG itself.
    auto relay = [this](UINT m, WPARAM w, LPARAM l) {
        if (m_toolTip) {
            MSG relayed = {m_hWnd, m, w, l, DWORD(GetMessageTime()), {}};
            GetCursorPos(&relayed.pt);
            SendMessageW(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
        }
    };
    // Window coordinates of a screen point.
    auto toWindow = [this](int sx, int sy) {
        RECT r;
        GetWindowRect(m_hWnd, &r);
        return POINT{sx - r.left, sy - r.top};
    };

    // Between a refused skin and the detach that follows it the frame has no layout.
    if (!CurrentLayout() && msg != WM_NCDESTROY)
        return CallPrevious(msg, wp, lp);

    switch (msg) {
    case WM_NCCALCSIZE: {
        if (IsIconic(m_hWnd))
            return CallPrevious(msg, wp, lp);
        // For either value of wp, lp can be read as a RECT: NCCALCSIZE_PARAMS begins with the
        // proposed window rectangle.
        RECT *r = reinterpret_cast<RECT *>(lp);
        const bool rtl = (m_exStyle & WS_EX_LAYOUTRTL) != 0;
        // In a right-to-left window the layout's right border lies on the left of the screen,
        // matching the mirrored x in OnNcHitTest.
        r->left += rtl ? RightBorder() : LeftBorder();
        r->right -= rtl ? LeftBorder() : RightBorder();
        r->top += TopBorder();
        r->bottom -= BottomBorder();
        // A window smaller than its borders gets an empty client area, not an inverted one: width
        // 10 with borders of 8 gives left 8 and right 2, and right is raised to 8.
        if (r->right < r->left)
            r->right = r->left;
        if (r->bottom < r->top)
            r->bottom = r->top;
        return 0;
    }
    case WM_NCHITTEST:
        return OnNcHitTest(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    case WM_NCPAINT:
        return OnNcPaint();
    case WM_NCACTIVATE:
        if (m_dialog)
            CallPrevious(msg, wp, 0);
        // A child window counts as active at all times, so it isn't painted pale.
        m_active = wp != 0 || (m_style & WS_CHILD);
        Invalidate(nullptr);
        if (HasLayeredWindow())
            m_border->Invalidate();
        // TRUE lets the activation change go ahead; FALSE would refuse a deactivation.
        return TRUE;
    case 0xAE:
    case 0xAF:
        return 0;
    case WM_SETTEXT: {
        // The caption element takes the text; the previous procedure stores it and its answer
        // is the caller's (SetWindowText succeeds).
        const LRESULT result = CallPreviousWithoutCaption(msg, wp, lp);
        if (auto *caption = dynamic_cast<FWSkin::CSkinTxt *>(FindElement(SKIN_ID_CAPTION))) {
            wchar_t text[kMaxCaption + 1] = {};
            // Read back from the window after the previous procedure has stored it, so the element
            // shows the text actually kept, cut to the buffer.
            GetWindowTextW(m_hWnd, text, kMaxCaption + 1);
            caption->SetText(text);
            const RECT r = caption->Rect();
            Invalidate(&r);
        }
        return result;
    }
    case WM_ERASEBKGND:
        if (CurrentLayout() && CurrentLayout()->m_hasInnerCorners) {
            HDC dc = reinterpret_cast<HDC>(wp);
            HRGN parts = CreateRectRgn(0, 0, 0, 0);
            CurrentLayout()->DrawInnerCorners(dc, parts);
            // Removes the corners just drawn from the clip region, so that the background erase
            // that follows doesn't paint over them.
            ExtSelectClipRgn(dc, parts, RGN_DIFF);
            DeleteObject(parts);
        }
        return CallPrevious(msg, wp, lp);
    case WM_SHOWWINDOW:
        if (m_border)
            m_border->Show(wp && CurrentLayout()->m_translucent && !IsZoomed(m_hWnd) && !IsIconic(m_hWnd));
        // lp is 0 when the message comes from a ShowWindow call; other causes, such as a parent
        // being minimized, leave the shadow alone.
        if (lp == 0 && (m_options & SKIN_OPT_SHADOW) && m_shadow) {
            if (wp && !IsZoomed(m_hWnd) && !IsIconic(m_hWnd)) {
                RenderShadow();
                ShowWindow(m_shadow, SW_SHOWNA);
            } else {
                ShowWindow(m_shadow, SW_HIDE);
            }
        }
        return CallPrevious(msg, wp, lp);
    case WM_SETCURSOR:
        for (auto *b : Buttons()) {
            if (b->OnSetCursor())
                return TRUE;
        }
        return CallPreviousWithoutCaption(msg, wp, lp);
    case WM_GETMINMAXINFO: {
        const LRESULT result = CallPrevious(msg, wp, lp);
        if (NormalLayout()) {
            auto *info = reinterpret_cast<MINMAXINFO *>(lp);
            const SIZE min = NormalLayout()->MinSize();
            // Runs after the previous procedure so that the skin can only raise its minimum, never
            // lower it.
            info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, LONG(min.cx));
            info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, LONG(min.cy));
        }
        return result;
    }
    case WM_WINDOWPOSCHANGED:
        // Done before the previous procedure runs, because default handling sends WM_SIZE and
        // WM_MOVE from here and their handlers should find the new layout in place.
        OnWindowPosChanged(reinterpret_cast<const WINDOWPOS *>(lp));
        return CallPrevious(msg, wp, lp);
    case WM_STYLECHANGING:
        return m_changingStyle ? 0 : CallPrevious(msg, wp, lp);
    case WM_STYLECHANGED:
        OnStyleChanged(wp, reinterpret_cast<const STYLESTRUCT *>(lp));
        return m_changingStyle ? 0 : CallPrevious(msg, wp, lp);
    case WM_NCMOUSEMOVE: {
        relay(msg, wp, lp);
        const POINT pt = toWindow(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        bool fade = false;
        // The |= doesn't short-circuit: every button must see the move, so that the one being left
        // can drop its hover state.
        for (auto *b : Buttons())
            fade |= b->OnMouseMove(pt.x, pt.y);
        FadeAny(fade);
        const LRESULT result = CallPrevious(msg, wp, lp);
        if (!m_trackingNc) {
            // Leave tracking is one-shot, so it is requested again after each WM_NCMOUSELEAVE.
            // With a layered border it is that window the mouse is over.
            TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE | TME_NONCLIENT, HasLayeredWindow() ? m_border->Window() : m_hWnd,
                                   0};
            m_trackingNc = TrackMouseEvent(&tme) != FALSE;
        }
        return result;
    }
    case WM_NCMOUSELEAVE: {
        if (!m_trackingNc)
            return CallPrevious(msg, wp, lp);
        bool fade = false;
        for (auto *b : Buttons())
            fade |= b->OnMouseLeave();
        FadeAny(fade);
        m_trackingNc = false;
        return 0;
    }
    case WM_NCLBUTTONDOWN: {
        relay(msg, wp, lp);
        if (wp == HTCLOSE)
            SyncCloseButton();
        const POINT pt = toWindow(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        for (auto *b : Buttons()) {
            if (b->OnLButtonDown(pt.x, pt.y)) {
                // From here on the mouse arrives as client messages, even outside the window,
                // until the button is released or capture is lost.
                SetCapture(m_hWnd);
                m_captured = b;
                return 0;
            }
        }
        return CallPreviousWithoutCaption(msg, wp, lp);
    }
    case WM_NCRBUTTONDOWN:
        relay(msg, wp, lp);
        if (wp == HTCAPTION && (m_style & WS_SYSMENU)) {
            TrackSystemMenu(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            return 0;
        }
        return CallPrevious(msg, wp, lp);
    case WM_SYSCOMMAND:
        // The system uses the low four bits of a command itself. A caption drag arrives as SC_MOVE
        // with HTCAPTION, 0xF010 plus 2, or 0xF012. Move chosen from the menu is plain 0xF010 and
        // takes the normal path.
        if ((wp & 0xFFF0) == SC_MOVE && (wp & 0x000F) == HTCAPTION && HasLayeredWindow()) {
            m_border->MoveLoop(m_hWnd, UINT(wp), GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            return 0;
        }
        return CallPrevious(msg, wp, lp);
    case WM_TIMER:
        if (wp == kFadeTimer) {
            bool still = false;
            for (auto *b : Buttons()) {
                if (b->IsFading())
                    still |= b->FadeStep();
            }
            // The timer runs until no button has a step left; the next hover change starts it
            // again through FadeAny.
            if (!still)
                KillTimer(m_hWnd, kFadeTimer);
            return 0;
        }
        return CallPrevious(msg, wp, lp);
    case WM_MOUSEMOVE:
        if (m_captured) {
            // Client coordinates plus the borders give window coordinates, which the buttons use.
            // With borders of 8 and 30, a client point of -3, -20 becomes 5, 10.
            const int x = GET_X_LPARAM(lp) + LeftBorder(), y = GET_Y_LPARAM(lp) + TopBorder();
            static_cast<FWSkin::CSkinBtnBase *>(m_captured)->OnMouseMove(x, y);
            return 0;
        }
        relay(msg, wp, lp);
        return CallPrevious(msg, wp, lp);
    case WM_LBUTTONUP:
        if (m_captured) {
            auto *b = static_cast<FWSkin::CSkinBtnBase *>(m_captured);
            const int x = GET_X_LPARAM(lp) + LeftBorder(), y = GET_Y_LPARAM(lp) + TopBorder();
            const bool clicked = b->OnLButtonUp(x, y);
            // Copied now because the command sent below may destroy the element, or the whole
            // frame.
            const int id = b->m_id;
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler
            // would otherwise treat the finished click as a lost capture.
            m_captured = nullptr;
            ReleaseCapture();
            if (clicked) {
                if (IsSysCommandId(id)) {
                    POINT cursor;
                    GetCursorPos(&cursor);
                    // SC_CLOSE can end in WM_NCDESTROY, which deletes this frame, so no member may
                    // be used after either send.
                    SendMessageW(m_hWnd, WM_SYSCOMMAND, WPARAM(id), MAKELPARAM(cursor.x, cursor.y));
                } else {
                    SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(LOWORD(id), 0), 0);
                }
            }
            return 0;
        }
        relay(msg, wp, lp);
        return CallPrevious(msg, wp, lp);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        relay(msg, wp, lp);
        return CallPrevious(msg, wp, lp);
    case WM_CAPTURECHANGED:
        if (m_captured) {
            FWSkin::CSkinBase *captured = m_captured;
            // Cleared first, so that a message sent from within the button's handler no longer
            // finds a captured button.
            m_captured = nullptr;
            static_cast<FWSkin::CSkinBtnBase *>(captured)->OnCaptureChanged();
        }
        return CallPrevious(msg, wp, lp);
    case WM_PRINT:
        if ((lp & PRF_NONCLIENT) && (!(lp & PRF_CHECKVISIBLE) || IsWindowVisible(m_hWnd))) {
            PaintFrame(reinterpret_cast<HDC>(wp), 255);
            // The frame is already drawn; dropping the flag keeps the previous procedure from
            // printing the standard one over it.
            lp &= ~PRF_NONCLIENT;
        }
        return CallPrevious(msg, wp, lp);
    case WM_THEMECHANGED:
        m_themeActive = lqa::IsAppThemed();
        return CallPrevious(msg, wp, lp);
    case WM_NCDESTROY: {
        DestroyShadowWindow();
        // The previous procedure needs m_prevProc and m_hWnd, so it runs before the delete, and
        // its answer is held in a local.
        const LRESULT result = CallPrevious(msg, wp, lp);
        // The frame ends its own life with the window's last message, so it must be allocated with
        // new. Nothing may touch a member after this.
        delete this;
        return result;
    }
    default:
        return CallPrevious(msg, wp, lp);
    }
}

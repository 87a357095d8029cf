// The skinned push button: the scheme's five-state image, stretched with fixed margins over
// the parent's background, with the platform's push-button messages and notifications.
#include "uilib/controls/GlobalSubclass.h"

#include <commctrl.h>

#include <algorithm>

#include "uilib/skin/AlphaPaintBuffer.h"
#include "uilib/skin/ColorScheme.h"

namespace lqa {
namespace {

// Bits of CPushButton::state. kPushed is the pressed look; kTracking marks a press in progress and
// stays set when a captured cursor slides off the button and kPushed goes out.
enum : UINT {
    kHot = 1,
    kPushed = 2,
    kFocused = 4,
    kTracking = 8,
};

// The values are also cell numbers in the image strip: Paint multiplies the cell size by them, so
// their order must match the order of the five pictures.
enum ButtonState { kNormal = 0, kHotState = 1, kPushedState = 2, kDisabledState = 3, kDefaultState = 4 };

// One record per window, made at WM_NCCREATE and deleted at WM_NCDESTROY. font and image are
// borrowed: nothing here deletes them, so whoever sets them must keep them alive while the button
// uses them. skin is held by a counted reference.
struct CPushButton {
    HWND hwnd;
    UINT state;
    bool leaveTracking;
    DWORD style;
    RECT hit;
    HFONT font;
    bool shield;
    HANDLE image;
    ISkin *skin;
    bool unicode;
};

// The record sits at offset 0 of the window's extra bytes, so the window class must reserve room
// for a pointer. The result is null before WM_NCCREATE and after WM_NCDESTROY.
CPushButton *Data(HWND hwnd)
{
    return reinterpret_cast<CPushButton *>(GetWindowLongPtrW(hwnd, 0));
}

// Without a record the character set is asked from the window itself, because some messages arrive
// before WM_NCCREATE.
LRESULT DefProc(const CPushButton *b, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return (b ? b->unicode : IsWindowUnicode(hwnd)) ? DefWindowProcW(hwnd, msg, wp, lp)
                                                    : DefWindowProcA(hwnd, msg, wp, lp);
}

// Margins are written left, right, top, bottom.
struct CMargins {
    int left, right, top, bottom;
};

CMargins Margins(const LQARECT &r)
{
    // The scheme's four numbers come in the order left, right, top, bottom, so the rectangle's
    // field names mislead: 4, 6, 3, 5 sits in r.top as 6 and in r.right as 3, and gives right 6
    // and top 3.
    return CMargins{r.left, r.top, r.right, r.bottom};
}

void Redraw(CPushButton *b)
{
    // RDW_UPDATENOW paints before the call returns. BM_CLICK relies on this to show the pressed
    // look before it sleeps.
    RedrawWindow(b->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

bool InHit(const CPushButton *b, LPARAM lp)
{
    // The casts to short keep the sign: with the mouse captured, a cursor left of or above the
    // button gives negative coordinates, which would otherwise read as values near 65535.
    const POINT pt = {short(LOWORD(lp)), short(HIWORD(lp))};
    return PtInRect(&b->hit, pt) != FALSE;
}

// The order of the tests is the priority: disabled beats pushed, pushed beats hot, and the default
// look appears just when none of these holds.
ButtonState StateOf(const CPushButton *b)
{
    if (!IsWindowEnabled(b->hwnd))
        return kDisabledState;
    if (b->state & kPushed)
        return kPushedState;
    if (b->state & kHot)
        return kHotState;
    return (b->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? kDefaultState : kNormal;
}

// Nine pieces of the state's cell: corners at their size, edges and middle stretched.
void DrawNinePieces(ISkin *skin, HDC dc, const SKINAREA &cell, const CMargins &m, int width, int height)
{
    // Each array holds the four cut positions along one axis. With a cell 30 wide at x 0 and side
    // margins of 5, sx is 0, 5, 25, 30; on a button 100 wide dx is 0, 5, 95, 100, so the 20-pixel
    // middle is stretched to 90.
    const int sx[4] = {cell.x, cell.x + m.left, cell.x + cell.cx - m.right, cell.x + cell.cx};
    const int sy[4] = {cell.y, cell.y + m.top, cell.y + cell.cy - m.bottom, cell.y + cell.cy};
    const int dx[4] = {0, m.left, width - m.right, width};
    const int dy[4] = {0, m.top, height - m.bottom, height};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const SKINAREA src = {sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
            const SKINAREA dst = {dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
            // Zero margins give empty pieces, and a button narrower than its margins gives a
            // negative middle: width 8 with margins of 5 makes dx 0, 5, 3, 8. Such pieces are
            // skipped.
            if (src.cx > 0 && src.cy > 0 && dst.cx > 0 && dst.cy > 0)
                skin->Draw(dc, &dst, &src, 255);
        }
}

void DrawContent(CPushButton *b, HDC dc, RECT content, ButtonState state)
{
    const PUSHBUTTONSCHEME &scheme = g_PushButtonScheme;
    if (b->shield) {
        typedef HRESULT(WINAPI * LoadIconMetricFn)(HINSTANCE, PCWSTR, int, HICON *);
        // LoadIconMetric is looked up at run time because older common controls do not export it;
        // a direct import would stop the program from loading there.
        HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
        auto load = comctl ? reinterpret_cast<LoadIconMetricFn>(
                                 reinterpret_cast<void *>(GetProcAddress(comctl, "LoadIconMetric")))
                           : nullptr;
        HICON icon = nullptr;
        if (load && SUCCEEDED(load(nullptr, MAKEINTRESOURCEW(32518), LIM_SMALL, &icon)) && icon) {
            DrawIconEx(dc, content.left, content.top, icon, 0, 0, 0, nullptr, DI_NORMAL);
            DestroyIcon(icon);
        }
        // The space is taken even if no icon could be loaded, so the text position agrees with the
        // 16 pixels BCM_GETIDEALSIZE adds.
        content.left += 16;
    }
    const DWORD style = GetWindowLongW(b->hwnd, GWL_STYLE);
    if ((style & BS_ICON) && b->image) {
        ICONINFO info;
        if (GetIconInfo(static_cast<HICON>(b->image), &info)) {
            BITMAP bm = {};
            GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
            // An icon without a colour bitmap keeps its AND and XOR masks stacked in one bitmap,
            // so half of that bitmap's height is the icon's height: 64 gives 32.
            const int w = bm.bmWidth, h = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
            const int x = content.left + std::max(0, int(content.right - content.left - w) / 2);
            const int y = content.top + std::max(0, int(content.bottom - content.top - h) / 2);
            DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(b->image), 0, x, y, w, h,
                       DST_ICON | (state == kDisabledState ? DSS_DISABLED : 0));
            // GetIconInfo hands out copies of the bitmaps, which would leak on each paint if they
            // were not deleted here.
            if (info.hbmColor)
                DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        return;
    }
    if ((style & BS_BITMAP) && b->image) {
        BITMAP bm = {};
        GetObjectW(b->image, sizeof bm, &bm);
        const int x = content.left + std::max(0, int(content.right - content.left - bm.bmWidth) / 2);
        const int y = content.top + std::max(0, int(content.bottom - content.top - bm.bmHeight) / 2);
        DrawAlphaBitmap(dc, x, y, 0, 0, static_cast<HBITMAP>(b->image),
                        state == kDisabledState ? LQA_DAB_DISABLED : 0, nullptr);
        return;
    }
    // Reached also when BS_ICON or BS_BITMAP is set but no image has been given yet. The buffer
    // cuts the caption at 256 characters.
    wchar_t text[257];
    const int length = GetWindowTextW(b->hwnd, text, 257);
    LQACOLOR colour = state == kDisabledState ? scheme.grayText : state == kHotState ? scheme.hotText : scheme.text;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour & 0xFFFFFF);
    HGDIOBJ oldFont = b->font ? SelectObject(dc, b->font) : nullptr;
    DrawTextW(dc, text, length, &content, DT_CENTER | DT_VCENTER | DT_SINGLELINE | HidePrefixFlag(b->hwnd));
    if (oldFont)
        SelectObject(dc, oldFont);
}

void Paint(CPushButton *b, HDC target)
{
    RECT client;
    GetClientRect(b->hwnd, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    CAlphaPaintBuffer buffer;
    HDC dc = buffer.Begin(target, client, 0, nullptr, FALSE, 255);
    if (!dc)
        return;
    // The buffer gets the parent's picture first, so that transparent parts of the skin show what
    // lies behind the button.
    PrintParentBehind(b->hwnd, dc);

    const PUSHBUTTONSCHEME &scheme = g_PushButtonScheme;
    const ButtonState state = StateOf(b);
    const LQARECT &strip = scheme.imageArea;  // x, y, width, height
    // The strip is divided into five equal cells along one axis. A vertical strip 100 high gives
    // cells of 20, and kPushedState (2) moves the source down by 40.
    SKINAREA cell = {strip.left, strip.top, strip.right, strip.bottom};
    if (scheme.vertical) {
        cell.cy = strip.bottom / 5;
        cell.y += cell.cy * state;
    } else {
        cell.cx = strip.right / 5;
        cell.x += cell.cx * state;
    }
    if (b->skin && cell.cx > 0 && cell.cy > 0)
        DrawNinePieces(b->skin, dc, cell, Margins(scheme.sizingMargins), client.right, client.bottom);

    const CMargins cm = Margins(scheme.contentMargins);
    RECT content = {cm.left, cm.top, client.right - cm.right, client.bottom - cm.bottom};
    DrawContent(b, dc, content, state);
    if ((b->state & kFocused) && !FocusRectsHidden(b->hwnd)) {
        RECT focus = content;
        InflateRect(&focus, -1, -1);
        // DrawFocusRect depends on the current text and background colours, so both are fixed
        // here; otherwise the dots would vary with the caption colour DrawContent left in the DC.
        SetTextColor(dc, 0);
        SetBkColor(dc, RGB(255, 255, 255));
        DrawFocusRect(dc, &focus);
    }
    buffer.End();
}

void SetPushed(CPushButton *b, bool pushed)
{
    // An unchanged state returns without painting, so key repeats and mouse moves within the
    // button cause no redraw.
    if (((b->state & kPushed) != 0) == pushed)
        return;
    b->state = pushed ? (b->state | kPushed) : (b->state & ~kPushed);
    Redraw(b);
}

// Starts a press. Capture keeps the moves and the button-up coming here even when the cursor
// leaves the window; SetFocus runs the WM_SETFOCUS branch before the pressed look is drawn.
void Press(CPushButton *b)
{
    SetCapture(b->hwnd);
    SetFocus(b->hwnd);
    b->state |= kTracking;
    SetPushed(b, true);
}

void Release(CPushButton *b, LPARAM at)
{
    b->state &= ~kTracking;
    // The cursor was off the button, or the press was cancelled: the capture is given back and no
    // click is sent.
    if (!(b->state & kPushed)) {
        if (GetCapture() == b->hwnd)
            ReleaseCapture();
        return;
    }
    // kPushed is cleared before ReleaseCapture, because that call sends WM_CAPTURECHANGED at once,
    // and its SetPushed(false) then finds nothing left to do.
    b->state &= ~kPushed;
    Redraw(b);
    if (GetCapture() == b->hwnd)
        ReleaseCapture();
    // The notification comes last, and the callers return without using b again, so the parent's
    // handler may destroy the button.
    if (InHit(b, at))
        NotifyParent(b->hwnd, BN_CLICKED);
}

bool IsPushKind(DWORD kind)
{
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

} // namespace

LRESULT CALLBACK PushButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CPushButton *b = Data(hwnd);
    if (msg == WM_NCCREATE) {
        // The message may carry the ANSI structure instead. Just style, cx and cy are read, and
        // they lie at the same place in both forms.
        const auto *cs = reinterpret_cast<const CREATESTRUCTW *>(lp);
        b = new CPushButton{hwnd, 0, false, DWORD(cs->style), RECT{0, 0, cs->cx, cs->cy}, nullptr, false, nullptr,
                            g_pushButtonImage, IsWindowUnicode(hwnd) != FALSE};
        // The button's own reference to the shared image, given back at WM_NCDESTROY.
        b->skin->AddRef();
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(b));
        return DefProc(b, hwnd, msg, wp, lp);
    }
    if (!b)
        return DefProc(b, hwnd, msg, wp, lp);
    switch (msg) {
    case WM_CREATE: {
        const auto *cs = reinterpret_cast<const CREATESTRUCTW *>(lp);
        b->hit = RECT{0, 0, cs->cx, cs->cy};
        return 0;
    }
    case WM_NCDESTROY:
        // The slot is cleared before the record is deleted, so a later message finds null and gets
        // default handling.
        SetWindowLongPtrW(hwnd, 0, 0);
        b->skin->Release();
        delete b;
        return 0;
    case WM_SETFOCUS:
        b->state |= kFocused;
        Redraw(b);
        if (b->style & BS_NOTIFY)
            NotifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        b->state &= ~kFocused;
        Redraw(b);
        // Losing the focus during a mouse press gives up the capture; WM_CAPTURECHANGED then
        // clears the pushed look, and no click follows.
        if ((b->state & kTracking) && GetCapture() == hwnd)
            ReleaseCapture();
        if (b->style & BS_NOTIFY)
            NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
    case WM_UPDATEUISTATE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETTEXT: {
        // The default procedure must store the new text before the repaint reads it with
        // GetWindowTextW.
        const LRESULT result = DefProc(b, hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(b, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(b, reinterpret_cast<HDC>(wp));
        return 0;
    case WM_ERASEBKGND:
        // Paint covers the whole client area from its buffer, so erasing first would just cause
        // flicker.
        return 1;
    case WM_SETCURSOR: {
        // This message has no client coordinates in its parameters, so the position is asked from
        // the system. Returning 1 ends the cursor handling here.
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        if (PtInRect(&b->hit, pt)) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            return 1;
        }
        break;
    }
    case WM_SETFONT:
        b->font = reinterpret_cast<HFONT>(wp);
        if (LOWORD(lp))
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(b->font);
    case WM_WINDOWPOSCHANGED: {
        const auto *pos = reinterpret_cast<const WINDOWPOS *>(lp);
        // With SWP_NOSIZE set, cx and cy need not hold the real size, so hit keeps its old value.
        if (!(pos->flags & SWP_NOSIZE))
            b->hit = RECT{0, 0, pos->cx, pos->cy};
        break;
    }
    case WM_STYLECHANGING:
        if (wp == WPARAM(GWL_STYLE)) {
            auto *change = reinterpret_cast<STYLESTRUCT *>(lp);
            // Another button type is refused by editing styleNew, which the system then applies:
            // from type 1 (default push button) a request for type 3 leaves 1, while the other
            // style bits change as asked.
            if (!IsPushKind(change->styleNew & BS_TYPEMASK))
                change->styleNew = (change->styleNew & ~BS_TYPEMASK) | (change->styleOld & BS_TYPEMASK);
            b->style = change->styleNew;
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_BUTTON | ((b->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_GETSTATE:
        return ((b->state & kPushed) ? BST_PUSHED : 0) | ((b->state & kFocused) ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(b, wp != 0);
        return 0;
    case BM_SETSTYLE:
        if (IsPushKind(DWORD(wp) & BS_TYPEMASK)) {
            const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
            // This call sends WM_STYLECHANGING, and that branch refreshes b->style, which StateOf
            // reads.
            SetWindowLongW(hwnd, GWL_STYLE, (style & ~BS_TYPEMASK) | (DWORD(wp) & BS_TYPEMASK));
        }
        if (lp)
            Redraw(b);
        return 0;
    case BM_CLICK:
        // Release is later given 0, the point (0, 0). An empty button does not contain it and
        // could never click, so it is not pressed at all.
        if (PtInRect(&b->hit, POINT{0, 0})) {
            Press(b);
            Sleep(100);
            Release(b, 0);
        }
        return 0;
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(b->image);
    case BM_SETIMAGE: {
        const DWORD style = GetWindowLongW(hwnd, GWL_STYLE);
        // The kind of image must match the window's style, or the call changes nothing and returns
        // 0. On success the previous handle goes back to the caller, since the button does not
        // delete it.
        if (!((wp == IMAGE_ICON && (style & BS_ICON)) || (wp == IMAGE_BITMAP && (style & BS_BITMAP))))
            return 0;
        HANDLE previous = b->image;
        b->image = reinterpret_cast<HANDLE>(lp);
        InvalidateRect(hwnd, nullptr, FALSE);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_KEYDOWN:
        if (wp == VK_SPACE) {
            // A keyboard press takes no capture. It ends at WM_KEYUP, where Release gets the point
            // (0, 0), which lies inside any button that is not empty.
            SetPushed(b, true);
            b->state |= kTracking;
        }
        return 0;
    case WM_KEYUP:
        if (wp == VK_SPACE)
            Release(b, 0);
        return 0;
    case WM_MOUSEMOVE:
        // Without capture a move changes the hot look. During a mouse press it changes the pushed
        // look instead, so sliding off and back on turns it off and on.
        if (GetCapture() != hwnd) {
            const bool hot = InHit(b, lp);
            if (hot != ((b->state & kHot) != 0)) {
                b->state = hot ? (b->state | kHot) : (b->state & ~kHot);
                Redraw(b);
            }
            RequestLeaveNotice(hwnd, &b->leaveTracking);
        } else if (wp & MK_LBUTTON) {
            SetPushed(b, InHit(b, lp));
        }
        return 0;
    case WM_MOUSELEAVE:
        if (GetCapture() != hwnd && (b->state & kHot)) {
            b->state &= ~kHot;
            Redraw(b);
        }
        // The platform's leave notice comes once per request, so the flag is cleared to let the
        // next move ask again.
        b->leaveTracking = false;
        return 0;
    case WM_LBUTTONDBLCLK:
        if (!InHit(b, lp))
            return 0;
        // With BS_NOTIFY the second press is reported as a double click. Otherwise it counts as a
        // normal press, so that quick clicking still yields a click for each release.
        if (b->style & BS_NOTIFY) {
            NotifyParent(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        Press(b);
        return 0;
    case WM_LBUTTONDOWN:
        if (InHit(b, lp))
            Press(b);
        return 0;
    case WM_LBUTTONUP:
        Release(b, lp);
        return 0;
    case WM_CAPTURECHANGED:
        // The capture can be taken away by another window, so the press is cancelled here without
        // a click.
        b->state &= ~kTracking;
        SetPushed(b, false);
        return 0;
    case BCM_GETIDEALSIZE: {
        if (!lp)
            return 0;
        const CMargins cm = Margins(g_PushButtonScheme.contentMargins);
        wchar_t text[257];
        const int length = GetWindowTextW(hwnd, text, 257);
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = b->font ? SelectObject(dc, b->font) : nullptr;
        SIZE extent = {};
        GetTextExtentPoint32W(dc, text, length, &extent);
        if (old)
            SelectObject(dc, old);
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        ReleaseDC(hwnd, dc);
        auto *size = reinterpret_cast<SIZE *>(lp);
        // Text 60 wide with side margins of 8 and a shield gives 60 + 8 + 8 + 16 = 92.
        size->cx = extent.cx + cm.left + cm.right + (b->shield ? 16 : 0);
        size->cy = cm.top + cm.bottom + tm.tmHeight;
        return 1;
    }
    case BCM_SETSHIELD:
        b->shield = lp == 1;
        return 1;
    }
    return DefProc(b, hwnd, msg, wp, lp);
}

} // namespace lqa

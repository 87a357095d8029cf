// Check boxes and radio buttons of the library's own: the platform's button messages and
// notifications, drawn over the parent's background with the visual style's boxes or the
// classic frame controls.
#include "uilib/controls/GlobalSubclass.h"

#include <vsstyle.h>

#include <algorithm>

namespace lqa {
namespace {

// The low two bits hold the check value: 0 clear, 1 checked, 2 mixed. Tracking (4) and focus (8)
// sit where the platform has BST_PUSHED and BST_FOCUS, so BM_GETSTATE can return the low four bits
// as they are. kTracking means a press is in progress; kPushed means the box is drawn pressed,
// which goes off while the pointer is dragged outside.
enum : UINT {
    kCheckMask = 3,
    kTracking = 4,
    kFocused = 8,
    kPushed = 0x10,
    kHot = 0x20,
};

// Made at WM_NCCREATE, kept in the window's extra bytes and deleted at WM_NCDESTROY. The font
// belongs to whoever sent WM_SETFONT and is not deleted here. The style is a copy that
// WM_STYLECHANGING keeps in step.
struct CCheckBox {
    HWND hwnd;
    UINT state;
    bool leaveTracking;
    DWORD style;
    HFONT font;
    bool unicode;
};

// A full paint draws everything, a box paint redraws only the box and its column, and a focus
// paint only toggles the focus rectangle.
enum PaintReason { kPaintFull, kPaintBox, kPaintFocus };

CCheckBox *Data(HWND hwnd)
{
    return reinterpret_cast<CCheckBox *>(GetWindowLongPtrW(hwnd, 0));
}

LRESULT DefProc(const CCheckBox *b, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Without a record, as before WM_NCCREATE, the window itself is asked which character set it
    // uses.
    return (b ? b->unicode : IsWindowUnicode(hwnd)) ? DefWindowProcW(hwnd, msg, wp, lp)
                                                    : DefWindowProcA(hwnd, msg, wp, lp);
}

DWORD Kind(const CCheckBox *b)
{
    return b->style & BS_TYPEMASK;
}

bool IsRadio(const CCheckBox *b)
{
    return Kind(b) == BS_RADIOBUTTON || Kind(b) == BS_AUTORADIOBUTTON;
}

bool IsOwnKind(DWORD kind)
{
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON || kind == BS_3STATE ||
           kind == BS_AUTO3STATE || kind == BS_AUTORADIOBUTTON;
}

// The box's rectangle beside the placed text rectangle (see the layout rules of the kind).
RECT BoxRect(const CCheckBox *b, const RECT &client, const RECT &text, bool hasText)
{
    const int w = g_checkBoxSize.cx, h = g_checkBoxSize.cy;
    RECT box;
    if (b->style & BS_LEFTTEXT) {
        box.right = client.right;
        box.left = client.right - w;
    } else {
        box.left = client.left;
        box.right = client.left + w;
    }
    // The box lines up with the text when there is one, otherwise with the whole client area.
    const int T = hasText ? text.top : client.top, B = hasText ? text.bottom : client.bottom;
    // e is the height left over beside the box and f is half of it. For T = 0, B = 20 and h = 13,
    // e is 7 and f is 3, so the centred box runs from 3 to 16. When the text is lower than the box
    // e is negative, and the box sticks out on both sides of it.
    const int e = B - T - h, f = e / 2;
    // BS_VCENTER is BS_TOP and BS_BOTTOM together, so the default branch serves both a style with
    // neither bit and one with both.
    switch (b->style & BS_VCENTER) {
    case BS_TOP:
        box.top = e <= 0 ? T + f - 1 : T;
        box.bottom = box.top + h;
        break;
    case BS_BOTTOM:
        if (e <= 0) {
            box.top = B - f - h + 1;
            box.bottom = B - f + 1;
        } else {
            box.top = B - h;
            box.bottom = B;
        }
        break;
    default:
        if (e > 0) {
            box.bottom = B - f - 1;
            box.top = box.bottom - h;
        } else if (e < 0) {
            box.top = T + f - 1;
            box.bottom = box.top + h;
        } else {
            box.top = T;
            box.bottom = B;
        }
    }
    return box;
}

int ThemeState(const CCheckBox *b, bool enabled)
{
    const UINT check = b->state & kCheckMask;
    // Theme states come in groups of four: normal, hot, pressed, disabled, starting at 1 for
    // clear, 5 for checked and 9 for mixed. A checked box under the pointer is 5 + 1 = 6. Radio
    // buttons have no mixed group, so for them a value of 2 uses the clear one.
    int base = check == 1 ? 5 : (check == 2 && !IsRadio(b)) ? 9 : 1;
    if (b->state & kPushed)
        return base + 2;
    if (b->state & kHot)
        return base + 1;
    return enabled ? base : base + 3;
}

void DrawBox(const CCheckBox *b, HDC dc, const RECT &box, bool enabled)
{
    if (HTHEME theme = OpenTheme(b->hwnd, L"Button")) {
        const int part = IsRadio(b) ? BP_RADIOBUTTON : BP_CHECKBOX;
        const HRESULT hr = DrawThemeBox(theme, dc, part, ThemeState(b, enabled), &box);
        CloseTheme(theme);
        // When there is no theme or its drawing fails, the classic frame control below is drawn
        // instead.
        if (SUCCEEDED(hr))
            return;
    }
    const UINT check = b->state & kCheckMask;
    UINT flags = IsRadio(b) ? DFCS_BUTTONRADIO : check == 2 ? DFCS_BUTTON3STATE : DFCS_BUTTONCHECK;
    if (check)
        flags |= DFCS_CHECKED;
    if (b->state & kPushed)
        flags |= DFCS_PUSHED;
    if (b->state & kHot)
        flags |= DFCS_HOT;
    if (!enabled)
        flags |= DFCS_INACTIVE;
    RECT r = box;
    DrawFrameControl(dc, &r, DFC_BUTTON, flags);
}

void Paint(CCheckBox *b, HDC dc, PaintReason reason)
{
    HWND hwnd = b->hwnd;
    // Restored at the end, so the font, clip region and colours set here do not leak into a DC
    // that WM_PRINTCLIENT's sender supplied.
    const int saved = SaveDC(dc);
    if (b->font)
        SelectObject(dc, b->font);
    RECT client;
    GetClientRect(hwnd, &client);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    const int boxColumn = g_checkBoxSize.cx;
    RECT textArea = client;
    if (b->style & BS_LEFTTEXT)
        textArea.right -= boxColumn + 4;
    else
        textArea.left += boxColumn + 4;

    // A focus paint must leave the pixels alone, because the focus rectangle is removed by drawing
    // it again over the same picture.
    if (reason != kPaintFocus) {
        HBRUSH brush = ParentStaticBrush(hwnd, dc);
        if (IsOwnBrush(brush)) {
            RECT fill = client;
            // Only the box's column is filled, since a box paint does not draw the text again and
            // a full fill would wipe it out.
            if (reason == kPaintBox) {
                if (b->style & BS_LEFTTEXT)
                    fill.left = client.right - boxColumn;
                else
                    fill.right = client.left + boxColumn;
            }
            FillRect(dc, &fill, brush);
        }
    }

    wchar_t text[257];
    const int length = GetWindowTextW(hwnd, text, 257);
    UINT flags = DT_NOCLIP;
    const DWORD horizontal = b->style & BS_CENTER, vertical = b->style & BS_VCENTER;
    if (horizontal == BS_CENTER)
        flags |= DT_CENTER;
    else if (horizontal == BS_RIGHT)
        flags |= DT_RIGHT;
    flags |= (b->style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    RECT placed = textArea;
    // The text is measured first and then placed by the style bits. With a 13-pixel box in a
    // client 117 wide the text area runs from 17 to 117, and a centred text 40 wide starts at 17 +
    // (100 - 40) / 2 = 47.
    if (length > 0) {
        RECT measured = textArea;
        DrawTextW(dc, text, length, &measured, flags | DT_CALCRECT);
        const int w = measured.right - measured.left, h = measured.bottom - measured.top;
        if (horizontal == BS_CENTER)
            placed.left = textArea.left + (textArea.right - textArea.left - w) / 2;
        else if (horizontal == BS_RIGHT)
            placed.left = textArea.right - 1 - w;
        else
            placed.left = textArea.left + 1;
        placed.right = placed.left + w;
        if (vertical == BS_TOP)
            placed.top = textArea.top + 1;
        else if (vertical == BS_BOTTOM)
            placed.top = textArea.bottom - 1 - h;
        else
            placed.top = textArea.top + (textArea.bottom - textArea.top - h) / 2;
        placed.bottom = placed.top + h;
    }
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    if (reason == kPaintFull && length > 0) {
        SetBkMode(dc, TRANSPARENT);
        const LQACOLOR colour = g_Colors.rgb[enabled ? 79 : 80];
        SetTextColor(dc, colour != kLqaNoColor ? colour : GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        RECT r = placed;
        DrawTextW(dc, text, length, &r, flags | HidePrefixFlag(hwnd));
    }
    if (reason != kPaintFocus)
        DrawBox(b, dc, BoxRect(b, client, placed, length > 0), enabled);
    // A full paint has just erased the focus rectangle, so it is drawn only if the control has the
    // focus. A focus paint draws it regardless of the state, because the same call both shows and
    // removes it.
    if ((reason == kPaintFocus || (reason == kPaintFull && (b->state & kFocused))) && !FocusRectsHidden(hwnd) &&
        length > 0) {
        RECT focus = placed;
        InflateRect(&focus, 1, 1);
        IntersectRect(&focus, &focus, &client);
        // DrawFocusRect combines by XOR, so the text colour is fixed to make the pattern equal in
        // full and focus paints; otherwise the second drawing might not cancel the first.
        SetTextColor(dc, 0);
        DrawFocusRect(dc, &focus);
    }
    RestoreDC(dc, saved);
}

void Repaint(CCheckBox *b, PaintReason reason)
{
    HDC dc = GetDC(b->hwnd);
    Paint(b, dc, reason);
    ReleaseDC(b->hwnd, dc);
}

void SetCheck(CCheckBox *b, WPARAM value)
{
    UINT check = UINT(value);
    // Two-state kinds turn any nonzero value into 1, so BM_SETCHECK with 2 checks a plain box but
    // gives the mixed state on a three-state one.
    if (Kind(b) != BS_3STATE && Kind(b) != BS_AUTO3STATE)
        check = check ? 1 : 0;
    check &= kCheckMask;
    if (IsRadio(b)) {
        const LONG style = GetWindowLongW(b->hwnd, GWL_STYLE);
        // The tab stop follows the check, so that Tab enters a radio group at its checked button.
        SetWindowLongW(b->hwnd, GWL_STYLE, check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
    }
    if ((b->state & kCheckMask) != check) {
        b->state = (b->state & ~kCheckMask) | check;
        Repaint(b, kPaintBox);
    }
    // The walk ends when the group wraps round to this button. The others receive a value of 0,
    // which does not meet this condition, so they do not start a walk of their own.
    if (Kind(b) == BS_AUTORADIOBUTTON && check == 1) {
        HWND dialog = GetParent(b->hwnd);
        for (HWND other = GetNextDlgGroupItem(dialog, b->hwnd, FALSE); other && other != b->hwnd;
             other = GetNextDlgGroupItem(dialog, other, FALSE)) {
            if ((GetWindowLongW(other, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SendMessageW(other, BM_SETCHECK, 0, 0);
        }
    }
}

void SetPushed(CCheckBox *b, bool pushed)
{
    if (((b->state & kPushed) != 0) == pushed)
        return;
    b->state = pushed ? (b->state | kPushed) : (b->state & ~kPushed);
    Repaint(b, kPaintBox);
}

bool InClient(HWND hwnd, LPARAM lp)
{
    RECT client;
    GetClientRect(hwnd, &client);
    // The casts to short keep the sign: while the mouse is captured a pointer left of the window
    // arrives as 0xFFFF, which must read as -1.
    const POINT pt = {short(LOWORD(lp)), short(HIWORD(lp))};
    return PtInRect(&client, pt) != FALSE;
}

// Ends a press and, if it counts as a click, changes the check and tells the parent. The position
// is in client coordinates; keyboard and BM_CLICK callers pass 0, the top left corner, which lies
// inside a client area that is not empty.
void Release(CCheckBox *b, LPARAM at)
{
    if (!(b->state & kTracking))
        return;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler would
    // otherwise take the press for a cancelled one.
    b->state &= ~kTracking;
    // The box is no longer drawn pressed, as after dragging the pointer off it, so there is no
    // click.
    if (!(b->state & kPushed)) {
        if (GetCapture() == b->hwnd)
            ReleaseCapture();
        return;
    }
    b->state &= ~kPushed;
    Repaint(b, kPaintBox);
    if (GetCapture() == b->hwnd)
        ReleaseCapture();
    if (!InClient(b->hwnd, at))
        return;
    const UINT check = b->state & kCheckMask;
    // The kinds not listed keep their check value and only notify; changing it is left to the
    // parent.
    switch (Kind(b)) {
    case BS_AUTOCHECKBOX:
        SetCheck(b, check ? 0 : 1);
        break;
    case BS_AUTO3STATE:
        // Steps 0, 1, 2 and back to 0.
        SetCheck(b, (check + 1) % 3);
        break;
    case BS_AUTORADIOBUTTON:
        SetCheck(b, 1);
        break;
    }
    // Sent after the check has changed, so a parent that asks for it in its handler gets the new
    // value.
    NotifyParent(b->hwnd, BN_CLICKED);
}

void Press(CCheckBox *b)
{
    // With the capture, moves and the button release arrive here even when the pointer has left
    // the window.
    SetCapture(b->hwnd);
    SetFocus(b->hwnd);
    b->state |= kTracking;
    SetPushed(b, true);
}

} // namespace

LRESULT CALLBACK CheckBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CCheckBox *b = Data(hwnd);
    if (msg == WM_NCCREATE) {
        // The style field has the same place in the ANSI and wide forms of CREATESTRUCT, so the
        // wide one is read for both.
        b = new CCheckBox{hwnd, 0, false, DWORD(reinterpret_cast<const CREATESTRUCTW *>(lp)->style), nullptr,
                          IsWindowUnicode(hwnd) != FALSE};
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(b));
        return DefProc(b, hwnd, msg, wp, lp);
    }
    // Windows can send messages such as WM_GETMINMAXINFO before WM_NCCREATE, when there is no
    // record yet.
    if (!b)
        return DefProc(b, hwnd, msg, wp, lp);
    switch (msg) {
    case WM_CREATE:
        return 0;
    case WM_NCDESTROY:
        // Cleared before the delete, so a later message finds no record and goes to the default
        // procedure.
        SetWindowLongPtrW(hwnd, 0, 0);
        delete b;
        return 0;
    case WM_SETFOCUS:
        b->state |= kFocused;
        Repaint(b, kPaintFocus);
        if (b->style & BS_NOTIFY)
            NotifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        b->state &= ~kFocused;
        Repaint(b, kPaintFocus);
        // Losing the focus in mid-press gives up the capture, and WM_CAPTURECHANGED then ends the
        // press without a click.
        if ((b->state & kTracking) && GetCapture() == hwnd)
            ReleaseCapture();
        if (b->style & BS_NOTIFY)
            NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
    case WM_UPDATEUISTATE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETTEXT: {
        const LRESULT result = DefProc(b, hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return result;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(b, dc, kPaintFull);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(b, reinterpret_cast<HDC>(wp), kPaintFull);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, because Paint fills it itself; erasing here as well
        // would flicker.
        return 1;
    case WM_SETFONT:
        b->font = reinterpret_cast<HFONT>(wp);
        if (LOWORD(lp))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(b->font);
    case WM_STYLECHANGING:
        if (wp == WPARAM(GWL_STYLE)) {
            auto *change = reinterpret_cast<STYLESTRUCT *>(lp);
            // The message comes before the style is applied, so it can still be edited. A change
            // to a kind not handled here, such as a push button, keeps the old kind but lets the
            // other bits through.
            if (!IsOwnKind(change->styleNew & BS_TYPEMASK))
                change->styleNew = (change->styleNew & ~BS_TYPEMASK) | (change->styleOld & BS_TYPEMASK);
            b->style = change->styleNew;
        }
        return 0;
    case WM_GETDLGCODE:
        return IsRadio(b) ? DLGC_BUTTON | DLGC_RADIOBUTTON : DLGC_BUTTON;
    case BM_GETCHECK:
        return b->state & kCheckMask;
    case BM_SETCHECK:
        SetCheck(b, wp);
        return 0;
    case BM_GETSTATE:
        return b->state & 0xF;
    case BM_SETSTATE:
        SetPushed(b, wp != 0);
        return 0;
    case BM_SETSTYLE:
        if (IsOwnKind(DWORD(wp) & BS_TYPEMASK)) {
            const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
            // Setting the style sends WM_STYLECHANGING to this procedure, which is what updates
            // the copy in the record.
            SetWindowLongW(hwnd, GWL_STYLE, (style & ~BS_TYPEMASK) | (DWORD(wp) & BS_TYPEMASK));
        }
        if (lp)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_CLICK:
        Press(b);
        // Keeps the pressed look visible for a tenth of a second; the thread is blocked meanwhile.
        Sleep(100);
        Release(b, 0);
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_SPACE) {
            // Key repeat sends this message again and again, but SetPushed returns early once the
            // box is pressed.
            SetPushed(b, true);
            b->state |= kTracking;
        }
        return 0;
    case WM_KEYUP:
        if (wp == VK_SPACE)
            Release(b, 0);
        return 0;
    case WM_MOUSEMOVE:
        // Without the capture a move updates the hot look. With it, a move with the button down
        // shows the box pressed or released as the pointer goes in and out.
        if (GetCapture() != hwnd) {
            const bool hot = InClient(hwnd, lp);
            if (hot != ((b->state & kHot) != 0)) {
                b->state = hot ? (b->state | kHot) : (b->state & ~kHot);
                Repaint(b, kPaintBox);
            }
            RequestLeaveNotice(hwnd, &b->leaveTracking);
        } else if (wp & MK_LBUTTON) {
            SetPushed(b, InClient(hwnd, lp));
        }
        return 0;
    case WM_MOUSELEAVE:
        if (GetCapture() != hwnd && (b->state & kHot)) {
            b->state &= ~kHot;
            Repaint(b, kPaintBox);
        }
        b->leaveTracking = false;
        return 0;
    case WM_LBUTTONDBLCLK:
        // These styles report the double-click. For the others the second click is an ordinary
        // press, so two quick clicks toggle a check box twice.
        if ((b->style & BS_NOTIFY) || Kind(b) == BS_RADIOBUTTON) {
            NotifyParent(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        Press(b);
        return 0;
    case WM_LBUTTONDOWN:
        Press(b);
        return 0;
    case WM_LBUTTONUP:
        Release(b, lp);
        return 0;
    case WM_CAPTURECHANGED:
        // Still tracking means the capture was taken away before Release ran, so the press is
        // dropped without notifying the parent.
        if (b->state & kTracking) {
            b->state &= ~kTracking;
            SetPushed(b, false);
        }
        return 0;
    case BCM_GETIDEALSIZE: {
        RECT r;
        GetWindowRect(hwnd, &r);
        // The ideal size reported is simply the present window size.
        if (lp)
            *reinterpret_cast<SIZE *>(lp) = SIZE{r.right - r.left, r.bottom - r.top};
        return 1;
    }
    }
    return DefProc(b, hwnd, msg, wp, lp);
}

} // namespace lqa

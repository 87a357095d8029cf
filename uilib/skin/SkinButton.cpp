// Window class "SkinButton": a push button drawn from a skin file's section (Normal, Hot,
// Pushed and Disabled images) over a copy of its parent's background. Only the visible
// pixels of the Normal image take the mouse.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <new>

#include "uilib/include/Lacquera.h"
#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/Skin.h"
#include "uilib/skin/SkinProfile.h"
#include "uilib/skin/WindowClass.h"

namespace {

// Runs the button as a window with one state word: the window procedure turns mouse, keyboard and
// BM_ messages into bits, and Paint picks an image from them. CreateSkinButton hands the skin file
// and section over as create parameters; WM_NCCREATE allocates the window's data, WM_CREATE loads
// the image and areas into it, and destruction frees it. A click is a press followed by Release,
// which notifies the parent if the button is still down and the point lies in hotRect.
// ConvertButtonToSkinButton uses the same creation path to replace a dialog control.
const wchar_t kButtonClass[] = L"SkinButton";
const int kMaxTipText = 80;

// kPressed means a press is in progress, kPushed that the button is shown down. Dragging off the
// button clears kPushed but keeps kPressed, so dragging back shows it down again.
enum : DWORD { kHot = 1, kPushed = 2, kFocused = 4, kPressed = 8 };

struct CSkinButtonData {
    HWND hwnd = nullptr;
    DWORD state = 0;
    DWORD style = 0;
    CSkin image;
    SKINAREA normal = {}, hot = {}, pushed = {}, disabled = {};
    // In client coordinates. Hit tests use this rectangle, not single pixels.
    RECT hotRect = {};
    HWND toolTip = nullptr;
    // TrackMouseEvent reports one leave and then stops, so this records whether a request is still
    // pending.
    bool tracking = false;
    // Kept with the window because the tooltip reads the text through a pointer after WM_NOTIFY
    // has returned.
    wchar_t tipText[kMaxTipText + 1] = {};
};

struct CreateParams {
    const char *skinFile;
    const char *section;
};

// Null until WM_NCCREATE stores the pointer, and again once destruction has cleared it.
CSkinButtonData *DataOf(HWND hwnd)
{
    return reinterpret_cast<CSkinButtonData *>(GetWindowLongPtrW(hwnd, 0));
}

bool InHot(const CSkinButtonData *d, int x, int y)
{
    const POINT pt = {x, y};
    return PtInRect(&d->hotRect, pt) != FALSE;
}

// Repaints on a real change alone, so repeated mouse moves or key repeats cost nothing.
void SetBit(CSkinButtonData *d, DWORD bit, bool on)
{
    const DWORD old = d->state;
    d->state = on ? (d->state | bit) : (d->state & ~bit);
    if (old != d->state)
        InvalidateRect(d->hwnd, nullptr, FALSE);
}

void Notify(CSkinButtonData *d, WORD code)
{
    HWND parent = GetParent(d->hwnd);
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(d->hwnd), code), reinterpret_cast<LPARAM>(d->hwnd));
}

// False makes WM_CREATE return -1, so CreateWindowExW yields null. A tooltip that cannot be
// created is not a failure.
bool Create(CSkinButtonData *d, const CreateParams *params)
{
    CSkinProfile profile;
    if (!params || !params->skinFile || !params->section || !profile.Open(params->skinFile, false))
        return false;
    profile.SelectSection("General");
    char *image = profile.GetPath(nullptr, "Image");
    const bool loaded = image && d->image.Load(image);
    // The path belongs to this function; free also accepts the null of a missing path.
    free(image);
    if (!loaded)
        return false;
    profile.SelectSection(params->section);
    auto area = [&profile](const char *key) {
        LQARECT r = {};
        profile.GetRect(key, &r);
        // The rectangle's right and bottom are taken as width and height: 10, 20, 30, 15 is an
        // area at (10, 20), 30 wide and 15 high.
        return SKINAREA{r.left, r.top, r.right, r.bottom};
    };
    d->normal = area("Normal");
    d->hot = area("Hot");
    d->pushed = area("Pushed");
    d->disabled = area("Disabled");
    // The window was created with size 0 by 0 and gets the size of the Normal image here.
    SetWindowPos(d->hwnd, nullptr, 0, 0, d->normal.cx, d->normal.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT bounds;
    d->image.GetImageBounds(&bounds, &d->normal);
    // From bitmap to client coordinates: with Normal at x = 100, a bound at 103 becomes 3.
    OffsetRect(&bounds, -d->normal.x, -d->normal.y);
    d->hotRect = bounds;

    d->toolTip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, d->hwnd, nullptr, nullptr, nullptr);
    if (d->toolTip) {
        TTTOOLINFOW ti = {};
        ti.cbSize = sizeof ti;
        ti.hwnd = d->hwnd;
        ti.uId = 1;
        ti.rect = d->hotRect;
        // The tooltip asks for its text through WM_NOTIFY when it needs it, so later changes of
        // the window text show up without updating the tool.
        ti.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(d->toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        // Setting a maximum width also lets the tip wrap onto several lines.
        SendMessageW(d->toolTip, TTM_SETMAXTIPWIDTH, 0, 2 * d->normal.cx);
    }
    return true;
}

// Composes background and image in a memory bitmap and copies the result once, so no half-drawn
// state is seen.
void Paint(CSkinButtonData *d, HDC target)
{
    RECT client;
    GetClientRect(d->hwnd, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The parent's background under the button.
    if (HWND parent = GetParent(d->hwnd)) {
        RECT r = client;
        MapWindowPoints(d->hwnd, parent, reinterpret_cast<POINT *>(&r), 2);
        // Shifts the parent's drawing so that the part under the button lands at the bitmap's
        // origin: for a button at (50, 30) the origin becomes (-50, -30).
        SetViewportOrgEx(dc, -r.left, -r.top, nullptr);
        // PRF_CHILDREN is left out, so the default handling does not print this button again from
        // within its own painting.
        SendMessageW(parent, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        SetViewportOrgEx(dc, 0, 0, nullptr);
    }
    // The first match wins: disabled, then pushed, then hot. The enabled state is asked of the
    // window and not kept in a bit.
    const SKINAREA &src = !IsWindowEnabled(d->hwnd) ? d->disabled
                          : (d->state & kPushed)    ? d->pushed
                          : (d->state & kHot)       ? d->hot
                                                    : d->normal;
    const SKINAREA dst = {0, 0, src.cx, src.cy};
    d->image.Draw(dc, &dst, &src, 255);
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    // A bitmap must be out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Ends a press by mouse, space key or BM_CLICK. Without kPressed it does nothing, so a button-up
// whose press began elsewhere is no click.
void Release(CSkinButtonData *d, int x, int y)
{
    if (!(d->state & kPressed))
        return;
    d->state &= ~kPressed;
    if (!(d->state & kPushed))
        return;
    // Cleared before the capture goes, because ReleaseCapture sends WM_CAPTURECHANGED back here
    // before it returns.
    SetBit(d, kPushed, false);
    if (GetCapture() == d->hwnd)
        ReleaseCapture();
    // Comes last: the parent's handler runs inside the call and may destroy the button, which
    // frees d.
    if (InHot(d, x, y))
        Notify(d, BN_CLICKED);
}

// The tool is added without TTF_SUBCLASS, so the tooltip learns of mouse messages by having them
// relayed. The message is rebuilt with the cursor's screen position.
void Relay(CSkinButtonData *d, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!d->toolTip)
        return;
    MSG m = {d->hwnd, msg, wp, lp, DWORD(GetMessageTime()), {}};
    GetCursorPos(&m.pt);
    SendMessageW(d->toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

LRESULT CALLBACK SkinButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CSkinButtonData *d = DataOf(hwnd);
    switch (msg) {
    case WM_NCCREATE: {
        d = new (std::nothrow) CSkinButtonData;
        if (!d)
            return FALSE;
        d->hwnd = hwnd;
        // Later tests for BS_NOTIFY read this copy, so a style changed on the window must be
        // changed here too.
        d->style = reinterpret_cast<CREATESTRUCTW *>(lp)->style;
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(d));
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    case WM_CREATE:
        return d && Create(d, static_cast<const CreateParams *>(reinterpret_cast<CREATESTRUCTW *>(lp)->lpCreateParams))
                   ? 0
                   : -1;
    case WM_NCDESTROY:
    case WM_DESTROY:
        if (d) {
            // Both destroy messages come here. The first frees the data and clears the slot, and
            // the second then finds null.
            SetWindowLongPtrW(hwnd, 0, 0);
            delete d;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    default:
        break;
    }
    if (!d)
        return DefWindowProcW(hwnd, msg, wp, lp);
    // Meaningful for mouse messages alone. The signed macros matter during capture, when a point
    // left of or above the button is negative.
    const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(d, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(d, reinterpret_cast<HDC>(wp));
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, since Paint covers the whole client area; erasing first
        // would flicker.
        return 1;
    case WM_SETCURSOR: {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        if (InHot(d, pt.x, pt.y)) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            return TRUE;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    case WM_GETDLGCODE:
        return DLGC_BUTTON;
    case WM_MOUSEMOVE:
        Relay(d, msg, wp, lp);
        // Without capture the move sets the hot state; during a press it decides whether the
        // button looks down, and kHot stays as it was.
        if (GetCapture() != hwnd) {
            SetBit(d, kHot, InHot(d, x, y));
            if (!d->tracking) {
                TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, hwnd, 0};
                d->tracking = TrackMouseEvent(&tme) != FALSE;
            }
        } else if (wp & MK_LBUTTON) {
            SetBit(d, kPushed, InHot(d, x, y));
        }
        return 0;
    case WM_MOUSELEAVE:
        if (d->toolTip)
            SendMessageW(d->toolTip, TTM_POP, 0, 0);
        if (GetCapture() != hwnd)
            SetBit(d, kHot, false);
        d->tracking = false;
        return 0;
    case WM_LBUTTONDBLCLK:
        // With BS_NOTIFY the second press of a double click is reported as such and starts no
        // press. Otherwise it falls through as an ordinary press, so two quick clicks give two
        // BN_CLICKED.
        if (InHot(d, x, y) && (d->style & BS_NOTIFY)) {
            Notify(d, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (InHot(d, x, y)) {
            Relay(d, msg, wp, lp);
            SetCapture(hwnd);
            SetFocus(hwnd);
            d->state |= kPressed;
            SetBit(d, kPushed, true);
        }
        return 0;
    case WM_LBUTTONUP:
        Relay(d, msg, wp, lp);
        Release(d, x, y);
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_SPACE) {
            d->state |= kPressed;
            SetBit(d, kPushed, true);
        }
        return 0;
    case WM_KEYUP:
        if (wp == VK_SPACE)
            Release(d, 0, 0);
        return 0;
    case BM_CLICK:
        if (InHot(d, 0, 0)) {
            d->state |= kPressed;
            SetBit(d, kPushed, true);
            // Paints the pushed image at once, because no WM_PAINT is dispatched while Sleep
            // blocks the thread.
            UpdateWindow(hwnd);
            Sleep(100);  // long enough to see the button go down
            Release(d, 0, 0);
        }
        return 0;
    case BM_GETSTATE:
        return ((d->state & kPushed) ? BST_PUSHED : 0) | ((d->state & kFocused) ? BST_FOCUS : 0);
    case BM_SETSTATE:
        // Changes the look alone: kPressed stays untouched, so this starts no click.
        SetBit(d, kPushed, wp != 0);
        return 0;
    case WM_SETFOCUS:
        SetBit(d, kFocused, true);
        if (d->style & BS_NOTIFY)
            Notify(d, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        SetBit(d, kFocused, false);
        // Gives up a mouse press when the focus goes: the WM_CAPTURECHANGED this causes clears
        // both press bits without a click.
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (d->style & BS_NOTIFY)
            Notify(d, BN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_CAPTURECHANGED:
        d->state &= ~kPressed;
        SetBit(d, kPushed, false);
        return 0;
    case WM_NOTIFY: {
        auto *info = reinterpret_cast<NMTTDISPINFOW *>(lp);
        if (info->hdr.code == TTN_GETDISPINFOW) {
            // Cut to 80 characters; the extra element holds the terminator.
            GetWindowTextW(hwnd, d->tipText, kMaxTipText + 1);
            info->lpszText = d->tipText;
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

bool RegisterButtonClass()
{
    // Window bytes hold the button data.
    static ATOM s_atom = 0;
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive, and the extra bytes are the slot DataOf
    // reads. A class that exists already counts as success.
    return lqa::RegisterClassOnce(s_atom, kButtonClass, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_GLOBALCLASS,
                                  SkinButtonProc, sizeof(LONG_PTR), GetModuleHandleW(nullptr)) ||
           GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

HWND CreateSkinButton(HWND parent, UINT id, const char *skinFile, const char *section, int x, int y)
{
    if (!RegisterButtonClass())
        return nullptr;
    if (!skinFile) {
        lqa::EnsureColorScheme();
        skinFile = lqa::g_SchemeFiles.customButtons;
    }
    if (!skinFile || !section)
        return nullptr;
    // May live on the stack, since WM_CREATE reads it before CreateWindowExW returns.
    CreateParams params = {skinFile, section};
    return CreateWindowExW(0, kButtonClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleW(nullptr), &params);
}

// Returns null and leaves the old control in place on failure. Text, BS_NOTIFY and enabled state
// are copied before that control is destroyed at the end.
HWND ConvertButtonToSkinButton(HWND dialog, UINT id, const char *skinFile, const char *section)
{
    HWND control = GetDlgItem(dialog, int(id));
    if (!control)
        return nullptr;
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    HWND button = CreateSkinButton(dialog, id, skinFile, section, r.left, r.top);
    if (!button)
        return nullptr;
    // Placed right behind the old control in the Z order, which keeps its place in the dialog's
    // tab order.
    SetWindowPos(button, control, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    SetWindowTextW(button, text);
    const DWORD style = DWORD(GetWindowLongW(control, GWL_STYLE));
    if (style & BS_NOTIFY) {
        // Set on the window and in the data, since the window procedure tests its own copy.
        SetWindowLongW(button, GWL_STYLE, LONG(DWORD(GetWindowLongW(button, GWL_STYLE)) | BS_NOTIFY));
        if (CSkinButtonData *d = DataOf(button))
            d->style |= BS_NOTIFY;
    }
    EnableWindow(button, IsWindowEnabled(control));
    DestroyWindow(control);
    return button;
}

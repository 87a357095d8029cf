// The "Button" class procedure: check boxes and radios, skinned push buttons and group
// boxes of skinned dialogs.
#include "uilib/controls/GlobalSubclass.h"

namespace lqa {
namespace {

const int kGroupTextLeft = 9;

// The group caption's box: 9 pixels in, as high as the text (or "Ag").
RECT GroupTextBox(HDC dc, const wchar_t *text, int length)
{
    // An empty caption is measured as "Ag" for its height and then given width 0, so the frame
    // line, placed from this height, stays where a captioned box would have it.
    SIZE size = {};
    if (length > 0)
        GetTextExtentPoint32W(dc, text, length, &size);
    else
        GetTextExtentPoint32W(dc, L"Ag", 2, &size), size.cx = 0;
    return RECT{kGroupTextLeft, 0, kGroupTextLeft + size.cx, size.cy};
}

void DrawGroupText(HWND hwnd, HDC dc, const RECT &box, const wchar_t *text, int length)
{
    SetBkMode(dc, TRANSPARENT);
    // A scheme entry without a colour falls back to the system's button text colour.
    const LQACOLOR colour = g_Colors.rgb[81];
    SetTextColor(dc, colour != kLqaNoColor ? colour : GetSysColor(COLOR_BTNTEXT));
    RECT r = box;
    DrawTextW(dc, text, length, &r, DT_SINGLELINE | DT_NOCLIP | HidePrefixFlag(hwnd));
}

// The parent's own background under the caption, so the frame line does not show through.
void PaintParentUnder(HWND hwnd, HDC dc, const RECT &box)
{
    // The parent prints into a bitmap as large as the whole control, so the caption box has the
    // same coordinates in source and target. The negative height makes the bitmap top-down. If it
    // cannot be created, the caption is drawn over whatever is already there.
    RECT client;
    GetClientRect(hwnd, &client);
    void *bits = nullptr;
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return;
    HDC behind = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(behind, bitmap);
    PrintParentBehind(hwnd, behind);
    BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, behind, box.left, box.top, SRCCOPY);
    // The bitmap must leave the DC before either is deleted, since a selected bitmap cannot be
    // deleted.
    SelectObject(behind, old);
    DeleteDC(behind);
    DeleteObject(bitmap);
}

// Works in a fixed order: the parent's background under the caption, the caption itself, then the
// frame with the caption clipped out. The control's font is selected first because the box is
// measured with it.
void PaintGroupBox(HWND hwnd, HDC dc)
{
    wchar_t text[512];
    const int length = GetWindowTextW(hwnd, text, 512);
    HGDIOBJ oldFont = nullptr;
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)))
        oldFont = SelectObject(dc, font);
    RECT client;
    GetClientRect(hwnd, &client);
    const RECT box = GroupTextBox(dc, text, length);
    PaintParentUnder(hwnd, dc, box);
    DrawGroupText(hwnd, dc, box, text, length);
    const int saved = SaveDC(dc);
    // Leaves a gap in the frame around the caption: text 40 pixels wide gives a box from 9 to 49
    // and a gap from 8 to 52. RestoreDC lifts the exclusion again.
    ExcludeClipRect(dc, box.left - 1, box.top, box.right + 3, box.bottom);
    const LQACOLOR frame = g_Colors.rgb[82];
    HPEN pen = CreatePen(PS_SOLID, 1, frame != kLqaNoColor ? frame : GetSysColor(COLOR_3DSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    // The top edge runs through the middle of the caption, at y = 8 for text 16 high. The hollow
    // brush leaves the inside untouched, so controls and background there survive.
    RoundRect(dc, client.left, box.bottom / 2, client.right, client.bottom, 10, 10);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    RestoreDC(dc, saved);
    if (oldFont)
        SelectObject(dc, oldFont);
}

LRESULT GroupBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintGroupBox(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // The accelerator underline may have to appear or vanish, so only the caption is redrawn,
    // straight away and outside WM_PAINT. Its background is repainted first, or the new text would
    // lie over the old.
    case WM_UPDATEUISTATE: {
        HDC dc = GetDC(hwnd);
        wchar_t text[512];
        const int length = GetWindowTextW(hwnd, text, 512);
        HGDIOBJ oldFont = nullptr;
        if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)))
            oldFont = SelectObject(dc, font);
        const RECT box = GroupTextBox(dc, text, length);
        PaintParentUnder(hwnd, dc, box);
        DrawGroupText(hwnd, dc, box, text, length);
        if (oldFont)
            SelectObject(dc, oldFont);
        ReleaseDC(hwnd, dc);
        return 0;
    }
    // DefWindowProcW stores the text without going through the saved button procedure. The whole
    // control is invalidated because the gap in the frame depends on the caption's width.
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcW(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return result;
    }
    // The caption and frame colours do not depend on the enabled state, so there is nothing to
    // repaint.
    case WM_ENABLE:
        return 0;
    // A static control placed inside the group box gets its colours from the dialog, as if it were
    // the dialog's direct child.
    case WM_CTLCOLORSTATIC:
        return SendMessageW(GetParent(hwnd), msg, wp, lp);
    }
    return CallWindowProcW(g_prevButtonProc, hwnd, msg, wp, lp);
}

} // namespace

// Chooses a painter by button type on every message, so a button whose style changes later moves
// to the matching painter. Types not handled here, push buttons without a loaded image and group
// boxes outside skinned dialogs go to the saved class procedure.
LRESULT CALLBACK GsButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    DWORD style = GetWindowLongW(hwnd, GWL_STYLE);
    // While the window is being created, the type comes from the creation data instead of the
    // window's style word.
    if (msg == WM_NCCREATE)
        style = reinterpret_cast<const CREATESTRUCTW *>(lp)->style;
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        if (g_pushButtonImage)
            return PushButtonProc(hwnd, msg, wp, lp);
        break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON:
        return CheckBoxProc(hwnd, msg, wp, lp);
    case BS_GROUPBOX:
        if (IsSkinnedDialog(GetParent(hwnd)))
            return GroupBoxProc(hwnd, msg, wp, lp);
        break;
    }
    return CallWindowProcW(g_prevButtonProc, hwnd, msg, wp, lp);
}

} // namespace lqa

// The "Static" class procedure of skinned dialogs: text, icon and bitmap statics drawn
// over the dialog's background.
#include "uilib/controls/GlobalSubclass.h"

namespace lqa {
namespace {

bool IsTextKind(DWORD kind)
{
    return kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT || kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP;
}

// Translates the static's style bits into DrawText flags. SS_CENTER with SS_ENDELLIPSIS, for
// example, gives word break, tab expansion, centring and an end ellipsis, plus the hidden-prefix
// flag if the parent currently hides accelerators.
UINT TextFlags(HWND hwnd, DWORD style)
{
    const DWORD kind = style & SS_TYPEMASK;
    UINT flags = 0;
    switch (kind) {
    case SS_LEFT:
        flags = DT_WORDBREAK | DT_EXPANDTABS;
        break;
    case SS_CENTER:
        flags = DT_WORDBREAK | DT_EXPANDTABS | DT_CENTER;
        break;
    case SS_RIGHT:
        flags = DT_WORDBREAK | DT_EXPANDTABS | DT_RIGHT;
        break;
    case SS_SIMPLE:
        flags = DT_SINGLELINE;
        break;
    case SS_LEFTNOWORDWRAP:
        flags = DT_EXPANDTABS;
        break;
    }
    if (style & SS_NOPREFIX)
        flags |= DT_NOPREFIX;
    if (style & SS_EDITCONTROL)
        flags |= DT_EDITCONTROL;
    // DrawText honours DT_VCENTER only together with DT_SINGLELINE, so a vertically centred text
    // no longer wraps.
    if ((style & SS_CENTERIMAGE) && kind != SS_SIMPLE)
        flags |= DT_VCENTER | DT_SINGLELINE;
    switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS:
        flags |= DT_END_ELLIPSIS;
        break;
    case SS_PATHELLIPSIS:
        flags |= DT_PATH_ELLIPSIS;
        break;
    case SS_WORDELLIPSIS:
        flags |= DT_WORD_ELLIPSIS;
        break;
    }
    return flags | HidePrefixFlag(hwnd);
}

// A client rectangle starts at (0, 0), so right and bottom are its width and height. A 32 by 32
// image in a 100 by 40 client goes to (34, 4); an image larger than the client gets a negative
// origin and is cropped evenly on both sides.
POINT ImageOrigin(const RECT &client, int w, int h, DWORD style)
{
    if (!(style & SS_CENTERIMAGE))
        return POINT{0, 0};
    return POINT{(client.right - w) / 2, (client.bottom - h) / 2};
}

void PaintStatic(HWND hwnd, HDC dc)
{
    const DWORD style = GetWindowLongW(hwnd, GWL_STYLE);
    const DWORD kind = style & SS_TYPEMASK;
    RECT client;
    GetClientRect(hwnd, &client);
    // The parent may also change the DC's text colour and background mode while answering, which
    // is why the text branch sets both again later.
    HBRUSH brush = ParentStaticBrush(hwnd, dc);
    const bool fill = IsOwnBrush(brush) && (kind != SS_SIMPLE || (style & SS_NOPREFIX));
    if (fill)
        FillRect(dc, &client, brush);
    if (kind == SS_ICON) {
        auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, STM_GETICON, 0, 0));
        ICONINFO info;
        if (icon && GetIconInfo(icon, &info)) {
            BITMAP bm = {};
            GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
            // An icon without a colour bitmap keeps its AND and XOR masks stacked in one bitmap,
            // so a 32 by 64 mask belongs to an icon 32 pixels high.
            const int w = bm.bmWidth, h = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
            const POINT at = ImageOrigin(client, w, h, style);
            DrawIconEx(dc, at.x, at.y, icon, w, h, 0, nullptr, DI_NORMAL);
            // GetIconInfo hands out new bitmaps that the caller owns; without these deletions each
            // paint would leak GDI objects. The icon itself stays with the control.
            if (info.hbmColor)
                DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        return;
    }
    if (kind == SS_BITMAP) {
        auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(hwnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
        BITMAP bm = {};
        if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm))
            return;
        const POINT at = ImageOrigin(client, bm.bmWidth, bm.bmHeight, style);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bitmap);
        // Bitmaps of 32 bits per pixel are blended by their alpha channel, and AlphaBlend expects
        // colours already multiplied by it. Other depths are copied opaquely.
        if (bm.bmBitsPixel == 32) {
            const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(dc, at.x, at.y, bm.bmWidth, bm.bmHeight, mem, 0, 0, bm.bmWidth, bm.bmHeight, blend);
        } else {
            BitBlt(dc, at.x, at.y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        }
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    wchar_t text[1024];
    // The buffer holds 1023 characters and the terminator; longer text is cut.
    const int length = GetWindowTextW(hwnd, text, 1024);
    HGDIOBJ oldFont = nullptr;
    // With no font set, the DC's current font is used and there is nothing to restore at the end.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)))
        oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Slot 79 colours enabled text and slot 80 disabled text; a slot without a colour falls back
    // to the matching system colour.
    const LQACOLOR colour = g_Colors.rgb[IsWindowEnabled(hwnd) ? 79 : 80];
    SetTextColor(dc, colour != kLqaNoColor ? colour
                                           : GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextW(dc, text, length, &client, TextFlags(hwnd, style));
    if (oldFont)
        SelectObject(dc, oldFont);
}

} // namespace

// Takes over only below a skinned dialog. Statics of other kinds, such as frames, still leave
// their painting to the previous procedure.
LRESULT CALLBACK GsStaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!IsSkinnedDialog(GetParent(hwnd)))
        return CallWindowProcW(g_prevStaticProc, hwnd, msg, wp, lp);
    const DWORD style = GetWindowLongW(hwnd, GWL_STYLE);
    const DWORD kind = style & SS_TYPEMASK;
    switch (msg) {
    case WM_ENABLE:
    case WM_UPDATEUISTATE:
        // The redraw picks up the new state by itself, because PaintStatic asks for the enabled
        // state and TextFlags asks the parent for the accelerator state on every paint.
        if (IsTextKind(kind))
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return 0;
    case WM_SETTEXT: {
        // The previous procedure must store the text first, since the immediate redraw reads it
        // back with GetWindowTextW.
        const LRESULT result = CallWindowProcW(g_prevStaticProc, hwnd, msg, wp, lp);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return result;
    }
    case WM_PAINT:
    case WM_PRINTCLIENT:
        if (kind != SS_ICON && kind != SS_BITMAP && !IsTextKind(kind))
            break;
        // A DC in `wp` belongs to the sender, so BeginPaint and EndPaint are used only when
        // WM_PAINT comes without one.
        if (msg == WM_PRINTCLIENT || wp) {
            PaintStatic(hwnd, reinterpret_cast<HDC>(wp));
        } else {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintStatic(hwnd, dc);
            EndPaint(hwnd, &ps);
        }
        return 0;
    }
    return CallWindowProcW(g_prevStaticProc, hwnd, msg, wp, lp);
}

} // namespace lqa

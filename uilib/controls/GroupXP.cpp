// SetGroupXP: a window turned into a rounded panel with a gradient header, a small caption
// or a large banner with the window's big icon.
#include <windows.h>

#include <cstdlib>

#include "uilib/controls/Subclass.h"
#include "uilib/include/Lacquera.h"
#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/LibraryState.h"
#include "uilib/skin/TextConvert.h"

namespace lqa {
namespace {

const wchar_t kGroupProp[] = L"GroupXP::Data";
const int kBannerBottom = 36;
const int kBannerTextHeight = 24;  // pixels
const int kBannerTextLeft = 43;
const POINT kIconAt = {6, 2};
const RECT kIconArea = {6, 1, 38, 33};

// One record per attached window, allocated by AttachGroup, reached through the window property
// and freed at WM_DESTROY. It comes from calloc and goes to free, so it must stay plain data
// without constructors.
struct CGroupRecord {
    WNDPROC previous;
    bool banner;
    bool horizontal;
    LQACOLOR colors[2];  // kLqaNoColor, kLqaNoColor: the scheme's Group SmartCaption pair
};

CGroupRecord *GroupRecord(HWND hwnd)
{
    return static_cast<CGroupRecord *>(GetPropW(hwnd, kGroupProp));
}

// Excludes the header from the clip once it is drawn.
void DrawSmallHeader(HWND hwnd, HDC dc, int width, const wchar_t *text)
{
    auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    // The height follows the font: with a text height of 13 the header ends at 20 and so covers
    // rows 1 to 19.
    RECT header = {1, 1, width - 1, tm.tmHeight + 7};
    const LQACOLOR pair[2] = {g_Colors.rgb[15], g_Colors.rgb[16]};
    DrawColorPairGradient(dc, pair, &header, FALSE);
    SetBkMode(dc, TRANSPARENT);
    // The mask clears the top byte, which in a COLORREF selects palette forms rather than a plain
    // RGB colour.
    SetTextColor(dc, g_Colors.rgb[14] & 0xFFFFFF);
    RECT box = header;
    box.left = tm.tmAveCharWidth;
    DrawTextW(dc, text, -1, &box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    ExcludeClipRect(dc, header.left, header.top, header.right, header.bottom);
}

void DrawBanner(HWND hwnd, HDC dc, int width, const wchar_t *text, const CGroupRecord *record)
{
    RECT header = {1, 1, width - 1, kBannerBottom};
    // The scheme's pair is used only if both colours are unset; one set colour is enough for the
    // record's pair to be taken as it stands.
    const bool scheme = record->colors[0] == kLqaNoColor && record->colors[1] == kLqaNoColor;
    const LQACOLOR pair[2] = {scheme ? g_Colors.rgb[17] : record->colors[0], scheme ? g_Colors.rgb[18] : record->colors[1]};
    DrawColorPairGradient(dc, pair, &header, record->horizontal);
    LOGFONTW lf = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    // A positive height asks for the full cell height, whereas a negative one would mean the
    // character height. Width 0 lets the font mapper choose a matching width.
    lf.lfHeight = kBannerTextHeight;
    lf.lfWidth = 0;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, g_Colors.rgb[14] & 0xFFFFFF);
    RECT box = header;
    box.left = kBannerTextLeft;
    DrawTextW(dc, text, -1, &box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    if (font)
        DeleteObject(font);
    auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    if (icon)
        DrawIconEx(dc, kIconAt.x, kIconAt.y, icon, 0, 0, 0, nullptr, DI_NORMAL);
    ExcludeClipRect(dc, header.left, header.top, header.right, header.bottom);
}

// Paints from the frame inwards: outline, header, then body. Each header routine excludes its
// rectangle from the clip, so the body fill that follows cannot cover it.
void Paint(HWND hwnd, const CGroupRecord *record)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    const int right = client.right;
    HPEN pen = CreatePen(PS_SOLID, 1, g_Colors.rgb[12] & 0xFFFFFF);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    // This first outline is needed although the shape is drawn again below: the corner pixels
    // clipped out next are out of reach for the second pass.
    RoundRect(dc, 0, 0, client.right, client.bottom, 10, 10);
    // The header keeps off the rounded corners.
    ExcludeClipRect(dc, 1, 1, 4, 2);
    ExcludeClipRect(dc, 1, 1, 2, 4);
    // Mirrors the left corner. With right = 200 this keeps columns 196 to 198 of row 1 free, and
    // the next call keeps column 198 free in rows 1 to 3.
    ExcludeClipRect(dc, right - 4, 1, right - 1, 2);
    ExcludeClipRect(dc, right - 2, 1, right - 1, 4);
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    if (record->banner)
        DrawBanner(hwnd, dc, client.right, text, record);
    else
        DrawSmallHeader(hwnd, dc, client.right, text);
    HBRUSH body = CreateSolidBrush(g_Colors.rgb[13] & 0xFFFFFF);
    SelectObject(dc, body);
    // Fills what the clip still allows, the area below the header, and redraws the outline there.
    RoundRect(dc, 0, 0, client.right, client.bottom, 10, 10);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // Brush and pen may be deleted only now that the old objects are selected back into the DC.
    DeleteObject(body);
    DeleteObject(pen);
    SelectClipRgn(dc, nullptr);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK GroupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CGroupRecord *record = GroupRecord(hwnd);
    if (!record)
        return CallPrevious(nullptr, hwnd, msg, wp, lp);
    // Copied out of the record because the WM_DESTROY branch frees the record.
    const WNDPROC previous = record->previous;
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, record);
        return 0;
    case WM_SIZE: {
        RECT window;
        GetWindowRect(hwnd, &window);
        // CreateRoundRectRgn leaves out its right and bottom edges, hence the extra pixel: a 200
        // by 100 window passes 201 and 101. The system owns the region after SetWindowRgn, so it
        // must not be deleted here.
        SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, window.right - window.left + 1, window.bottom - window.top + 1, 9, 9),
                     TRUE);
        break;
    }
    case WM_SETTEXT: {
        // Redrawing is off while the previous procedure stores the text, which keeps it from
        // painting its own caption over the panel. The invalidation afterwards repaints the panel
        // with the new text.
        SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
        const LRESULT result = CallPrevious(previous, hwnd, msg, wp, lp);
        SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(hwnd, nullptr, TRUE);
        return result;
    }
    case WM_SETICON:
        InvalidateRect(hwnd, &kIconArea, TRUE);
        break;
    case WM_ERASEBKGND:
        // Reports the background as erased; Paint fills the body itself, so erasing first would
        // only cause flicker.
        return 1;
    case WM_UPDATEUISTATE:
        return 0;
    case WM_DESTROY: {
        // The window's own procedure still sees its WM_DESTROY, so its cleanup runs.
        const LRESULT result = EndSubclassAtDestroy(hwnd, wp, lp, previous, kGroupProp);
        std::free(record);
        return result;
    }
    }
    return CallPrevious(previous, hwnd, msg, wp, lp);
}

// A null instance means the library's own resources. The icon is loaded with LR_SHARED, so the
// system keeps it and nobody may destroy it.
HICON LoadGroupIcon(HINSTANCE instance, const wchar_t *name)
{
    return static_cast<HICON>(
        LoadImageW(instance ? instance : LibraryModule(), name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

void AttachGroup(HWND hwnd, DWORD flags, HINSTANCE instance, HICON icon, const wchar_t *iconName, DWORD horizontal,
                 COLORREF start, COLORREF end)
{
    // A second attach is refused: it would save GroupProc as its own previous procedure, and
    // forwarded messages would then recurse without end.
    if (!IsWindow(hwnd) || GroupRecord(hwnd))
        return;
    EnsureColorScheme();
    auto *record = static_cast<CGroupRecord *>(std::calloc(1, sizeof(CGroupRecord)));
    if (!record)
        return;
    record->banner = (flags & GXP_BANNER) != 0;
    // A handle wins over a resource when both flags are set. The icon is handed to the window
    // itself, and DrawBanner later asks for it with WM_GETICON, so the record holds no icon.
    if (flags & GXP_ICONHANDLE)
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    else if (flags & GXP_ICONRESOURCE)
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadGroupIcon(instance, iconName)));
    record->horizontal = horizontal != 0;
    record->colors[0] = (flags & GXP_COLORS) ? start : kLqaNoColor;
    record->colors[1] = (flags & GXP_COLORS) ? end : kLqaNoColor;
    record->previous = SetWindowProc(hwnd, GroupProc);
    SetPropW(hwnd, kGroupProp, record);
    // Clipping siblings and moving to the bottom of the Z order go together: controls placed on
    // the panel are its siblings, and this keeps the panel from painting over them.
    SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) | WS_CLIPSIBLINGS);
    SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

} // namespace
} // namespace lqa

void SetGroupXP(HWND hwnd, const _GROUPXPW *group)
{
    if (!group)
        return;
    lqa::AttachGroup(hwnd, group->flags, group->instance, group->icon.handle, group->icon.name, group->horizontal,
                     group->start, group->end);
}

void SetGroupXP(HWND hwnd, const _GROUPXP *group)
{
    if (!group)
        return;
    // A text icon name is converted; an integer id passes as it is.
    const char *name = group->icon.name;
    // Declared outside the condition so that it lives until AttachGroup has returned, since
    // `iconName` may refer to its text.
    CWideString wide;
    const wchar_t *iconName = reinterpret_cast<const wchar_t *>(name);
    if ((group->flags & GXP_ICONRESOURCE) && !IS_INTRESOURCE(name))
        iconName = wide.Assign(name);
    lqa::AttachGroup(hwnd, group->flags, group->instance, group->icon.handle, iconName, group->horizontal,
                     group->start, group->end);
}

// Does nothing for a window without a record or for a null gradient. Only the banner shows the new
// pair, because the small header takes its colours from the scheme; passing kLqaNoColor twice
// returns the banner to the scheme as well.
void SetGroupXPColor(HWND hwnd, const GRADIENT *gradient)
{
    lqa::CGroupRecord *record = lqa::GroupRecord(hwnd);
    if (!record || !gradient)
        return;
    record->colors[0] = gradient->start;
    record->colors[1] = gradient->end;
    InvalidateRect(hwnd, nullptr, TRUE);
}

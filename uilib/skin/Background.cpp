// The background protocol: skinned windows paint the scheme's window gradients, or ask their
// parents ("Lacquera::DrawBkgnd", then WM_ERASEBKGND) when the view window is transparent.
#include "uilib/include/Lacquera.h"

#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/ParentBackground.h"
#include "uilib/skin/TextConvert.h"

namespace lqa {

// Climbs the parent chain until a window answers the draw message with nonzero. If none does, the
// outermost call sends WM_ERASEBKGND to its direct parent; the recursive calls carry
// kNoEraseFallback and leave that out.
LRESULT AskParent(HWND hwnd, HDC hdc, const RECT &rect, DWORD flags)
{
    HWND parent = GetParent(hwnd);
    // GetParent also returns the owner of a popup, so the WS_CHILD test ends the climb at
    // top-level windows.
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) || !parent)
        return 0;
    POINT offset = {0, 0};
    MapWindowPoints(hwnd, parent, &offset, 1);
    RECT moved = rect;
    OffsetRect(&moved, offset.x, offset.y);
    POINT oldOrigin;
    // Lets the parent paint in its own coordinates: for a child at (10, 20), the parent's point
    // (10, 20) lands on the child's (0, 0). Shifts of nested calls add up, and each level puts
    // back the origin it found.
    OffsetWindowOrgEx(hdc, offset.x, offset.y, &oldOrigin);
    LRESULT reply = SendMessageW(parent, WM_LQA_DRAWBKGND, WPARAM(hdc), reinterpret_cast<LPARAM>(&moved));
    if (!reply) {
        reply = AskParent(parent, hdc, moved, kNoEraseFallback);
        if (!reply && !(flags & kNoEraseFallback))
            reply = SendMessageW(parent, WM_ERASEBKGND, WPARAM(hdc), 0);
    }
    SetWindowOrgEx(hdc, oldOrigin.x, oldOrigin.y, nullptr);
    // Drops whatever clip region the DC has at this point. A caller that needs its own must select
    // it again.
    SelectClipRgn(hdc, nullptr);
    return reply;
}

} // namespace lqa

int lqaDrawBackground(HWND hwnd, HDC hdc, const RECT *rect, const wchar_t *name)
{
    lqa::EnsureColorScheme();
    RECT client;
    GetClientRect(hwnd, &client);
    const RECT area = rect ? *rect : client;
    // Tested before the transparency flag, so a frame window paints its own gradient even when
    // view windows are transparent. Any other name, or null, counts as a view window.
    if (name && CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name, -1, L"FrameWindow", -1) == CSTR_EQUAL)
        return DrawGradientByLines(hdc, &lqa::g_FrameWindowScheme.background, &area, &client) ? 1 : 0;
    if (lqa::g_ViewWindowScheme.flags & lqa::kSchemeTransparent)
        return int(lqa::AskParent(hwnd, hdc, area, 0));
    return DrawGradientByLines(hdc, &lqa::g_ViewWindowScheme.background, &area, &client) ? 1 : 0;
}

int lqaDrawBackground(HWND hwnd, HDC hdc, const RECT *rect, const unsigned short *name)
{
    return lqaDrawBackground(hwnd, hdc, rect, reinterpret_cast<const wchar_t *>(name));
}

// Takes the area from `source` but paints it as the background of `target`, whose parents are the
// ones asked when view windows are transparent.
void FillBackground(HWND source, HDC hdc, HWND target, const char *name)
{
    RECT client;
    GetClientRect(source, &client);
    CWideString wide;
    lqaDrawBackground(target, hdc, &client, name ? wide.Assign(name) : static_cast<const wchar_t *>(nullptr));
}

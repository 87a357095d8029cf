/*
 * Holds the state and helpers that the class procedures of the skinned controls share. A dialog
 * counts as skinned when the record stored on it as a window property has a skin; under any other
 * parent, the static and tab procedures pass their messages to the saved previous procedure. The
 * painting helpers put the dialog's gradient, or the parent's own output, behind a control. The
 * theme wrappers call UxTheme through pointers looked up once, so callers must be ready for a null
 * theme or E_FAIL.
 */
#include "uilib/controls/GlobalSubclass.h"

#include "uilib/skin/PlatformQueries.h"

namespace lqa {

const wchar_t kGsPropName[] = L"lqaGlobalSubclassData";

WNDPROC g_prevStaticProc;
WNDPROC g_prevButtonProc;
WNDPROC g_prevTrackbarProc;
WNDPROC g_prevTabProc;
SIZE g_checkBoxSize = {13, 13};
ISkin *g_pushButtonImage;
HWND g_frameInitDialog;

GSDIALOGDATA *DialogRecord(HWND dialog)
{
    return dialog ? static_cast<GSDIALOGDATA *>(GetPropW(dialog, kGsPropName)) : nullptr;
}

bool IsSkinnedDialog(HWND hwnd)
{
    const GSDIALOGDATA *record = DialogRecord(hwnd);
    return record && record->skin;
}

bool DialogBackgroundSet()
{
    return g_Colors.rgb[LQA_CLR_DIALOG_BKGND_START] != kLqaNoColor;
}

GRADIENT DialogGradient()
{
    return GRADIENT{g_Colors.rgb[LQA_CLR_DIALOG_BKGND_START], g_Colors.rgb[LQA_CLR_DIALOG_BKGND_START + 1], 0,
                    kLqaNoColor, 0, kLqaNoColor, 0};
}

// The gradient spans the root window's client area, not the control's, so neighbouring controls
// show parts of one unbroken gradient. For a control whose client area starts at (20, 30) in the
// root, the mapped reference rectangle starts at (-20, -30).
void PaintControlBackground(HWND control, HDC dc)
{
    RECT client, reference;
    GetClientRect(control, &client);
    HWND root = GetAncestor(control, GA_ROOT);
    GetClientRect(root, &reference);
    MapWindowPoints(root, control, reinterpret_cast<POINT *>(&reference), 2);
    const GRADIENT gradient = DialogGradient();
    DrawGradientByLines(dc, &gradient, &client, &reference);
}

// DefWindowProc answers colour messages with the button-face system brush, so that brush, like
// null, means the parent supplied no background of its own.
bool IsOwnBrush(HBRUSH brush)
{
    return brush && brush != GetSysColorBrush(COLOR_BTNFACE);
}

HBRUSH ParentStaticBrush(HWND control, HDC dc)
{
    return reinterpret_cast<HBRUSH>(
        SendMessageW(GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
}

UINT HidePrefixFlag(HWND control)
{
    const LRESULT state = SendMessageW(GetParent(control), WM_QUERYUISTATE, 0, 0);
    return (state & UISF_HIDEACCEL) ? DT_HIDEPREFIX : 0;
}

bool FocusRectsHidden(HWND control)
{
    return (SendMessageW(GetParent(control), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
}

void NotifyParent(HWND control, UINT code)
{
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
}

// One request yields one WM_MOUSELEAVE, so the caller has to clear `*requested` when that message
// arrives, or no further notice is asked for. A failed request leaves the flag false and the next
// call tries again.
void RequestLeaveNotice(HWND control, bool *requested)
{
    if (*requested)
        return;
    TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, control, 0};
    *requested = TrackMouseEvent(&tme) != FALSE;
}

void PrintParentBehind(HWND control, HDC dc)
{
    HWND parent = GetParent(control);
    POINT origin = {0, 0};
    MapWindowPoints(control, parent, &origin, 1);
    POINT old;
    // For a control at (20, 30) in its parent, this makes the parent's pixel (20, 30) land on the
    // control's (0, 0). The old origin is put back afterwards so that later drawing uses control
    // coordinates again.
    OffsetWindowOrgEx(dc, origin.x, origin.y, &old);
    SendMessageW(parent, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
}

namespace {

typedef HTHEME(WINAPI *OpenThemeDataFn)(HWND, LPCWSTR);
typedef HRESULT(WINAPI *CloseThemeDataFn)(HTHEME);
typedef HRESULT(WINAPI *GetThemePartSizeFn)(HTHEME, HDC, int, int, const RECT *, THEMESIZE, SIZE *);
typedef HRESULT(WINAPI *DrawThemeBackgroundFn)(HTHEME, HDC, int, int, const RECT *, const RECT *);

struct CThemeApi {
    OpenThemeDataFn open;
    CloseThemeDataFn close;
    GetThemePartSizeFn partSize;
    DrawThemeBackgroundFn draw;
};

BOOL CALLBACK LookUpTheme(INIT_ONCE *, void *param, void **)
{
    auto *api = static_cast<CThemeApi *>(param);
    // This does not load the library. When it is absent the static record keeps its null pointers
    // and the wrappers report failure.
    HMODULE uxtheme = GetModuleHandleW(L"UxTheme.dll");
    if (uxtheme) {
        api->open = reinterpret_cast<OpenThemeDataFn>(reinterpret_cast<void *>(GetProcAddress(uxtheme, "OpenThemeData")));
        api->close = reinterpret_cast<CloseThemeDataFn>(reinterpret_cast<void *>(GetProcAddress(uxtheme, "CloseThemeData")));
        api->partSize =
            reinterpret_cast<GetThemePartSizeFn>(reinterpret_cast<void *>(GetProcAddress(uxtheme, "GetThemePartSize")));
        api->draw = reinterpret_cast<DrawThemeBackgroundFn>(
            reinterpret_cast<void *>(GetProcAddress(uxtheme, "DrawThemeBackground")));
    }
    // TRUE marks the lookup as finished even when nothing was found; FALSE would make
    // InitOnceExecuteOnce run it again on the next call.
    return TRUE;
}

const CThemeApi &ThemeApi()
{
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    static CThemeApi api;
    InitOnceExecuteOnce(&once, LookUpTheme, &api, nullptr);
    return api;
}

} // namespace

HTHEME OpenTheme(HWND hwnd, const wchar_t *classes)
{
    const CThemeApi &api = ThemeApi();
    return api.open && IsAppThemed() ? api.open(hwnd, classes) : nullptr;
}

HRESULT CloseTheme(HTHEME theme)
{
    const CThemeApi &api = ThemeApi();
    return api.close ? api.close(theme) : E_FAIL;
}

HRESULT GetThemeSize(HTHEME theme, HDC dc, int part, int state, SIZE *size)
{
    const CThemeApi &api = ThemeApi();
    return api.partSize ? api.partSize(theme, dc, part, state, nullptr, TS_DRAW, size) : E_FAIL;
}

HRESULT DrawThemeBox(HTHEME theme, HDC dc, int part, int state, const RECT *rect)
{
    const CThemeApi &api = ThemeApi();
    return api.draw ? api.draw(theme, dc, part, state, rect, nullptr) : E_FAIL;
}

} // namespace lqa

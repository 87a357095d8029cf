// Process-wide dialog skinning: the dialog record, the replaced class procedures and the
// helpers the control painters share.
#pragma once

#include <windows.h>
#include <uxtheme.h>

#include "uilib/include/Lacquera.h"

namespace lqa {

// The record a skinned dialog carries as the property "lqaGlobalSubclassData".
struct GSDIALOGDATA {
    BYTE skin;  // 1: skin the dialog
    BYTE reserved1[3];
    RECT image;  // GSDM_SETIMAGERECT, dialog client coordinates; empty: no image
    BYTE resizing;
    BYTE painted;
    BYTE reserved2[2];
};
static_assert(sizeof(GSDIALOGDATA) == 24, "the dialog record is 24 bytes");

extern const wchar_t kGsPropName[];

// A child's answer to this message that says it paints its own background ("PHTM").
const UINT GSDM_OWNBACKGROUND = WM_APP + 0x2BD;
const LRESULT kGsOwnBackground = 0x4D544850;

// Class procedures saved when replaced (null when the class was left alone).
extern WNDPROC g_prevStaticProc;
extern WNDPROC g_prevButtonProc;
extern WNDPROC g_prevTrackbarProc;
extern WNDPROC g_prevTabProc;
extern SIZE g_checkBoxSize;
extern ISkin *g_pushButtonImage;
// The dialog whose WM_INITDIALOG runs with a skinned frame.
extern HWND g_frameInitDialog;

GSDIALOGDATA *DialogRecord(HWND dialog);
// A window with a dialog record whose skin flag is set.
bool IsSkinnedDialog(HWND hwnd);
// The scheme's Dialog Background pair is set.
bool DialogBackgroundSet();
// The vertical Dialog Background gradient.
GRADIENT DialogGradient();
// The gradient over the control's client area, continuing its root window's gradient.
void PaintControlBackground(HWND control, HDC dc);
// Neither null nor the system's button-face brush.
bool IsOwnBrush(HBRUSH brush);
// The parent's WM_CTLCOLORSTATIC answer for the control.
HBRUSH ParentStaticBrush(HWND control, HDC dc);
// DT_HIDEPREFIX when the parent hides accelerators.
UINT HidePrefixFlag(HWND control);
bool FocusRectsHidden(HWND control);
// WM_COMMAND (control id, code, window) to the control's parent.
void NotifyParent(HWND control, UINT code);
// Asks once for WM_MOUSELEAVE; `requested` remembers that the request stands.
void RequestLeaveNotice(HWND control, bool *requested);
// The parent prints its client area into `dc` as it lies behind `control`.
void PrintParentBehind(HWND control, HDC dc);

// Class procedures.
LRESULT CALLBACK GsDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK GsStaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK GsButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK GsTrackbarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK GsTabProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK CheckBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK PushButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK AnimateProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// The AdjustWindowRectEx replacement: grows the rectangle by the skinned frame's borders
// while a dialog with a skinned frame initialises.
BOOL WINAPI GsAdjustWindowRectEx(RECT *rect, DWORD style, BOOL menu, DWORD exStyle);

// The theme functions of an already loaded UxTheme.dll, looked up on first use; without
// them OpenTheme gives null and the others E_FAIL.
HTHEME OpenTheme(HWND hwnd, const wchar_t *classes);
HRESULT CloseTheme(HTHEME theme);
HRESULT GetThemeSize(HTHEME theme, HDC dc, int part, int state, SIZE *size);
HRESULT DrawThemeBox(HTHEME theme, HDC dc, int part, int state, const RECT *rect);

} // namespace lqa

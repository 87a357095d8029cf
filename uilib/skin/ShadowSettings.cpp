// The modeless "Shadow Settings" dialog: eight sliders that edit a skinned window's drop
// shadow live.
#include <windows.h>
#include <commctrl.h>

#include "uilib/include/Lacquera.h"
#include "uilib/skin/LibraryState.h"
#include "uilib/skin/ShadowSettings.h"

namespace {

// Allocated by SkinShadowSettingsDlg, kept in the dialog's DWLP_USER slot from WM_INITDIALOG on
// and deleted in WM_DESTROY.
struct ShadowDialogData {
    HWND target;
};

struct Slider {
    int id, low, high;
};
// The ranges equal the limits in ClampShadowParams, so a slider position is not altered when it is
// applied; the colour channels take one byte each.
const Slider kSliders[] = {{IDC_SHADOW_SIZE, -20, 20},     {IDC_SHADOW_OFFSET_X, -20, 20}, {IDC_SHADOW_OFFSET_Y, -20, 20},
                           {IDC_SHADOW_SHARPNESS, 0, 20},  {IDC_SHADOW_DARKNESS, 0, 255},  {IDC_SHADOW_RED, 0, 255},
                           {IDC_SHADOW_GREEN, 0, 255},     {IDC_SHADOW_BLUE, 0, 255}};

int Position(HWND dlg, int id)
{
    return int(SendDlgItemMessageW(dlg, id, TBM_GETPOS, 0, 0));
}

void SetPosition(HWND dlg, int id, int value)
{
    SendDlgItemMessageW(dlg, id, TBM_SETPOS, TRUE, value);
}

INT_PTR CALLBACK ShadowDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null for messages that arrive before WM_INITDIALOG, such as WM_SETFONT, and again after
    // WM_DESTROY.
    auto *data = reinterpret_cast<ShadowDialogData *>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        data = reinterpret_cast<ShadowDialogData *>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        // Ranges must be set before positions: a trackbar starts with 0..100 and forces a position
        // into its current range, so -5 or 200 would be lost.
        for (const Slider &s : kSliders)
            SendDlgItemMessageW(dlg, s.id, TBM_SETRANGE, TRUE, MAKELPARAM(s.low, s.high));
        int darkness = 0, sharpness = 0, size = 0, x = 0, y = 0;
        DWORD colour = 0;
        GetSkinShadowParameters(data->target, &darkness, &sharpness, &size, &x, &y, &colour);
        SetPosition(dlg, IDC_SHADOW_SIZE, size);
        SetPosition(dlg, IDC_SHADOW_OFFSET_X, x);
        SetPosition(dlg, IDC_SHADOW_OFFSET_Y, y);
        SetPosition(dlg, IDC_SHADOW_SHARPNESS, sharpness);
        SetPosition(dlg, IDC_SHADOW_DARKNESS, darkness);
        SetPosition(dlg, IDC_SHADOW_RED, int(colour & 0xFF));
        SetPosition(dlg, IDC_SHADOW_GREEN, int((colour >> 8) & 0xFF));
        SetPosition(dlg, IDC_SHADOW_BLUE, int((colour >> 16) & 0xFF));
        return TRUE;
    }
    case WM_HSCROLL:
        // Any slider's movement reads all eight and applies the complete set, so it does not
        // matter which one moved. Red goes into the low byte: red 255, green 128, blue 0 becomes
        // 0x0080FF.
        if (data) {
            const DWORD colour = DWORD(Position(dlg, IDC_SHADOW_RED)) | DWORD(Position(dlg, IDC_SHADOW_GREEN)) << 8 |
                                 DWORD(Position(dlg, IDC_SHADOW_BLUE)) << 16;
            SetSkinShadowParameters(data->target, Position(dlg, IDC_SHADOW_DARKNESS),
                                    Position(dlg, IDC_SHADOW_SHARPNESS), Position(dlg, IDC_SHADOW_SIZE),
                                    Position(dlg, IDC_SHADOW_OFFSET_X), Position(dlg, IDC_SHADOW_OFFSET_Y), colour);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK) {
            // Modeless: closing destroys it (EndDialog would only hide it).
            DestroyWindow(dlg);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        delete data;
        // More messages follow WM_DESTROY, for instance WM_NCDESTROY, and they must not find the
        // deleted pointer.
        SetWindowLongPtrW(dlg, DWLP_USER, 0);
        return FALSE;
    default:
        if (msg == GSDM_QUERYSKIN && lp) {
            // The dialog itself stays unskinned.
            *reinterpret_cast<BYTE *>(lp) = 0;
            // A dialog procedure's return value only says whether the message was handled; the
            // actual result, 1, travels through DWLP_MSGRESULT.
            SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        return FALSE;
    }
}

} // namespace

HWND SkinShadowSettingsDlg(HWND hwnd)
{
    // The shadow is switched on before the dialog opens, so that slider changes are visible at
    // once. If that fails, no dialog is created and the caller gets null.
    if (!SetSkinOptions(hwnd, GetSkinOptions(hwnd) | SKIN_OPT_SHADOW))
        return nullptr;
    // Registers the trackbar class, which has to exist before the dialog's sliders can be created.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    auto *data = new ShadowDialogData{hwnd};
    HWND dlg = CreateDialogParamW(lqa::LibraryModule(), MAKEINTRESOURCEW(IDD_SHADOW_SETTINGS), hwnd, ShadowDialogProc,
                                  reinterpret_cast<LPARAM>(data));
    if (!dlg)
        delete data;
    return dlg;
}

// GlobalSubclassDialog: the dialog class procedure, dialog backgrounds and control colours.
#include "uilib/controls/GlobalSubclass.h"

#include <commctrl.h>
#include <vsstyle.h>

#include <cstdlib>

#include "uilib/controls/FileDialogSize.h"
#include "uilib/controls/ImportHooks.h"
#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/LibraryState.h"
#include "uilib/skin/PlatformQueries.h"
#include "uilib/skin/Skin.h"
#include "uilib/skin/SkinFrame.h"
#include "uilib/skin/TextConvert.h"

namespace lqa {

// Stays 0 until the trackbar class has been replaced; TrackbarAlreadyErased then answers false for
// every control.
ATOM g_trackbarAtom;
void InstallDialogHooks();
WNDPROC ReplaceClassProc(const wchar_t *className, WNDPROC proc, HWND *sampleOut = nullptr);

namespace {

// Besides the default handling, DefDlgProc calls the dialog's own dialog procedure, so this is how
// the application gets to see and answer a message. The A or W form follows the window, which
// keeps text in messages in the expected character set.
LRESULT DefDialog(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return IsWindowUnicode(hwnd) ? DefDlgProcW(hwnd, msg, wp, lp) : DefDlgProcA(hwnd, msg, wp, lp);
}

bool HasChild(HWND dialog, int id, const wchar_t *className)
{
    HWND child = GetDlgItem(dialog, id);
    wchar_t name[64] = {};
    return child && GetClassNameW(child, name, 64) && _wcsicmp(name, className) == 0;
}

// The shell's file-operation progress dialog of Windows XP draws its own animation.
bool IsShellProgressDialog(HWND dialog)
{
    if (GetOsVersion() != 0x50001)
        return false;
    HMODULE shell = GetModuleHandleW(L"Shell32.dll");
    return shell && reinterpret_cast<HMODULE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)) == shell &&
           HasChild(dialog, 100, L"SysAnimate32") && HasChild(dialog, 102, L"Static") &&
           HasChild(dialog, 0x3000, L"Button");
}

struct CHideChildren {
    bool sizeGrips;
};

BOOL CALLBACK HideChild(HWND child, LPARAM lp)
{
    const auto *what = reinterpret_cast<const CHideChildren *>(lp);
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    // The font control is always hidden, a size grip only when the dialog got a skinned frame.
    // Returning TRUE keeps the enumeration going through all descendants.
    if (_wcsicmp(name, L"NativeFontCtl") == 0 ||
        (what->sizeGrips && _wcsicmp(name, L"ScrollBar") == 0 && (GetWindowLongW(child, GWL_STYLE) & SBS_SIZEGRIP)))
        ShowWindow(child, SW_HIDE);
    return TRUE;
}

// Attaches the record, settles whether the dialog is skinned, sets the frame and only then runs
// the application's WM_INITDIALOG. The record belongs to the window until GsDialogProc frees it at
// WM_NCDESTROY. If it cannot be allocated, the dialog simply goes unskinned.
LRESULT InitDialog(HWND dialog, WPARAM wp, LPARAM lp)
{
    auto *record = static_cast<GSDIALOGDATA *>(std::calloc(1, sizeof(GSDIALOGDATA)));
    if (!record)
        return DefDialog(dialog, WM_INITDIALOG, wp, lp);
    SetPropW(dialog, kGsPropName, record);
    const LONG style = GetWindowLongW(dialog, GWL_STYLE);
    record->skin = 1;
    // A child dialog takes the flag of its parent, or failing that of its root window, and stays
    // unskinned when neither has a record. Other dialogs start out skinned.
    if (style & WS_CHILD) {
        const GSDIALOGDATA *from = DialogRecord(GetParent(dialog));
        if (!from)
            from = DialogRecord(GetAncestor(dialog, GA_ROOT));
        record->skin = from ? from->skin : 0;
    }
    // The dialog procedure receives the record itself and can change the skin flag, so the flag is
    // read only after this call.
    DefDialog(dialog, GSDM_QUERYSKIN, 0, reinterpret_cast<LPARAM>(record));
    if (record->skin && IsShellProgressDialog(dialog))
        record->skin = 0;
    // The record stays attached even with the flag at 0, so child dialogs find it and inherit the
    // refusal.
    if (!record->skin)
        return DefDialog(dialog, WM_INITDIALOG, wp, lp);

    bool framed = false;
    // WS_CAPTION consists of two bits, one of which is WS_BORDER, so the whole mask is compared; a
    // dialog with a border but no title bar gets no frame.
    if (!(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION && g_SchemeFiles.dialogFrame)
        framed = SetWindowSkin(dialog, g_SchemeFiles.dialogFrame) != 0;
    // Set only around the application's initialisation, when GsAdjustWindowRectEx must count the
    // skinned borders for code that sizes the dialog.
    if (framed)
        g_frameInitDialog = dialog;
    const LRESULT result = DefDialog(dialog, WM_INITDIALOG, wp, lp);
    g_frameInitDialog = nullptr;
    CHideChildren what = {framed};
    // Runs after WM_INITDIALOG so that controls created by the application's handler are found
    // too.
    EnumChildWindows(dialog, HideChild, reinterpret_cast<LPARAM>(&what));
    return result;
}

void DrawDialogImage(HWND, HDC dc, const GSDIALOGDATA *record)
{
    const RECT &r = record->image;
    if (r.right <= r.left || r.bottom <= r.top || !g_DialogImageScheme.imageFile)
        return;
    // The picture is loaded for each erase and its reference released at the end, so no image is
    // held between paints. A failed load draws nothing.
    CSkin *image = new CSkin;
    image->AddRef();
    if (image->Load(g_DialogImageScheme.imageFile)) {
        const LQARECT &a = g_DialogImageScheme.imageArea;
        const SKINAREA src = {a.left, a.top, a.right, a.bottom};
        const SKINAREA dst = {r.left, r.top, r.right - r.left, r.bottom - r.top};
        image->Draw(dc, &dst, &src, 255);
    }
    image->Release();
}

// Paints in order of preference: a brush chosen by the application, else the scheme's gradient.
// The dialog image goes on top of either.
LRESULT EraseBackground(HWND dialog, HDC dc, GSDIALOGDATA *record)
{
    if (!DialogBackgroundSet())
        return DefDialog(dialog, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(dialog, &client);
    auto brush = reinterpret_cast<HBRUSH>(
        DefDialog(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dialog)));
    if (IsOwnBrush(brush)) {
        FillRect(dc, &client, brush);
    } else {
        RECT reference = client;
        const LONG style = GetWindowLongW(dialog, GWL_STYLE);
        // An embedded page continues the gradient of its root window. With a root client area 400
        // high and the page 50 below its top, the reference runs from -50 to 350 in page
        // coordinates, so the page's first line takes the colour one eighth of the way down.
        if ((style & WS_CHILD) && (style & DS_CONTROL)) {
            HWND root = GetAncestor(dialog, GA_ROOT);
            GetClientRect(root, &reference);
            MapWindowPoints(root, dialog, reinterpret_cast<POINT *>(&reference), 2);
        }
        const GRADIENT gradient = DialogGradient();
        DrawGradientByLines(dc, &gradient, &client, &reference);
    }
    // From now on ControlColor may paint matching backgrounds; before the first skinned erase it
    // leaves the controls to the default handling.
    record->painted = 1;
    DrawDialogImage(dialog, dc, record);
    return 1;
}

// A trackbar erased just now needs no second background on its own window; one that paints
// off-screen asks with a memory DC, which always gets its background.
bool TrackbarAlreadyErased(HWND control, HDC dc)
{
    // WindowFromDC gives null for a memory DC, so off-screen painting fails this test and gets its
    // background.
    if (!g_trackbarAtom || GetClassLongW(control, GCW_ATOM) != g_trackbarAtom || WindowFromDC(dc) != control)
        return false;
    const auto *flags = static_cast<const BYTE *>(GetPropW(control, kGsPropName));
    return flags && flags[1];
}

LRESULT ControlColor(HWND dialog, WPARAM wp, LPARAM lp, const GSDIALOGDATA *record)
{
    if (!DialogBackgroundSet() || !record->painted)
        return DefDialog(dialog, WM_CTLCOLORSTATIC, wp, lp);
    auto dc = reinterpret_cast<HDC>(wp);
    auto control = reinterpret_cast<HWND>(lp);
    // Read-only and disabled edit controls also send WM_CTLCOLORSTATIC, and DLGC_HASSETSEL tells
    // them apart. One with a sunken or static edge keeps its default look; one without an edge
    // blends into the gradient.
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
        if (GetWindowLongW(control, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE))
            return DefDialog(dialog, WM_CTLCOLORSTATIC, wp, lp);
        PaintControlBackground(control, dc);
    } else {
        // The application is asked first. If it returns its own brush, that is passed on with the
        // colours it set in the DC, and the scheme's text colours are not applied.
        auto brush = reinterpret_cast<HBRUSH>(DefDialog(dialog, WM_CTLCOLORSTATIC, wp, lp));
        if (IsOwnBrush(brush))
            return reinterpret_cast<LRESULT>(brush);
        // The already-erased test comes first, which spares such a trackbar the message. Other
        // controls can answer that they paint their own background.
        if (!TrackbarAlreadyErased(control, dc) && SendMessageW(control, GSDM_OWNBACKGROUND, 0, 0) != kGsOwnBackground)
            PaintControlBackground(control, dc);
    }
    SetBkMode(dc, TRANSPARENT);
    const LQACOLOR text = g_Colors.rgb[79], gray = g_Colors.rgb[80];
    if (IsWindowEnabled(control))
        SetTextColor(dc, text != kLqaNoColor ? text : GetSysColor(COLOR_BTNTEXT));
    else
        SetTextColor(dc, gray != kLqaNoColor ? gray : GetSysColor(COLOR_GRAYTEXT));
    // The hollow brush keeps the control from filling over the background just painted, and
    // transparent text mode does the same for the text.
    return reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
}

} // namespace

LRESULT CALLBACK GsDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Handled before the lookup because this message creates the record.
    if (msg == WM_INITDIALOG)
        return InitDialog(hwnd, wp, lp);
    GSDIALOGDATA *record = DialogRecord(hwnd);
    if (msg == WM_NCDESTROY && record) {
        // The property goes before the memory, so no later lookup, including one made during the
        // default handling below, can return a freed record.
        RemovePropW(hwnd, kGsPropName);
        std::free(record);
        DefDialog(hwnd, msg, wp, lp);
        return 0;
    }
    // Dialogs without a record, or with the skin flag at 0, behave as if the class had not been
    // replaced.
    if (!record || !record->skin)
        return DefDialog(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_ERASEBKGND:
        return EraseBackground(hwnd, reinterpret_cast<HDC>(wp), record);
    case WM_CTLCOLORSTATIC:
        return ControlColor(hwnd, wp, lp, record);
    // Only real resizing sends WM_SIZING, so ending a plain move does not trigger the full redraw.
    // After a resize the gradient spans a different area, and the children that show parts of it
    // must be redrawn as well.
    case WM_SIZING:
        record->resizing = 1;
        break;
    case WM_EXITSIZEMOVE:
        if (record->resizing) {
            record->resizing = 0;
            RedrawWindow(hwnd, nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
        }
        DefDialog(hwnd, msg, wp, lp);
        return 0;
    // The rectangle is copied, so the sender may discard its own; a null pointer leaves the
    // current one in place.
    case GSDM_SETIMAGERECT:
        if (lp)
            record->image = *reinterpret_cast<const RECT *>(lp);
        return 0;
    }
    return DefDialog(hwnd, msg, wp, lp);
}

BOOL WINAPI GsAdjustWindowRectEx(RECT *rect, DWORD style, BOOL menu, DWORD exStyle)
{
    HWND dialog = g_frameInitDialog;
    if (dialog && rect && !(style & WS_CHILD)) {
        const CSkinFrame *frame = CSkinFrame::FromWindow(dialog);
        if (!frame)
            return FALSE;
        // Turns a client rectangle into a window rectangle using the skin's borders. With borders
        // of 4 left, 30 top, 4 right and 4 bottom, 0, 0, 200, 100 becomes -4, -30, 204, 104.
        rect->left -= frame->LeftBorder();
        rect->top -= frame->TopBorder();
        rect->right += frame->RightBorder();
        rect->bottom += frame->BottomBorder();
        return TRUE;
    }
    return AdjustWindowRectEx(rect, style, menu, exStyle);
}

// Changing a class needs one of its windows, so an unshown sample is created. The new procedure
// applies to windows created afterwards; existing ones, the sample included, keep theirs. A caller
// that passes sampleOut receives the sample and must destroy it. Null means that no sample could
// be created.
WNDPROC ReplaceClassProc(const wchar_t *className, WNDPROC proc, HWND *sampleOut)
{
    HWND sample = CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, LibraryModule(), nullptr);
    if (!sample)
        return nullptr;
    auto previous = reinterpret_cast<WNDPROC>(SetClassLongPtrW(sample, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    if (sampleOut)
        *sampleOut = sample;
    else
        DestroyWindow(sample);
    return previous;
}

} // namespace lqa

namespace {

void MeasureCheckBox(HWND sample)
{
    HTHEME theme = lqa::OpenTheme(sample, L"Button");
    if (!theme)
        return;
    HDC dc = GetDC(sample);
    SIZE size = {};
    // The measured size replaces g_checkBoxSize only if the theme gives a usable one; otherwise
    // the value already there stands.
    if (SUCCEEDED(lqa::GetThemeSize(theme, dc, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, &size)) && size.cx > 0 && size.cy > 0)
        lqa::g_checkBoxSize = size;
    ReleaseDC(sample, dc);
    lqa::CloseTheme(theme);
}

void LoadPushButtonImage()
{
    if (lqa::g_pushButtonImage || !lqa::g_PushButtonScheme.imageFile)
        return;
    CSkin *image = new CSkin;
    image->AddRef();
    // On success the global keeps the one reference taken above; on failure it is released and
    // push buttons keep their normal painting.
    if (image->Load(lqa::g_PushButtonScheme.imageFile))
        lqa::g_pushButtonImage = image;
    else
        image->Release();
}

// The button class keeps the per-control data of check boxes and push buttons in its first
// window word; a class without one is left alone.
void ReplaceButtonClass()
{
    HWND sample = CreateWindowExW(0, L"Button", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, lqa::LibraryModule(), nullptr);
    if (!sample)
        return;
    if (GetClassLongPtrW(sample, GCL_CBWNDEXTRA) >= LONG_PTR(sizeof(LONG_PTR))) {
        // The image is loaded before the procedure is replaced, so GsButtonProc finds its final
        // choice of push button painter from the first window on.
        MeasureCheckBox(sample);
        LoadPushButtonImage();
        lqa::g_prevButtonProc = reinterpret_cast<WNDPROC>(
            SetClassLongPtrW(sample, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(lqa::GsButtonProc)));
    }
    DestroyWindow(sample);
}

// False as well when the class is not registered.
bool ClassHasWord(const wchar_t *className)
{
    WNDCLASSEXW info = {};
    info.cbSize = sizeof info;
    return GetClassInfoExW(nullptr, className, &info) && info.cbWndExtra >= int(sizeof(LONG_PTR));
}

} // namespace

void GlobalSubclassDialog()
{
    // The scheme must be ready first, since DialogBackgroundSet below decides from it which
    // classes are replaced.
    lqa::EnsureColorScheme();
    static bool s_done = false;
    // Class procedures are replaced once: a second call would save ours as the previous one.
    if (!s_done) {
        s_done = true;
        // 0x8002 is 32770, the atom of the system dialog class "#32770". The previous procedure is
        // not kept because DefDialog calls DefDlgProc directly.
        lqa::ReplaceClassProc(reinterpret_cast<const wchar_t *>(ULONG_PTR(0x8002)), lqa::GsDialogProc);
        // Without a background pair in the scheme the control classes stay as they are; only
        // dialogs are handled.
        if (lqa::DialogBackgroundSet()) {
            HWND trackbar = nullptr;
            lqa::g_prevTrackbarProc = lqa::ReplaceClassProc(L"msctls_trackbar32", lqa::GsTrackbarProc, &trackbar);
            if (trackbar) {
                // The sample is kept just long enough to read the class atom, by which
                // TrackbarAlreadyErased recognises trackbars.
                lqa::g_trackbarAtom = ATOM(GetClassLongW(trackbar, GCW_ATOM));
                DestroyWindow(trackbar);
            }
            lqa::g_prevStaticProc = lqa::ReplaceClassProc(L"Static", lqa::GsStaticProc);
            ReplaceButtonClass();
            if (ClassHasWord(L"SysAnimate32"))
                lqa::ReplaceClassProc(L"SysAnimate32", lqa::AnimateProc);
            lqa::g_prevTabProc = lqa::ReplaceClassProc(L"SysTabControl32", lqa::GsTabProc);
        }
        if (lqa::GetOsVersion() == 0x60000) {
            wchar_t exe[MAX_PATH] = {};
            GetModuleFileNameW(nullptr, exe, MAX_PATH);
            const wchar_t *name = wcsrchr(exe, L'\\');
            // Runs for version 6.0 only. The entry is keyed by the file name after the last
            // backslash. The result is ignored because an existing entry or a failed write needs
            // no further action.
            lqa::RegisterFileDialogSize(HKEY_CURRENT_USER,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\CIDSizeMRU",
                                        name ? name + 1 : exe, 610, 225);
        }
    }
    // Called every time; it returns at once when the import hooks are already installed.
    lqa::InstallDialogHooks();
}

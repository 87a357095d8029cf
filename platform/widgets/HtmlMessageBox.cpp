/*
 * Shows a modal message box whose text is HTML, built from an empty in-memory dialog template.
 * HtmlMessageBox keeps all state in a CBoxState on its stack and passes it to BoxProc, which
 * stores the pointer in the dialog for later messages. OnInitDialog creates the font, band brush
 * and text control, then LayOut measures them, makes the buttons and sizes and places the window.
 * OnCommand ends the dialog with the id of the chosen button, which becomes the return value,
 * after which the font and brush are freed.
 */
#include "platform/widgets/HtmlMessageBox.h"

#include "platform/widgets/HtmlStatic.h"
#include "platform/widgets/WidgetPaint.h"

#include <algorithm>
#include <vector>

namespace {

// These are pixels, not dialog units. The margin surrounds icon and text; the padding lies above
// and below the buttons in their band.
constexpr int kMargin = 12;
constexpr int kButtonGap = 6;
constexpr int kBandPadding = 10;
constexpr int kMinButtonWidth = 75;

// The caption points into the caller's HtmlMessageBoxParams, which therefore has to outlive the
// box.
struct CButtonSpec {
    int id;
    const std::string* caption;
    const char* fallback;
};

// The font and bandBrush are owned and deleted by HtmlMessageBox. The icon is a shared system icon
// from LoadIcon and must not be destroyed.
struct CBoxState {
    const HtmlMessageBoxParams* params;
    const char* html;
    const char* caption;
    UINT style;
    HWND owner;
    HFONT font = nullptr;
    HBRUSH bandBrush = nullptr;
    HICON icon = nullptr;
    int bandHeight = 0;
    POINT iconPos = {};
    CHtmlStatic text;
    std::vector<CButtonSpec> buttons;
};

std::vector<CButtonSpec> ButtonsFor(UINT style, const HtmlMessageBoxParams& p)
{
    std::vector<CButtonSpec> buttons;
    // Stores the address of the caption, so pass a member of the parameters, never a temporary
    // string.
    auto add = [&buttons](int id, const std::string& caption, const char* fallback) {
        buttons.push_back(CButtonSpec{id, &caption, fallback});
    };
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        add(IDOK, p.captionOk, "OK");
        add(IDCANCEL, p.captionCancel, "Cancel");
        break;
    case MB_ABORTRETRYIGNORE:
        add(IDABORT, p.captionAbort, "Abort");
        add(IDRETRY, p.captionRetry, "Retry");
        add(IDIGNORE, p.captionIgnore, "Ignore");
        break;
    case MB_YESNOCANCEL:
        add(IDYES, p.captionYes, "Yes");
        add(IDNO, p.captionNo, "No");
        add(IDCANCEL, p.captionCancel, "Cancel");
        break;
    case MB_YESNO:
        add(IDYES, p.captionYes, "Yes");
        add(IDNO, p.captionNo, "No");
        break;
    case MB_RETRYCANCEL:
        add(IDRETRY, p.captionRetry, "Retry");
        add(IDCANCEL, p.captionCancel, "Cancel");
        break;
    case MB_CANCELTRYCONTINUE:
        add(IDCANCEL, p.captionCancel, "Cancel");
        add(IDTRYAGAIN, p.captionTryAgain, "Try Again");
        add(IDCONTINUE, p.captionContinue, "Continue");
        break;
    // Covers MB_OK and unknown types. The list is therefore never empty, which LayOut relies on
    // when it computes size() - 1.
    default:
        add(IDOK, p.captionOk, "OK");
        break;
    }
    // Help comes last, so it does not shift the positions that the MB_DEFBUTTON flags count.
    if (style & MB_HELP)
        add(IDHELP, p.captionHelp, "Help");
    return buttons;
}

const char* CaptionOf(const CButtonSpec& b)
{
    return b.caption->empty() ? b.fallback : b.caption->c_str();
}

LPCSTR IconFor(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return nullptr;
    }
}

bool HasButton(const CBoxState& s, int id)
{
    for (const CButtonSpec& b : s.buttons)
        if (b.id == id)
            return true;
    return false;
}

// CLR_INVALID selects the system's button face colour. The brush and the button background both
// use this function, so they match.
COLORREF BandColor(const CBoxState& s)
{
    return s.params->buttonBand == CLR_INVALID ? GetSysColor(COLOR_BTNFACE) : s.params->buttonBand;
}

void LayOut(HWND hDlg, CBoxState& s)
{
    HDC hdc = GetDC(hDlg);
    // The font has to be selected before measuring, or the extents would be those of the DC's
    // default font. The old one goes back before the DC is released.
    HGDIOBJ oldFont = SelectObject(hdc, s.font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(hdc, &tm);
    const int buttonHeight = std::max(23, static_cast<int>(tm.tmHeight) + 10);
    std::vector<int> widths;
    int buttonsWidth = 0;
    for (const CButtonSpec& b : s.buttons) {
        SIZE extent = {};
        const char* caption = CaptionOf(b);
        GetTextExtentPoint32A(hdc, caption, lstrlenA(caption), &extent);
        // A caption 40 pixels wide gets the minimum of 75, one of 70 gets 90. OK and Cancel at the
        // minimum take 75 + 75 + 6 = 156 in all.
        widths.push_back(std::max(kMinButtonWidth, static_cast<int>(extent.cx) + 20));
        buttonsWidth += widths.back();
    }
    buttonsWidth += kButtonGap * static_cast<int>(s.buttons.size() - 1);
    SelectObject(hdc, oldFont);
    ReleaseDC(hDlg, hdc);

    const SIZE textSize = s.text.Measure(s.params->maxTextWidth);
    const int iconSize = s.icon ? GetSystemMetrics(SM_CXICON) : 0;
    const int textLeft = kMargin + (s.icon ? iconSize + kMargin : 0);
    int textTop = kMargin;
    // Text lower than the icon is centred beside it: with a 32 pixel icon and 16 pixels of text,
    // textTop is 12 + 8 = 20. Taller text starts level with the icon.
    if (textSize.cy < iconSize)
        textTop += (iconSize - textSize.cy) / 2;
    const int contentHeight = std::max(iconSize, static_cast<int>(textSize.cy));
    s.bandHeight = buttonHeight + 2 * kBandPadding;
    // The widest of text row, button row and 180 decides. Two minimum buttons need 156 + 24 = 180,
    // and x below then starts at 12.
    const int clientWidth =
        std::max({textLeft + static_cast<int>(textSize.cx) + kMargin, buttonsWidth + 2 * kMargin, 180});
    const int clientHeight = kMargin + contentHeight + kMargin + s.bandHeight;
    s.iconPos = {kMargin, kMargin};

    // One pixel of slack keeps the measured lines from wrapping again when drawn.
    SetWindowPos(s.text.GetHwnd(), nullptr, textLeft, textTop, textSize.cx + 1, textSize.cy, SWP_NOZORDER);

    int x = (clientWidth - buttonsWidth) / 2;
    const int y = clientHeight - s.bandHeight + kBandPadding;
    // MB_DEFBUTTON2 is 0x100 and gives index 1. An index past the last button is clamped, so a box
    // with OK alone still has a default.
    const UINT defaultIndex = std::min<UINT>((s.style & MB_DEFMASK) >> 8, static_cast<UINT>(s.buttons.size() - 1));
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        const CButtonSpec& b = s.buttons[i];
        const DWORD kind = i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        HWND button = CreateWindowExA(0, "BUTTON", CaptionOf(b), WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, x, y,
                                      widths[i], buttonHeight, hDlg,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), GetModuleHandleA(nullptr),
                                      nullptr);
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
        x += widths[i] + kButtonGap;
    }

    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hDlg, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(hDlg, GWL_EXSTYLE));
    // The sizes so far are for the client area. The adjusted frame starts at negative coordinates,
    // hence the differences for width and height.
    RECT frame = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;

    // Centred on the owner, kept inside the work area of its monitor.
    RECT around = {};
    // A hidden or minimised owner has no useful position, so the box is then centred in the work
    // area of the primary monitor.
    HWND owner = s.owner && IsWindowVisible(s.owner) && !IsIconic(s.owner) ? s.owner : nullptr;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    HMONITOR monitor = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    GetMonitorInfoA(monitor, &mi);
    if (owner)
        GetWindowRect(owner, &around);
    else
        around = mi.rcWork;
    int left = around.left + ((around.right - around.left) - width) / 2;
    int top = around.top + ((around.bottom - around.top) - height) / 2;
    // The minimum is applied first and the maximum last, so a box larger than the work area keeps
    // its left and top edges visible. With a work area of 0 to 1920 and a width of 400, a left of
    // 1700 becomes 1520.
    left = std::max(static_cast<int>(mi.rcWork.left), std::min(left, static_cast<int>(mi.rcWork.right) - width));
    top = std::max(static_cast<int>(mi.rcWork.top), std::min(top, static_cast<int>(mi.rcWork.bottom) - height));
    SetWindowPos(hDlg, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    const int defaultId = s.buttons[defaultIndex].id;
    SendMessageA(hDlg, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
    SetFocus(GetDlgItem(hDlg, defaultId));
}

BOOL OnInitDialog(HWND hDlg, CBoxState& s)
{
    // Has to come first: the calls below send messages to the dialog, and BoxProc ignores them
    // until the pointer is stored.
    SetWindowLongPtrA(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&s));
    SetWindowTextA(hDlg, s.caption ? s.caption : "Error");

    NONCLIENTMETRICSA ncm = {};
    ncm.cbSize = sizeof ncm;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0))
        s.font = CreateFontIndirectA(&ncm.lfMessageFont);
    // The stock font is copied instead of used directly, so that s.font is always a font this code
    // owns and may delete.
    if (!s.font) {
        LOGFONTA lf = {};
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        s.font = CreateFontIndirectA(&lf);
    }
    s.bandBrush = CreateSolidBrush(BandColor(s));
    if (LPCSTR icon = IconFor(s.style))
        s.icon = LoadIconA(nullptr, icon);

    RECT rc = {0, 0, 10, 10};
    s.text.Create(hDlg, rc, kHtmlMessageBoxTextId);
    SendMessageA(s.text.GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
    s.text.SetDefaultTextColor(s.params->textColor == CLR_INVALID ? GetSysColor(COLOR_WINDOWTEXT)
                                                                  : s.params->textColor);
    // The text has to be set before LayOut, which measures it.
    s.text.SetText(s.html ? s.html : "");

    LayOut(hDlg, s);
    // With several buttons but no Cancel, closing would have no answer to return, so the close
    // command is grayed. A lone OK keeps it, and OnCommand turns it into IDOK.
    if (!HasButton(s, IDCANCEL) && s.buttons.size() > 1)
        EnableMenuItem(GetSystemMenu(hDlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (s.style & MB_SETFOREGROUND)
        SetForegroundWindow(hDlg);
    // Focus went to the default button.
    return FALSE;
}

void OnCommand(HWND hDlg, CBoxState& s, int id)
{
    // Help leaves the box open and only notifies the owner; without an owner nothing happens.
    if (id == IDHELP && HasButton(s, IDHELP)) {
        HELPINFO info = {};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        info.hItemHandle = hDlg;
        GetCursorPos(&info.MousePos);
        if (s.owner)
            SendMessageA(s.owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return;
    }
    // Ids that belong to no button are ignored, so Esc does nothing in a Yes/No box.
    if (HasButton(s, id)) {
        EndDialog(hDlg, id);
        return;
    }
    // Esc and the close box: Cancel when there is one, OK when it is the only button.
    if (id == IDCANCEL && s.buttons.size() == 1 && s.buttons[0].id == IDOK)
        EndDialog(hDlg, IDOK);
}

INT_PTR CALLBACK BoxProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        return OnInitDialog(hDlg, *reinterpret_cast<CBoxState*>(lParam));
    CBoxState* s = reinterpret_cast<CBoxState*>(GetWindowLongPtrA(hDlg, DWLP_USER));
    // Messages arrive before WM_INITDIALOG and after WM_DESTROY too; without state they get the
    // default handling.
    if (!s)
        return FALSE;
    switch (msg) {
    case WM_ERASEBKGND: {
        HDC hdc = reinterpret_cast<HDC>(wParam);
        RECT rc = {};
        GetClientRect(hDlg, &rc);
        const HtmlMessageBoxParams& p = *s->params;
        FillVerticalGradient(hdc, rc, p.gradientTop, p.gradientMiddle, p.gradientBottom, p.gradientSteps);
        RECT band = rc;
        band.top = rc.bottom - s->bandHeight;
        FillRect(hdc, &band, s->bandBrush);
        // The return value of a dialog procedure only says that the message was handled. The
        // actual result, that the background is erased, goes through DWLP_MSGRESULT.
        SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), BandColor(*s));
        // This message is an exception: the brush is returned directly. The system uses it after
        // the return, so it is kept for the life of the box.
        return reinterpret_cast<INT_PTR>(s->bandBrush);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Called even without an icon, because it validates the window; otherwise WM_PAINT would
        // keep coming. DI_DEFAULTSIZE draws the icon at the system size that LayOut reserved.
        HDC hdc = BeginPaint(hDlg, &ps);
        if (s->icon)
            DrawIconEx(hdc, s->iconPos.x, s->iconPos.y, s->icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
        EndPaint(hDlg, &ps);
        return TRUE;
    }
    case WM_COMMAND:
        OnCommand(hDlg, *s, LOWORD(wParam));
        return TRUE;
    case WM_DESTROY:
        SetWindowLongPtrA(hDlg, DWLP_USER, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

// An empty dialog template; the box sizes itself and makes its controls in WM_INITDIALOG.
struct CEmptyTemplate {
    DLGTEMPLATE dlg;
    // Three zero words must follow the header: no menu, the standard dialog class and an empty
    // title.
    WORD menu;
    WORD windowClass;
    WORD title;
};

} // namespace

int HtmlMessageBox(HWND owner, const char* html, const char* caption, UINT style, const HtmlMessageBoxParams& params)
{
    CBoxState state;
    state.params = &params;
    state.html = html;
    state.caption = caption;
    state.style = style;
    state.owner = owner;
    state.buttons = ButtonsFor(style, params);

    // Windows requires a dialog template to be aligned on a DWORD.
    alignas(DWORD) CEmptyTemplate tmpl = {};
    // Without DS_SETFONT no font data is expected after the title. The size below is provisional,
    // as LayOut replaces it.
    tmpl.dlg.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_NOIDLEMSG;
    tmpl.dlg.dwExtendedStyle = WS_EX_DLGMODALFRAME | ((style & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
    tmpl.dlg.cx = 100;
    tmpl.dlg.cy = 50;
    const INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &tmpl.dlg, owner, BoxProc,
                                                   reinterpret_cast<LPARAM>(&state));
    // Deleted only now, when the dialog and the controls using the font are gone.
    if (state.font)
        DeleteObject(state.font);
    if (state.bandBrush)
        DeleteObject(state.bandBrush);
    // A dialog that could not be created gives -1 or 0, and both are reported as 0.
    return result > 0 ? static_cast<int>(result) : 0;
}

// SetBorderXP: a one-pixel border in the scheme's colours and, for a window with a text, a
// caption strip above its client area with that text in a bold face.
#include <windows.h>

#include <cstdlib>

#include "uilib/controls/Subclass.h"
#include "uilib/include/Lacquera.h"
#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/SkinProfile.h"
#include "uilib/skin/TextConvert.h"

namespace lqa {
namespace {

const wchar_t kBorderProp[] = L"BorderXP::WndProc";

// One per bordered window, found through the window property. It is allocated with calloc and
// released with free, so it must stay plain data. The record owns its font.
struct CBorderRecord {
    HWND hwnd;
    WNDPROC previous;
    LQACOLOR caption[2];  // kLqaNoColor: the scheme's Window Caption pair
    LQACOLOR border;      // kLqaNoColor: Window Border
    LQACOLOR text;        // kLqaNoColor: Window CaptionText
    DWORD flags;
    HFONT font;
    int fontHeight;
};

CBorderRecord *BorderRecord(HWND hwnd)
{
    return static_cast<CBorderRecord *>(GetPropW(hwnd, kBorderProp));
}

COLORREF Pick(LQACOLOR own, int word)
{
    // The mask drops the top byte, so GDI gets a plain RGB value whichever source the colour came
    // from.
    return (own != kLqaNoColor ? own : g_Colors.rgb[word]) & 0xFFFFFF;
}

// "tahoma" bold at 10 points over the default GUI font.
HFONT CreateCaptionFont(int *height)
{
    LOGFONTW lf = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    HDC screen = GetDC(nullptr);
    // Points become pixels: at 96 dpi 10 * 96 / 72 gives 13. The minus sign asks for character
    // height without internal leading.
    lf.lfHeight = -(10 * GetDeviceCaps(screen, LOGPIXELSY) / 72);
    lf.lfWeight = FW_BOLD;
    lstrcpynW(lf.lfFaceName, L"tahoma", LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&lf);
    // Metrics come from the selected font, so the stock font stands in when creation failed and
    // the height still matches what PaintBorder draws with.
    HGDIOBJ old = SelectObject(screen, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm = {};
    GetTextMetricsW(screen, &tm);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    *height = tm.tmHeight;
    return font;
}

bool HasCaption(const CBorderRecord *record)
{
    if (record->flags & SBXP_NOCAPTION)
        return false;
    // Edit controls answer with this flag. Their window text is their content, not a title, so it
    // must not appear as a caption.
    if (SendMessageW(record->hwnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        return false;
    return GetWindowTextLengthW(record->hwnd) > 0 || (record->flags & SBXP_EMPTYCAPTION);
}

void RecomputeFrame(HWND hwnd)
{
    // Nothing moves or changes size; SWP_FRAMECHANGED is there to make Windows send WM_NCCALCSIZE,
    // where the caption strip is reserved.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                                                SWP_NOACTIVATE);
}

void PaintBorder(const CBorderRecord *record)
{
    RECT window;
    GetWindowRect(record->hwnd, &window);
    const int width = window.right - window.left, height = window.bottom - window.top;
    HDC dc = GetWindowDC(record->hwnd);
    if (!dc)
        return;
    // A window DC has its origin at the window's top left corner, so the frame is in window size
    // and not in screen coordinates.
    const RECT frame = {0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(Pick(record->border, 0));
    FrameRect(dc, &frame, brush);
    DeleteObject(brush);
    if (HasCaption(record)) {
        // The strip lies inside the one-pixel border. With a font height of 16 it covers rows 1 to
        // 22, the same 22 rows that WM_NCCALCSIZE takes from the client area; the two sums must
        // change together.
        RECT strip = {1, 1, width - 1, record->fontHeight + 7};
        const LQACOLOR pair[2] = {Pick(record->caption[0], 2), Pick(record->caption[1], 3)};
        DrawColorPairGradient(dc, pair, &strip, FALSE);
        wchar_t text[256] = {};
        GetWindowTextW(record->hwnd, text, 256);
        HGDIOBJ old = SelectObject(dc, record->font ? record->font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Pick(record->text, 1));
        strip.left += 4;
        DrawTextW(dc, text, -1, &strip, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    ReleaseDC(record->hwnd, dc);
}

LRESULT CALLBACK BorderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CBorderRecord *record = BorderRecord(hwnd);
    if (!record)
        return CallPrevious(nullptr, hwnd, msg, wp, lp);
    const WNDPROC previous = record->previous;
    switch (msg) {
    case WM_NCCALCSIZE: {
        const LRESULT result = CallPrevious(previous, hwnd, msg, wp, lp);
        // Both forms of lParam start with the client rectangle.
        auto *client = reinterpret_cast<RECT *>(lp);
        // The previous procedure has already set the client rectangle, so the strip is cut from
        // its result. In a window too low for the strip the top stops at the bottom, which gives
        // an empty client area and not an inverted one.
        if (client && HasCaption(record))
            client->top = (client->top + record->fontHeight + 6 < client->bottom) ? client->top + record->fontHeight + 6
                                                                                  : client->bottom;
        return result;
    }
    case WM_NCPAINT: {
        const LRESULT result = CallPrevious(previous, hwnd, msg, wp, lp);
        // Painted last, so the border covers whatever frame the previous procedure drew.
        PaintBorder(record);
        return result;
    }
    case WM_SETTEXT: {
        const LRESULT result = CallPrevious(previous, hwnd, msg, wp, lp);
        // A text that becomes empty or stops being empty can add or remove the caption, so the
        // client area has to be worked out again.
        RecomputeFrame(hwnd);
        return result;
    }
    case WM_DESTROY: {
        // The result is kept because the font and the record are freed before returning, and
        // nothing may use the record after that.
        const LRESULT result = EndSubclassAtDestroy(hwnd, wp, lp, previous, kBorderProp);
        if (record->font)
            DeleteObject(record->font);
        std::free(record);
        return result;
    }
    }
    return CallPrevious(previous, hwnd, msg, wp, lp);
}

void ReadSection(CBorderRecord *record, const char *section)
{
    CSkinProfile profile;
    if (!profile.Open(ThemePath(), false))
        return;
    profile.SelectSection(section);
    if (!profile.IsSectionSelected())
        return;
    record->border = profile.GetColor("Border", kLqaNoColor);
    record->text = profile.GetColor("CaptionText", kLqaNoColor);
    LQACOLOR pair[2] = {kLqaNoColor, kLqaNoColor};
    // The caption colours are replaced only as a pair; without a readable pair both stay with the
    // scheme.
    if (profile.GetColorPair("CaptionBackground", pair)) {
        record->caption[0] = pair[0];
        record->caption[1] = pair[1];
    }
}

void AttachBorder(HWND hwnd, const char *section, DWORD flags)
{
    // A window that already has a border keeps its first record, so a second call changes neither
    // its flags nor its colours.
    if (!IsWindow(hwnd) || BorderRecord(hwnd))
        return;
    EnsureColorScheme();
    auto *record = static_cast<CBorderRecord *>(std::calloc(1, sizeof(CBorderRecord)));
    if (!record)
        return;
    record->hwnd = hwnd;
    // Each colour that the section does not supply stays at this value, and Pick then takes the
    // scheme's.
    record->caption[0] = record->caption[1] = record->border = record->text = kLqaNoColor;
    record->flags = flags;
    record->font = CreateCaptionFont(&record->fontHeight);
    if (section)
        ReadSection(record, section);
    record->previous = SetWindowProc(hwnd, BorderProc);
    SetPropW(hwnd, kBorderProp, record);
    // WS_BORDER leaves the one-pixel edge that PaintBorder colours. The dialog, sizing and sunken
    // styles would make the frame wider than that, so they are removed here and in the extended
    // style below.
    SetWindowLongW(hwnd, GWL_STYLE, (GetWindowLongW(hwnd, GWL_STYLE) & ~(WS_DLGFRAME | WS_THICKFRAME)) | WS_BORDER);
    SetWindowLongW(hwnd, GWL_EXSTYLE,
                   GetWindowLongW(hwnd, GWL_EXSTYLE) &
                       ~(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    RecomputeFrame(hwnd);
}

} // namespace
} // namespace lqa

void SetBorderXP(HWND hwnd, const char *section, DWORD flags)
{
    lqa::AttachBorder(hwnd, section, flags);
}

void SetBorderXP(HWND hwnd, const wchar_t *section, DWORD flags)
{
    // The buffer lives on this stack frame, which is enough because AttachBorder reads the section
    // before it returns. A null section stays null and means scheme colours alone.
    char narrow[256];
    lqa::AttachBorder(hwnd, section ? WideToNarrow(narrow, section, sizeof narrow, CP_ACP) : nullptr, flags);
}

void SetBorderXP(HWND hwnd, const unsigned short *section, DWORD flags)
{
    // For callers built with wchar_t as a typedef of unsigned short; the text is the same 16-bit
    // units.
    SetBorderXP(hwnd, reinterpret_cast<const wchar_t *>(section), flags);
}

void SetBorderXP(HWND hwnd)
{
    lqa::AttachBorder(hwnd, nullptr, 0);
}

// Works only on a window that SetBorderXP has already handled. A null caption gives the strip back
// to the scheme's pair, and the frame change at the end makes the new colours show.
void SetBorderXPColors(HWND hwnd, const GRADIENT *caption, COLORREF border, COLORREF text)
{
    lqa::CBorderRecord *record = lqa::BorderRecord(hwnd);
    if (!record)
        return;
    record->caption[0] = caption ? caption->start : kLqaNoColor;
    record->caption[1] = caption ? caption->end : kLqaNoColor;
    record->border = border;
    record->text = text;
    lqa::RecomputeFrame(hwnd);
}

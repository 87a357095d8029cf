/*
 * Keeps a base font with up to fifteen style variants derived from it, and offers helpers for
 * shadowed text and text measuring. GetFont creates a variant on first request and caches it;
 * SetFont drops the whole cache, because the variants were built from the previous base. SetFace
 * builds a new base and hands it to SetFont. Handles from GetFont belong to the set and must not
 * be used after the font changes or the set is destroyed.
 */
#include "uilib/skin/FontSet.h"

#include <cwchar>

CFontSet::CFontSet(HFONT base, bool owns)
{
    SetFont(base, owns);
}

CFontSet::~CFontSet()
{
    DeleteVariants();
    if (m_ownsBase && m_base)
        DeleteObject(m_base);
}

void CFontSet::DeleteVariants()
{
    for (HFONT &f : m_variants) {
        if (f)
            DeleteObject(f);
        f = nullptr;
    }
}

void CFontSet::SetFont(HFONT base, bool owns)
{
    DeleteVariants();
    // Setting the same handle again must not delete it, as it stays in use.
    if (m_ownsBase && m_base && m_base != base)
        DeleteObject(m_base);
    if (!base) {
        base = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        owns = false;
    }
    m_base = base;
    m_ownsBase = owns;
    LOGFONTW lf = {};
    GetObjectW(m_base, sizeof lf, &lf);
    // A negative lfHeight gives the character height and a positive one the cell height; only the
    // size is kept.
    m_height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
}

HFONT CFontSet::GetFont(unsigned style)
{
    if (style == 0)
        return m_base;
    if (style > 15)
        return nullptr;
    // Bits 1, 2, 4 and 8 select bold, italic, underline and ClearType, so style 5 is bold
    // underlined in slot 4. A clear bit turns the trait off even if the base has it. If creation
    // fails the slot stays null and the next call tries again.
    HFONT &variant = m_variants[style - 1];
    if (!variant) {
        LOGFONTW lf = {};
        GetObjectW(m_base, sizeof lf, &lf);
        lf.lfWeight = (style & 1) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (style & 2) ? TRUE : FALSE;
        lf.lfUnderline = (style & 4) ? TRUE : FALSE;
        lf.lfQuality = (style & 8) ? CLEARTYPE_QUALITY : DEFAULT_QUALITY;
        variant = CreateFontIndirectW(&lf);
    }
    return variant;
}

namespace {

int CALLBACK FoundFace(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM found)
{
    *reinterpret_cast<bool *>(found) = true;
    // One match is enough; returning 0 stops the enumeration.
    return 0;
}

} // namespace

bool CFontSet::SetFace(const wchar_t *face, int points)
{
    if (!face)
        return false;
    LOGFONTW query = {};
    query.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    // Font enumeration matches face names case-insensitively.
    EnumFontFamiliesExW(screen, &query, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (!found)
        return false;
    LOGFONTW lf = {};
    GetObjectW(m_base, sizeof lf, &lf);
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    // This structure was filled from the base font, so the terminator is set explicitly; the
    // zeroed query above already has one.
    lf.lfFaceName[LF_FACESIZE - 1] = L'\0';
    // Points become a negative character height: 9 points at 96 dpi give -12. Zero keeps the
    // base's height.
    if (points)
        lf.lfHeight = -MulDiv(points, dpi, 72);
    HFONT font = CreateFontIndirectW(&lf);
    if (!font)
        return false;
    // The base is replaced only after every step has succeeded, so a failure leaves the set
    // unchanged.
    SetFont(font, true);
    return true;
}

int DrawShadowTextCompat(HDC hdc, const wchar_t *text, UINT length, RECT *rect, DWORD flags, COLORREF textColour,
                         COLORREF shadowColour, int dx, int dy)
{
    typedef int(WINAPI * DrawShadowTextFn)(HDC, LPCWSTR, UINT, RECT *, DWORD, COLORREF, COLORREF, int, int);
    // This finds the common controls only if they are already loaded in the process.
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    auto draw = comctl ? reinterpret_cast<DrawShadowTextFn>(
                             reinterpret_cast<void *>(GetProcAddress(comctl, "DrawShadowText")))
                       : nullptr;
    if (draw)
        return draw(hdc, text, length, rect, flags, textColour, shadowColour, dx, dy);
    const COLORREF oldColour = SetTextColor(hdc, textColour);
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const int height = DrawTextW(hdc, text, int(length), rect, flags);
    SetBkMode(hdc, oldMode);
    SetTextColor(hdc, oldColour);
    return height;
}

SIZE MeasureText(HWND hwnd, const wchar_t *text, HFONT font)
{
    SIZE size = {0, 0};
    if (!text)
        return size;
    HDC dc = GetDC(hwnd);
    if (!font && hwnd)
        font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    // The window may report no font; the DC then keeps its current one and nothing needs to be
    // selected back.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    GetTextExtentPoint32W(dc, text, int(wcslen(text)), &size);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size;
}

// Text elements of a skinned frame: plain text, HTML text and the three-part text button.
#include "uilib/skin/SkinElements.h"

#include <algorithm>

#include "uilib/skin/AlphaChannel.h"
#include "uilib/skin/SkinFrame.h"
#include "uilib/skin/SkinProfile.h"
#include "uilib/skin/TextConvert.h"

namespace FWSkin {
namespace {

// "Text Size" in points: a font of that height from the set's base.
void SetPointSize(CFontSet &fonts, int points)
{
    // A missing or non-positive size keeps the font the set already has.
    if (points <= 0)
        return;
    // Starts from a description of the set's font 0, so that only the height differs in the new
    // font.
    LOGFONTW lf = {};
    GetObjectW(fonts.GetFont(0), sizeof lf, &lf);
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without internal leading. 9 points on a 96
    // dpi screen give -(9 * 96 / 72) = -12.
    lf.lfHeight = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    if (HFONT font = CreateFontIndirectW(&lf))
        fonts.SetFont(font, true);
}

// "No colour" becomes CLR_INVALID, which DrawTextIn takes as "no shadow". Other colours lose their
// top byte, so that an alpha value does not end up in the COLORREF.
COLORREF ColourKey(CSkinProfile &profile, const char *key, COLORREF def)
{
    const LQACOLOR c = profile.GetColor(key, def);
    return c == kLqaNoColor ? CLR_INVALID : COLORREF(c & 0xFFFFFF);
}

} // namespace

// Reads from the section the caller has selected; this method selects none itself.
void CSkinTxt::LoadTextKeys(CSkinProfile &profile)
{
    m_color = ColourKey(profile, "Text Color", 0x010101);
    m_shadow = ColourKey(profile, "Text Color Shadow", kLqaNoColor);
    m_fontStyle = profile.GetFontStyle("Text Attributes");
    // Applied on its own so that a size also works without a "Text Font" key. When a face is
    // named, the same size is handed over again with it.
    SetPointSize(m_fonts, profile.GetInt("Text Size", 0));
    if (const char *face = profile.GetValue("Text Font")) {
        CWideString wide(face);
        m_fonts.SetFace(wide.Get(), profile.GetInt("Text Size", 0));
    }
}

// Only stores the text; the element's rectangle is not adapted to it.
void CSkinTxt::SetText(const wchar_t *text)
{
    m_text = text ? text : L"";
}

// Measures as a single line, even for an element whose STATE_STYLE bit makes DrawTextIn wrap its
// text. The screen's device context serves because no target is at hand.
SIZE CSkinTxt::Measure()
{
    SIZE size = {0, 0};
    HDC dc = GetDC(nullptr);
    // The mask keeps the low four style bits, so the font index stays within 0 to 15.
    HGDIOBJ old = SelectObject(dc, m_fonts.GetFont(m_fontStyle & 15));
    RECT r = {0, 0, 0, 0};
    DrawTextW(dc, m_text.c_str(), int(m_text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    size.cx = r.right - r.left;
    size.cy = r.bottom - r.top;
    return size;
}

// Colours and style are parameters rather than taken from the members, so that the text button can
// draw the same text in the look of its current state.
void CSkinTxt::DrawTextIn(HDC hdc, RECT rect, COLORREF colour, COLORREF shadow, DWORD fontStyle)
{
    if (m_text.empty())
        return;
    UINT format = DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (m_state & (STATE_XCENTER | STATE_TEXT_CENTER))
        format |= DT_CENTER;
    HGDIOBJ oldFont = SelectObject(hdc, m_fonts.GetFont(fontStyle & 15));
    // DT_VCENTER works only together with DT_SINGLELINE, so wrapped text is centred by hand: text
    // 32 high in a rectangle 60 high leaves 28 spare, 14 above and 14 below. Text taller than the
    // rectangle starts at its top.
    if (m_state & STATE_STYLE) {
        // A copy, because DT_CALCRECT overwrites the rectangle it is given.
        RECT measure = rect;
        DrawTextW(hdc, m_text.c_str(), int(m_text.size()), &measure, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
        const int spare = (rect.bottom - rect.top) - (measure.bottom - measure.top);
        if (spare > 0) {
            rect.top += spare / 2;
            rect.bottom -= spare / 2;
        }
        format |= DT_WORDBREAK;
    } else {
        format |= DT_SINGLELINE;
    }
    // GDI text output does not preserve the alpha bytes of a 32-bit bitmap, so they are saved for
    // the text's rectangle and put back after drawing.
    SAVEDALPHA *alpha = SaveAlphaChannel(hdc, &rect);
    if (shadow == CLR_INVALID) {
        const COLORREF oldColour = SetTextColor(hdc, colour);
        const int oldMode = SetBkMode(hdc, TRANSPARENT);
        DrawTextW(hdc, m_text.c_str(), int(m_text.size()), &rect, format);
        SetBkMode(hdc, oldMode);
        SetTextColor(hdc, oldColour);
    } else {
        DrawShadowTextCompat(hdc, m_text.c_str(), UINT(m_text.size()), &rect, format, colour, shadow, 2, 2);
    }
    RestoreAlphaChannel(alpha);
    SelectObject(hdc, oldFont);
}

// The background flag is ignored: text is drawn transparently over what is already there.
void CSkinTxt::Draw(HDC hdc, bool)
{
    if (m_text.empty() || !IsVisibleIn(hdc))
        return;
    DrawTextIn(hdc, Rect(), m_color, m_shadow, m_fontStyle);
}

void CSkinTxtHtml::Draw(HDC hdc, bool)
{
    if (m_text.empty() || !IsVisibleIn(hdc))
        return;
    // The HTML drawing takes narrow text, so a copy is made for each draw and freed at the end.
    // The empty and visibility checks come first to spare that work.
    char *narrow = WideToNewNarrow(m_text.c_str());
    if (!narrow)
        return;
    RECT rect = Rect();
    HGDIOBJ oldFont = SelectObject(hdc, m_fonts.GetFont(m_fontStyle & 15));
    const COLORREF oldColour = SetTextColor(hdc, m_color);
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    SAVEDALPHA *alpha = SaveAlphaChannel(hdc, &rect);
    // STATE_STYLE chooses wrapping here as it does for plain text, but the shadow colour is not
    // used.
    DrawHtmlText(hdc, narrow, &rect, (m_state & STATE_STYLE) ? DT_WORDBREAK : DT_SINGLELINE);
    RestoreAlphaChannel(alpha);
    SetBkMode(hdc, oldMode);
    SetTextColor(hdc, oldColour);
    SelectObject(hdc, oldFont);
    free(narrow);
}

// ---- Text button ------------------------------------------------------------------------

CSkinTxtBtn::CSkinTxtBtn(CSkinFrame *owner, int id) : CSkinBtnBase(owner, id), m_text(new CSkinTxt(owner, id))
{
    // Makes DrawTextIn centre the caption between the caps.
    m_text->m_state |= STATE_TEXT_CENTER;
}

CSkinTxtBtn::~CSkinTxtBtn()
{
    delete m_text;
}

// The button only grows: caps of 8 pixels and a text 50 wide need 8 + 52 + 8 = 68, and a shorter
// text later keeps that width. The sizes come from the first state's images.
void CSkinTxtBtn::SetText(const wchar_t *text)
{
    m_text->SetText(text);
    const StateImages &n = m_states[0];
    SIZE size = m_text->Measure();
    size.cx += 2;
    size.cy += 2;
    m_cx = std::max(m_cx, n.left.cx + int(size.cx) + n.right.cx);
    m_cy = std::max({m_cy, n.middle.cy, int(size.cy)});
    // The region depends on the size just computed, so the old one is released and rebuilt.
    if (m_region)
        DeleteObject(m_region);
    m_region = nullptr;
    // The images are reached through the owner; without one the button is left with no region.
    if (!m_owner)
        return;
    // The opaque parts of the caps and the whole middle.
    ISkin *image = m_owner->Image();
    HRGN all = CreateRectRgn(n.left.cx, 0, m_cx - n.right.cx, n.middle.cy);
    if (HRGN left = image->CreateRegion(&n.left, 255)) {
        CombineRgn(all, all, left, RGN_OR);
        DeleteObject(left);
    }
    if (HRGN right = image->CreateRegion(&n.right, 255)) {
        // The cap's region is made at the origin and has to move to the right end: by 60 for a
        // button 68 wide with an 8-pixel cap.
        OffsetRgn(right, m_cx - n.right.cx, 0);
        CombineRgn(all, all, right, RGN_OR);
        // CombineRgn copies the shape, so the cap's region still has to be deleted.
        DeleteObject(right);
    }
    m_region = all;
}

void CSkinTxtBtn::Draw(HDC hdc, bool paintBackground)
{
    if (!IsVisibleIn(hdc) || !m_painter)
        return;
    // Disabled wins over pushed, and pushed over hot; 0 is the normal state.
    const int which = TestBtnState(BTN_DISABLED) ? 3 : TestBtnState(BTN_PUSHED) ? 2 : TestBtnState(BTN_HOT) ? 1 : 0;
    const StateImages &s = m_states[which];
    RECT r = Rect();
    if (paintBackground)
        m_painter->PaintBackground(hdc, &r);
    const RECT left = {m_x, m_y, m_x + s.left.cx, m_y + s.left.cy};
    // The caps keep their own widths and the middle is stretched over what remains between them.
    const RECT middle = {m_x + s.left.cx, m_y, m_x + m_cx - s.right.cx, m_y + s.middle.cy};
    const RECT right = {m_x + m_cx - s.right.cx, m_y, m_x + m_cx, m_y + s.right.cy};
    m_painter->DrawImage(hdc, &left, &s.left, 255);
    m_painter->DrawImage(hdc, &middle, &s.middle, 255);
    m_painter->DrawImage(hdc, &right, &s.right, 255);
    // The text gets the button's full height, which can exceed that of the middle image.
    const RECT text = {m_x + s.left.cx, m_y, m_x + m_cx - s.right.cx, m_y + m_cy};
    m_text->m_x = text.left;
    m_text->m_y = text.top;
    m_text->m_cx = text.right - text.left;
    m_text->m_cy = text.bottom - text.top;
    m_text->DrawTextIn(hdc, text, s.color, s.shadow, s.fontStyle);
}

} // namespace FWSkin

// The shortcut bar's buttons: painted from a skin file when one is loaded, else in the colour
// scheme's StudioBar colours; and the skin file itself.
#include <cstdlib>

#include "uilib/navbar/ShortcutBar.h"
#include "uilib/skin/SkinProfile.h"
#include "uilib/skin/TextConvert.h"

namespace lqa {

namespace {

// StudioBar gradient start word and text word by button state.
const int kGradientStart[4] = {45, 47, 49, 51};
// Indexed by the same state number as kGradientStart, so the two arrays must keep the same order.
// The second and fourth states share text word 56.
const int kTextWord[4] = {54, 56, 55, 56};

// SKINAREA holds a width and height where LQARECT holds right and bottom edges: {10, 0, 42, 40}
// becomes {10, 0, 32, 40}.
SKINAREA Area(const LQARECT &r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Word-wrapped text centred vertically in `box`.
void DrawWrapped(HDC hdc, const wchar_t *text, RECT box, UINT align)
{
    // DT_CALCRECT overwrites the rectangle it is given, so the measuring pass works on a copy and
    // `box` keeps its height for the centring below.
    RECT measure = box;
    DrawTextW(hdc, text, -1, &measure, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT | align);
    const int h = measure.bottom - measure.top;
    // With a box from 0 to 40 and text 18 high, the top moves to 11 and the bottom to 29. Text
    // taller than the box gives a negative shift and sticks out equally above and below.
    box.top += (box.bottom - box.top - h) / 2;
    box.bottom = box.top + h;
    DrawTextW(hdc, text, -1, &box, DT_WORDBREAK | DT_NOPREFIX | align);
}

} // namespace

// Reduces the item's selection, the hover index and the keyboard focus to one state. The result
// indexes the colour word arrays and the skin's states alike.
int CShortcutBar::ButtonState(const DRAWITEMSTRUCT &draw) const
{
    const bool selected = (draw.itemState & ODS_SELECTED) != 0;
    const bool hot = int(draw.itemID) == m_hot;
    // A selected button takes the hot selected look while the list has the focus, even when the
    // mouse is elsewhere.
    if (selected && (hot || GetFocus() == m_list))
        return kButtonHotSelected;
    // Hot is tested first, but a button that is both hot and selected has already returned above.
    return hot ? kButtonHot : selected ? kButtonSelected : kButtonNormal;
}

LRESULT CShortcutBar::OnDrawItem(DRAWITEMSTRUCT *draw)
{
    // An itemID of -1 means no item and turns negative in the cast. FALSE reports the message as
    // not handled.
    if (draw->CtlType != ODT_LISTVIEW || int(draw->itemID) < 0)
        return FALSE;
    // Holds 259 characters and the terminator; longer button texts are cut.
    wchar_t text[260] = {};
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = int(draw->itemID);
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(m_list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    const int state = ButtonState(*draw);
    // Both painters get the same state, text and image index, so the choice of skin or colour
    // scheme is made here alone.
    if (m_skin)
        DrawSkinned(*draw, state, text, item.iImage);
    else
        DrawPlain(*draw, state, text, item.iImage);
    return TRUE;
}

// Composes the button in a memory bitmap and copies it to the list in one blit, so half-drawn
// stages don't show. The stages run from background through middle, right piece, text and left
// piece to the image.
void CShortcutBar::DrawSkinned(const DRAWITEMSTRUCT &draw, int state, const wchar_t *text, int image)
{
    const RECT &r = draw.rcItem;
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC dc = CreateCompatibleDC(draw.hDC);
    // Made from the target DC: a new memory DC holds a monochrome bitmap, and a bitmap compatible
    // with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(draw.hDC, w, h);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    // What lies behind the button shows where the pieces are clear.
    BitBlt(dc, 0, 0, w, h, draw.hDC, r.left, r.top, SRCCOPY);
    const RECT box = {0, 0, w, h};
    // A skin with a background colour of its own covers the copied pixels; kLqaNoColor keeps them.
    if (m_skin->background != kLqaNoColor) {
        HBRUSH brush = CreateSolidBrush(m_skin->background);
        FillRect(dc, &box, brush);
        DeleteObject(brush);
    }
    const ShortcutSkinState &s = m_skin->states[state];
    ISkin *skin = m_skin->image;
    const int lw = s.left.right - s.left.left, rw = s.right.right - s.right.left, mw = s.middle.right - s.middle.left;
    // The left piece sets the drawn height of all three pieces and of the text box.
    const int pieceHeight = s.left.bottom - s.left.top;
    // A middle piece without width is skipped; the loop would not advance with a step of zero.
    if (mw > 0)
        for (int x = lw; x < w - rw; x += mw) {
            // The last tile is cut to end where the right piece begins. With w 200, lw 20, rw 30
            // and mw 64, tiles start at 20, 84 and 148, and the last is 200 - 30 - 148 = 22 wide.
            const int cx = x + mw > w - rw ? w - rw - x : mw;
            const SKINAREA src = {s.middle.left, s.middle.top, cx, s.middle.bottom - s.middle.top};
            const SKINAREA dst = {x, 0, cx, pieceHeight};
            skin->Draw(dc, &dst, &src, 255);
        }
    const SKINAREA rightSrc = Area(s.right), rightDst = {w - rw, 0, rw, pieceHeight};
    skin->Draw(dc, &rightDst, &rightSrc, 255);
    // The low four bits of the attributes pick the font.
    HGDIOBJ oldFont = SelectObject(dc, m_skinFonts.GetFont(s.attributes & 15));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s.text);
    DrawWrapped(dc, text, {lw + 5, 0, w - 5, pieceHeight}, DT_LEFT);
    SelectObject(dc, oldFont);
    const SKINAREA leftSrc = Area(s.left), leftDst = {0, 0, lw, pieceHeight};
    skin->Draw(dc, &leftDst, &leftSrc, 255);
    const int fw = s.frame.right - s.frame.left, fh = s.frame.bottom - s.frame.top;
    // A negative index means the item has no image, and an empty frame rectangle means the skin
    // has none for this state.
    if (image >= 0 && fw > 0 && fh > 0) {
        // The frame rectangle marks image 0; further images follow to its right at the same width.
        // With a frame 32 wide starting at 0, image 2 is read from x = 64.
        const SKINAREA src = {s.frame.left + fw * image, s.frame.top, fw, fh};
        // Centres the image on the left piece: a frame 32 wide on a piece 48 wide starts at x = 8.
        const SKINAREA dst = {(lw - fw) / 2, (pieceHeight - fh) / 2, fw, fh};
        skin->Draw(dc, &dst, &src, 255);
    }
    BitBlt(draw.hDC, r.left, r.top, w, h, dc, 0, 0, SRCCOPY);
    // A bitmap can't be deleted while it is selected in a DC, so the old one goes back first.
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

void CShortcutBar::DrawPlain(const DRAWITEMSTRUCT &draw, int state, const wchar_t *text, int image)
{
    HDC hdc = draw.hDC;
    RECT r = draw.rcItem;
    // A gradient's end word directly follows its start word in the colour table.
    const LQACOLOR pair[2] = {g_Colors.rgb[kGradientStart[state]], g_Colors.rgb[kGradientStart[state] + 1]};
    DrawColorPairGradient(hdc, pair, &r, FALSE);
    HGDIOBJ oldFont = SelectObject(hdc, m_boldFont);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, g_Colors.rgb[kTextWord[state]]);
    if (m_largeIcons) {
        // The icon is taken as 32 pixels wide: on a button from 0 to 90 it starts at 29.
        if (image >= 0 && m_images)
            ImageList_Draw(m_images, image, hdc, (r.left + r.right - 32) / 2, r.top + 3, ILD_TRANSPARENT);
        RECT box = {r.left, r.top + 34, r.right, r.bottom};
        DrawTextW(hdc, text, -1, &box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    } else {
        // The icon covers left + 4 to left + 36, which leaves 6 pixels before the text at left +
        // 42.
        if (image >= 0 && m_images)
            ImageList_Draw(m_images, image, hdc, r.left + 4, (r.top + r.bottom - 32) / 2, ILD_TRANSPARENT);
        DrawWrapped(hdc, text, {r.left + 42, r.top, r.right - 6, r.bottom}, DT_LEFT);
    }
    SelectObject(hdc, oldFont);
    // The side lines fall one pixel outside the item. From the second item on, the top line lies
    // one pixel above it, on the bottom line of an adjoining button, so the two share a single
    // line.
    RECT frame = {r.left - 1, r.top - (draw.itemID > 0 ? 1 : 0), r.right + 1, r.bottom};
    HBRUSH line = CreateSolidBrush(g_Colors.rgb[53]);
    FrameRect(hdc, &frame, line);
    DeleteObject(line);
}

bool CShortcutBar::LoadSkinW(const wchar_t *path)
{
    if (!path)
        return LoadSkin(nullptr);
    char narrow[260] = {};
    return LoadSkin(WideToNarrow(narrow, path, 260, CP_ACP));
}

// Reads the skin into a local object and hands it to m_skin once the image has loaded, so a failed
// load leaves the bar in its plain look. Returns true without looking at the file when a skin is
// already in force.
bool CShortcutBar::LoadSkin(const char *path)
{
    if (!path)
        return false;
    if (m_skin)
        return true;  // the first skin stays in force
    CSkinProfile profile;
    if (!profile.Open(path, false))
        return false;
    auto skin = std::make_unique<ShortcutSkin>();
    profile.SelectSection("General");
    char *image = profile.GetPath(nullptr, "Image");
    skin->image = static_cast<ISkin *>(lqaCreateInstance(IID_ISkin));
    const bool loaded = skin->image && image && skin->image->Load(image);
    // The path string belongs to this method and is freed whether or not the image loaded; free
    // accepts null.
    std::free(image);
    if (!loaded)
        return false;
    profile.SelectSection("General");
    skin->background = profile.GetColor("Background Color", kLqaNoColor);
    skin->gap = profile.GetInt("Button Gap", 0);
    // Both name lists follow the button state order, because DrawSkinned picks from states by
    // state number.
    static const char *const kSections[4] = {"Item", "Hot Item", "Selected Item", "Hot Selected Item"};
    static const char *const kFrames[4] = {"Normal", "Hot", "Selected", "Hot Selected"};
    for (int i = 0; i < 4; ++i) {
        ShortcutSkinState &s = skin->states[i];
        profile.SelectSection(kSections[i]);
        profile.GetRect("Left", &s.left);
        profile.GetRect("Middle", &s.middle);
        profile.GetRect("Right", &s.right);
        s.text = profile.GetColor("Text Color", 0);
        s.attributes = profile.GetFontStyle("Text attributes");
    }
    // The image frames of all four states sit together in one section, one key per state.
    profile.SelectSection("Item Images");
    for (int i = 0; i < 4; ++i)
        profile.GetRect(kFrames[i], &skin->states[i].frame);
    m_skin = std::move(skin);
    // A skin can be loaded before the list exists; then there is nothing to refresh yet.
    if (m_list) {
        // A new button height is measured again when the list's font is set.
        SendMessageW(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont), TRUE);
        RECT client = {};
        GetClientRect(m_hwnd, &client);
        // Called directly to lay the bar out again, since the window's own size has not changed.
        // The client rectangle starts at (0, 0), so right and bottom are its width and height.
        OnSize(client.right, client.bottom);
    }
    return true;
}

} // namespace lqa

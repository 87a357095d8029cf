// Painting of the explorer bar in its four styles: system colours, the colour scheme, a skin
// image and a skin colour scheme. Everything is drawn in content coordinates into an
// off-screen buffer shifted by the scroll position.
#include <algorithm>

#include "uilib/navbar/ExplorerBar.h"
#include "uilib/skin/AlphaPaintBuffer.h"

namespace lqa {

namespace {

// The brush belongs to this call alone. FillRect takes it as an argument and never selects it into
// the DC, so it can be deleted straight away. The right and bottom edges of r are left unpainted,
// as is usual for a GDI rectangle.
void FillSolid(HDC hdc, const RECT &r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
}

// LineTo leaves out the end point, so a line from x 0 to x 10 paints pixels 0 to 9. Callers rely
// on this when they pass a rectangle's exclusive right edge as x2.
void DrawLine(HDC hdc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x1, y1, nullptr);
    LineTo(hdc, x2, y2);
    // The old pen goes back first, because a pen must not be deleted while it is selected into a
    // DC.
    SelectObject(hdc, old);
    DeleteObject(pen);
}

// The rectangle is taken by value because DrawTextW wants a writable one. The font is only
// borrowed: it is deselected at the end but never deleted here. DT_NOPREFIX keeps an ampersand in
// a caption visible instead of turning it into an underline.
void DrawText(HDC hdc, const std::wstring &text, RECT r, HFONT font, COLORREF colour, UINT extra = 0)
{
    HGDIOBJ old = SelectObject(hdc, font);
    SetTextColor(hdc, colour);
    SetBkMode(hdc, TRANSPARENT);
    DrawTextW(hdc, text.c_str(), int(text.size()), &r,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | extra);
    SelectObject(hdc, old);
}

// Turns edges into origin and size, the form the skin's Draw calls take: 10, 20, 42, 36 becomes
// 10, 20, 32, 16.
SKINAREA Area(const LQARECT &r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// A chevron of the system style's header button, pointing up or down, centred on (cx, cy).
void DrawChevron(HDC hdc, int cx, int cy, bool up, COLORREF colour)
{
    // The sign d mirrors the shape vertically. Pointing down at (20, 10), the strokes run from
    // (17, 8) to (20, 11) and from there towards (24, 7). As LineTo skips its end point, the last
    // pixel is (23, 8), level with the first, so both arms look equally long.
    const int d = up ? -1 : 1;
    for (int line = 0; line < 2; ++line) {
        DrawLine(hdc, cx - 3, cy - 2 * d, cx, cy + d, colour);
        DrawLine(hdc, cx, cy + d, cx + 4, cy - 3 * d, colour);
        cy += 4;
    }
}

// StudioBar gradient and text words of an item state (normal, hot, selected, hot selected).
const int kStudioStart[4] = {45, 47, 49, 51};
// Both tables have four entries, so state 4 (disabled) must not index them; PaintItem uses entry 0
// for it. A kStudioStart entry is the first word of a gradient pair whose second word follows
// directly.
const int kStudioText[4] = {54, 56, 55, 56};

} // namespace

// Null means the group has no scheme or its index lies outside the loaded list, and the painters
// then use colours from g_Colors. The pointer goes into the m_schemeGroups vector, so it must not
// be kept across LoadSkin, which refills that vector.
const ExplorerSchemeGroup *CExplorerBar::SchemeOf(const ExplorerGroup &group) const
{
    return group.scheme >= 0 && size_t(group.scheme) < m_schemeGroups.size() ? &m_schemeGroups[group.scheme] : nullptr;
}

// Yields 0 collapsed, 1 collapsed and hot, 2 expanded, 3 expanded and hot. ReadSchemeGroup fills
// its header array in this same order, so the two must change together.
int CExplorerBar::HeaderState(const ExplorerGroup &group) const
{
    return (group.collapsed ? 0 : 2) + (&group == m_hotGroup ? 1 : 0);
}

// Disabled wins over everything else and gives 4. Otherwise the result is 0 normal, 1 hot, 2
// selected or 3 both. A static item never counts as hot even when its flag is set, but it can show
// as selected.
int CExplorerBar::ItemState(const ExplorerItem &item) const
{
    if (item.flags & kItemDisabled)
        return 4;
    const bool hot = (item.flags & kItemHot) != 0 && !item.isStatic;
    return (item.flags & kItemSelected) ? (hot ? 3 : 2) : (hot ? 1 : 0);
}

// Paints from back to front: the background, then for each group its body, its items and its
// header, and last the pictogram of the selected item. WM_PAINT and WM_PRINTCLIENT both end up
// here. The layout is only read, so it must be up to date before a paint.
void CExplorerBar::Paint(HDC hdc)
{
    RECT client = {};
    GetClientRect(m_hwnd, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    const int pos = ScrollPos();
    CAlphaPaintBuffer buffer;
    HDC dc = buffer.Begin(hdc, client, pos, nullptr, FALSE, 255);
    if (!dc)
        return;
    // The lower edge adds the scroll position so that the fill reaches the last visible row. A
    // client 300 high scrolled by 120 needs content rows up to 420.
    const RECT content = {0, 0, client.right, client.bottom + pos};
    PaintBackground(dc, content);
    for (const auto &g : m_groups) {
        // The body starts under the header and ends at the group's full height. With top 10, a
        // header of 24 and height 110 it spans 34 to 120. If the height equals the header's, the
        // body is empty and the clip below hides the items.
        const RECT body = {g->rect.left, g->rect.bottom, g->rect.right, g->rect.top + g->height};
        if (m_style == EBS_STYLE_SYSTEM && g->header && body.bottom > body.top)
            FillSolid(dc, body, BlendWithWhite(GetSysColor(COLOR_HIGHLIGHT), 85));
        // The clip must be undone after each group. IntersectClipRect can only shrink the region,
        // so without the restore this group's header and all later groups would be cut away.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, body.left, body.top, body.right, body.bottom);
        for (size_t i = 0; i < g->items.size(); ++i)
            if (g->items[i]->height > 0)
                PaintItem(dc, *g, i);
        RestoreDC(dc, saved);
        // The header follows the items because in the scheme style it also draws a frame around
        // the whole group, which item gradients reaching the edge would otherwise cover.
        if (g->header)
            PaintHeader(dc, *g);
    }
    PaintSelectedPictogram(dc, client);
    buffer.End();
}

// Fills the whole content area first, then lays the optional background image over it. The image
// appears only in the skin style, when the low two flag bits say it came from a file and the
// hidden flag is clear.
void CExplorerBar::PaintBackground(HDC hdc, const RECT &content)
{
    switch (m_style) {
    case EBS_STYLE_SYSTEM:
        FillSolid(hdc, content, BlendWithWhite(GetSysColor(COLOR_HIGHLIGHT), 40));
        break;
    case EBS_STYLE_SCHEME:
        FillSolid(hdc, content, g_Colors.rgb[LQA_CLR_COMMANDBAR_PLAIN]);
        break;
    default:
        DrawColorPairGradient(hdc, m_background, &content, !m_backgroundVertical);
        break;
    }
    if (m_style != EBS_STYLE_SKIN || !m_bkImage || (m_bkFlags & 3) != EBBKF_FILE || (m_bkFlags & EBBKF_HIDDEN))
        return;
    RECT client = {};
    GetClientRect(m_hwnd, &client);
    SIZE size = {};
    m_bkImage->GetSize(&size);
    const int pos = ScrollPos();
    // The percentages share out the space left over: a client 300 wide, an image 100 wide and 50
    // percent give x = 100. An image larger than the client gets a zero or negative offset and is
    // cropped. Adding the scroll position keeps the image still in the window while the content
    // scrolls.
    m_bkImage->DrawAt(hdc, (client.right - size.cx) * m_bkX / 100, pos + (client.bottom - size.cy) * m_bkY / 100);
}

// The end pieces keep their own width and take the height of the target, while the middle piece is
// repeated between them. A target 100 wide with ends of 10 and a middle of 30 gets tiles at 10, 40
// and 70, the last one only 20 wide.
void CExplorerBar::DrawSkinPieces(HDC hdc, const ExplorerSkinPart &part, const RECT &rect)
{
    if (!m_skin)
        return;
    const int h = rect.bottom - rect.top;
    const int lw = part.left.right - part.left.left, rw = part.right.right - part.right.left;
    const int mw = part.middle.right - part.middle.left;
    const SKINAREA left = Area(part.left), right = Area(part.right);
    const SKINAREA leftDst = {rect.left, rect.top, lw, h}, rightDst = {rect.right - rw, rect.top, rw, h};
    // Besides skipping an empty middle piece, this test keeps the loop finite, since x advances by
    // mw.
    if (mw > 0)
        for (int x = rect.left + lw; x < rect.right - rw; x += mw) {
            // Source and target are narrowed together, so the last tile is cut off rather than
            // squeezed.
            const int w = std::min(mw, int(rect.right - rw - x));
            const SKINAREA src = {part.middle.left, part.middle.top, w, part.middle.bottom - part.middle.top};
            const SKINAREA dst = {x, rect.top, w, h};
            m_skin->Draw(hdc, &dst, &src, 255);
        }
    if (lw > 0)
        m_skin->Draw(hdc, &leftDst, &left, 255);
    if (rw > 0)
        m_skin->Draw(hdc, &rightDst, &right, 255);
}

// Draws the header strip and its caption in the current style. Hot is decided by comparing the
// group's address with m_hotGroup. The scheme style also frames the whole group here, body
// included.
void CExplorerBar::PaintHeader(HDC hdc, const ExplorerGroup &group)
{
    const RECT r = group.rect;
    const int h = r.bottom - r.top;
    const bool hot = &group == m_hotGroup;
    switch (m_style) {
    case EBS_STYLE_SYSTEM: {
        const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
        // Rounded top corners: a round rectangle cut at the header's bottom.
        HRGN round = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 10, 10, 10);
        HRGN box = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(round, round, box, RGN_AND);
        HBRUSH brush = CreateSolidBrush(highlight);
        FillRgn(hdc, round, brush);
        DeleteObject(brush);
        DeleteObject(box);
        DeleteObject(round);
        const COLORREF text = hot ? BlendWithWhite(highlight, 50) : GetSysColor(COLOR_HIGHLIGHTTEXT);
        DrawText(hdc, group.text, {r.left + 15, r.top, r.right - h, r.bottom}, HeaderFont(0), text);
        // The round button leaves 3 pixels above and below: a 24 pixel header gives a diameter of
        // 18, from right - 22 to right - 4. The caption above ends at right - 24, so it never runs
        // under the button.
        const int d = h - 6;
        const RECT button = {r.right - d - 4, r.top + 3, r.right - 4, r.top + 3 + d};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        HPEN pen = CreatePen(PS_SOLID, 1, BlendWithWhite(highlight, 50));
        HGDIOBJ oldBrush = SelectObject(hdc, white), oldPen = SelectObject(hdc, pen);
        Ellipse(hdc, button.left, button.top, button.right, button.bottom);
        SelectObject(hdc, oldBrush);
        SelectObject(hdc, oldPen);
        DeleteObject(white);
        DeleteObject(pen);
        // The chevron is two arrows 4 pixels apart, so it starts 3 pixels above the button's
        // centre to look centred as a pair. It points up while the group is expanded.
        DrawChevron(hdc, (button.left + button.right) / 2, (button.top + button.bottom) / 2 - 3, !group.collapsed,
                    highlight);
        break;
    }
    case EBS_STYLE_SCHEME: {
        const RECT frame = {r.left, r.top, r.right, r.top + group.height};
        HBRUSH border = CreateSolidBrush(g_Colors.rgb[LQA_CLR_WINDOW_BORDER]);
        FrameRect(hdc, &frame, border);
        DeleteObject(border);
        const LQACOLOR caption[2] = {g_Colors.rgb[LQA_CLR_WINDOW_CAPTION_START], g_Colors.rgb[LQA_CLR_WINDOW_CAPTION_END]};
        DrawColorPairGradient(hdc, caption, &r, TRUE);
        const COLORREF text =
            hot ? BlendWithWhite(g_Colors.rgb[LQA_CLR_WINDOW_BORDER], 70) : g_Colors.rgb[LQA_CLR_WINDOW_CAPTIONTEXT];
        DrawText(hdc, group.text, {r.left + 8, r.top, r.right - 8, r.bottom}, HeaderFont(0), text);
        break;
    }
    case EBS_STYLE_SKIN: {
        // Translates the order of HeaderState into the indices under which LoadSkin stored the
        // header pieces. The two orders differ, so the state must not index m_headerParts
        // directly.
        static const int kPartOfState[4] = {kHeaderCollapsed, kHeaderHotCollapsed, kHeaderExpanded, kHeaderHotExpanded};
        const ExplorerSkinPart &part = m_headerParts[kPartOfState[HeaderState(group)]];
        DrawSkinPieces(hdc, part, r);
        // A negative margin means that the skin gave none. The text then starts 4 pixels after the
        // left end piece and stops at the right one. A margin of 0 is a real value and is used as
        // it stands.
        const int left = part.textLeft >= 0 ? part.textLeft : part.left.right - part.left.left + 4;
        const int right = part.textRight >= 0 ? part.textRight : part.right.right - part.right.left;
        DrawText(hdc, group.text, {r.left + left, r.top, r.right - right, r.bottom}, HeaderFont(part.attributes),
                 part.text);
        break;
    }
    default: {
        const ExplorerSchemeGroup *scheme = SchemeOf(group);
        ExplorerSchemeState fallback;
        fallback.border = g_Colors.rgb[53];
        fallback.background[0] = g_Colors.rgb[45];
        fallback.background[1] = g_Colors.rgb[46];
        fallback.text = g_Colors.rgb[54];
        const ExplorerSchemeState &s = scheme ? scheme->header[HeaderState(group)] : fallback;
        DrawRoundRectGradient(hdc, &r, 5, s.border, s.background);
        RECT textRect = {r.left + 10, r.top, r.right - 10, r.bottom};
        // The icon is centred in a column 30 pixels wide at the right: for a right edge of 200 and
        // an icon 16 wide, x is 170 + 7 = 177. The caption is then shortened to end where that
        // column begins.
        if (m_skin && s.icon.right > s.icon.left) {
            const SKINAREA src = Area(s.icon);
            const SKINAREA dst = {int(r.right) - 30 + (30 - src.cx) / 2, int(r.top) + (h - src.cy) / 2, src.cx, src.cy};
            m_skin->Draw(hdc, &dst, &src, 255);
            textRect.right = r.right - 30;
        }
        DrawText(hdc, group.text, textRect, HeaderFont(s.attributes), s.text);
        break;
    }
    }
}

// Draws one item inside the clip set by Paint. The position is needed only by the skin style,
// which has separate pieces for the last item of a group.
void CExplorerBar::PaintItem(HDC hdc, const ExplorerGroup &group, size_t position)
{
    const ExplorerItem &item = *group.items[position];
    const RECT r = item.area;
    const int h = r.bottom - r.top;
    const int state = ItemState(item);
    const bool disabled = state == 4, hot = state == 1 || state == 3;
    // Without an image list the size stays 16 by 16, so the system and scheme styles still reserve
    // room for an icon and the text keeps its indent.
    int imageWidth = 16, imageHeight = 16;
    if (m_images)
        ImageList_GetIconSize(m_images, &imageWidth, &imageHeight);
    switch (m_style) {
    case EBS_STYLE_SYSTEM: {
        const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
        const int x = r.left + 10;
        if (m_images && item.image >= 0)
            ImageList_Draw(m_images, item.image, hdc, x, r.top + (h - imageHeight) / 2,
                           ILD_TRANSPARENT | (hot ? ILD_SELECTED : 0));
        const COLORREF text = disabled ? GetSysColor(COLOR_GRAYTEXT) : hot ? highlight : BlendWithWhite(highlight, 15);
        DrawText(hdc, item.text, {x + imageWidth + 4, r.top, r.right, r.bottom},
                 m_itemFonts.GetFont(hot ? unsigned(kLqaFontUnderline) : 0u), text);
        break;
    }
    case EBS_STYLE_SCHEME: {
        const int look = disabled ? 0 : state;
        const LQACOLOR pair[2] = {g_Colors.rgb[kStudioStart[look]], g_Colors.rgb[kStudioStart[look] + 1]};
        DrawColorPairGradient(hdc, pair, &r, FALSE);
        if (m_images && item.image >= 0)
            ImageList_Draw(m_images, item.image, hdc, r.left + 10, r.top + (h - imageHeight) / 2, ILD_TRANSPARENT);
        const COLORREF text = disabled ? GetSysColor(COLOR_GRAYTEXT) : g_Colors.rgb[kStudioText[look]];
        DrawText(hdc, item.text, {r.left + 10 + imageWidth + 15, r.top, r.right - 4, r.bottom}, ItemFont(0), text);
        // The separator goes on the item's last pixel row, and only after the gradient, which
        // would paint over it.
        DrawLine(hdc, r.left, r.bottom - 1, r.right, r.bottom - 1, g_Colors.rgb[53]);
        break;
    }
    case EBS_STYLE_SKIN: {
        // The missing header is tested first, so every item of a headerless group is a root item,
        // its last one included.
        const int kind = !group.header ? kItemKindRoot : position + 1 == group.items.size() ? kItemKindLast
                                                                                            : kItemKindPlain;
        static const int kPartOfState[5] = {kItemNormal, kItemHotState, kItemSel, kItemHotSel, kItemNormal};
        const int look = kPartOfState[state];
        const ExplorerSkinPart &part = m_itemParts[kind][look];
        DrawSkinPieces(hdc, part, r);
        const LQARECT &strip = m_itemImages[look];
        const int pw = strip.bottom - strip.top;
        int textLeft = r.left + 5;
        if (m_skin && pw > 0 && item.pictogram >= 0) {
            const SKINAREA src = {strip.left + pw * item.pictogram, strip.top, pw, pw};
            const SKINAREA dst = {int(r.left) + 5, int(r.top) + (h - pw) / 2, pw, pw};
            m_skin->Draw(hdc, &dst, &src, BYTE(item.alpha));
        }
        // The strip's cell width is added whether or not a pictogram was drawn, so the texts of
        // all items in one state line up.
        textLeft += pw + 5;
        DrawText(hdc, item.text, {textLeft, r.top, r.right - 4, r.bottom}, ItemFont(part.attributes),
                 disabled ? GetSysColor(COLOR_GRAYTEXT) : part.text);
        break;
    }
    default: {
        const ExplorerSchemeGroup *scheme = SchemeOf(group);
        ExplorerSchemeState fallback;
        fallback.border = g_Colors.rgb[53];
        fallback.background[0] = g_Colors.rgb[kStudioStart[disabled ? 0 : state]];
        fallback.background[1] = g_Colors.rgb[kStudioStart[disabled ? 0 : state] + 1];
        fallback.text = disabled ? GetSysColor(COLOR_GRAYTEXT) : g_Colors.rgb[kStudioText[disabled ? 0 : state]];
        // A scheme stores five item states, so state 4 can index it directly. The fallback has to
        // map it to 0 because its tables stop at four.
        const ExplorerSchemeState &s = scheme ? scheme->item[state] : fallback;
        // The box is inset by one pixel at top and bottom, which leaves a gap of two pixels
        // between items that touch.
        const RECT box = {r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
        DrawRoundRectGradient(hdc, &box, 4, s.border, s.background);
        DrawText(hdc, item.text, {r.left + 20, r.top, r.right - 4, r.bottom}, ItemFont(s.attributes), s.text);
        break;
    }
    }
}

// Centres the selected item's pictogram at the bottom of the window, but at least 10 pixels below
// the content. With size 64 and a client 300 high, content of 200 gives y = max(210, 236) = 236,
// and content of 400 gives 410. The strip holds square cells, so its height is also the cell
// width.
void CExplorerBar::PaintSelectedPictogram(HDC hdc, const RECT &client)
{
    const LQARECT &strip = m_itemImages[kImagesPictograms];
    const int size = strip.bottom - strip.top;
    if (m_style != EBS_STYLE_SKIN || !m_skin || !m_selected || m_selected->pictogram < 0 || size <= 0)
        return;
    const SKINAREA src = {strip.left + size * m_selected->pictogram, strip.top, size, size};
    const SKINAREA dst = {int(client.right - size) / 2, std::max(m_contentHeight + 10, int(client.bottom) - size), size,
                          size};
    m_skin->Draw(hdc, &dst, &src, BYTE(m_selected->alpha));
}

} // namespace lqa

// The explorer bar's metrics by style, the layout of groups and items in content coordinates,
// the vertical scroll bar and the width the bar asks for.
#include <algorithm>

#include "uilib/navbar/ExplorerBar.h"

namespace lqa {

namespace {

const int kMargin = 10;       // left, right and between groups
const int kLineStep = 3;      // pixels per scroll line
const int kPageStep = 44;     // pixels per scroll page

// A rectangle that no skin has filled is all zeros and measures 0, here and in PartWidth, so a
// missing piece simply adds no size.
int PartHeight(const LQARECT &r)
{
    return r.bottom - r.top;
}

int PartWidth(const LQARECT &r)
{
    return r.right - r.left;
}

int FontHeight(HDC hdc, HFONT font)
{
    // The previous font has to go back into the DC before returning: callers share or release this
    // DC, and GDI cannot delete a font that is still selected.
    HGDIOBJ old = SelectObject(hdc, font);
    TEXTMETRICW tm = {};
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, old);
    return tm.tmHeight;
}

int TextWidth(HDC hdc, HFONT font, const std::wstring &text)
{
    HGDIOBJ old = SelectObject(hdc, font);
    SIZE size = {};
    // Both the size and the metrics in FontHeight start zeroed, so a failed GDI call yields 0
    // rather than a random width.
    GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &size);
    SelectObject(hdc, old);
    return size.cx;
}

} // namespace

// The built-in styles ignore the attributes: bold for the system style, plain for the scheme
// style. The skin styles keep the low four bits, which are the kLqaFont flags (1 + 2 + 4 + 8 =
// 15).
HFONT CExplorerBar::HeaderFont(uint32_t attributes)
{
    if (m_style == EBS_STYLE_SYSTEM)
        return m_headerFonts.GetFont(kLqaFontBold);
    if (m_style == EBS_STYLE_SCHEME)
        return m_headerFonts.GetFont(0);
    return m_headerFonts.GetFont(attributes & 15);
}

HFONT CExplorerBar::ItemFont(uint32_t attributes)
{
    // The comparison relies on the order of the style numbers: both skin styles come after the two
    // built-in ones.
    return m_itemFonts.GetFont(m_style >= EBS_STYLE_SKIN ? attributes & 15 : 0);
}

int CExplorerBar::HeaderHeight(const ExplorerGroup &group)
{
    // A hidden header takes no room, so Relayout puts the first item at the very top of the group.
    if (!group.header)
        return 0;
    switch (m_style) {
    case EBS_STYLE_SKIN:
        // The collapsed piece is measured whatever state the group is in, so a toggle or the mouse
        // passing over does not change the header's height.
        return PartHeight(m_headerParts[kHeaderCollapsed].left);
    case EBS_STYLE_SKINSCHEME: {
        HDC hdc = GetDC(m_hwnd);
        const int h = FontHeight(hdc, HeaderFont(0)) + 16;
        ReleaseDC(m_hwnd, hdc);
        return h;
    }
    default:
        return GetSystemMetrics(SM_CYCAPTION) + 1;
    }
}

int CExplorerBar::ItemHeight(const ExplorerGroup &group, size_t position)
{
    switch (m_style) {
    case EBS_STYLE_SYSTEM:
        // An eighth is added in integer arithmetic: a menu height of 20 gives 180 / 8 = 22.
        return GetSystemMetrics(SM_CYMENU) * 9 / 8;
    case EBS_STYLE_SCHEME:
        return 44;
    case EBS_STYLE_SKIN: {
        // The last item has its own skin piece, which may differ in height, so adding or removing
        // an item can also change the height of its neighbour. A single item counts as last.
        const bool last = position + 1 == group.items.size();
        return PartHeight(m_itemParts[last ? kItemKindLast : kItemKindPlain][kItemNormal].left);
    }
    default: {
        HDC hdc = GetDC(m_hwnd);
        const int h = FontHeight(hdc, ItemFont(0)) + 8;
        ReleaseDC(m_hwnd, hdc);
        return h;
    }
    }
}

// Returns the width that the text and the fixed parts of the style need, without the bar's outer
// margins, which IdealWidth adds.
int CExplorerBar::HeaderWidth(HDC hdc, const ExplorerGroup &group)
{
    switch (m_style) {
    case EBS_STYLE_SYSTEM:
        return TextWidth(hdc, HeaderFont(0), group.text) + HeaderHeight(group) + 17;
    case EBS_STYLE_SCHEME:
        return TextWidth(hdc, HeaderFont(0), group.text) + 16;
    case EBS_STYLE_SKIN: {
        const ExplorerSkinPart &part = m_headerParts[kHeaderCollapsed];
        // A text offset of -1 means the skin gave none; the text then starts 4 pixels after the
        // left piece and ends at the right piece. An offset of 0 is a real value and is kept.
        const int left = part.textLeft >= 0 ? part.textLeft : PartWidth(part.left) + 4;
        const int right = part.textRight >= 0 ? part.textRight : PartWidth(part.right);
        return TextWidth(hdc, HeaderFont(part.attributes), group.text) + left + right;
    }
    default: {
        const ExplorerSchemeGroup *scheme = SchemeOf(group);
        const ExplorerSchemeState *state = scheme ? &scheme->header[0] : nullptr;
        // Room for an icon is reserved only when the scheme gives it a width and a skin is loaded;
        // otherwise 20 pixels are enough.
        const bool icon = state && PartWidth(state->icon) > 0 && m_skin;
        return TextWidth(hdc, HeaderFont(state ? state->attributes : 0), group.text) + (icon ? 50 : 20);
    }
    }
}

int CExplorerBar::ItemWidth(HDC hdc, const ExplorerItem &item)
{
    switch (m_style) {
    case EBS_STYLE_SYSTEM:
        return TextWidth(hdc, ItemFont(0), item.text) + 41;
    case EBS_STYLE_SCHEME:
        return TextWidth(hdc, ItemFont(0), item.text) + 62;
    case EBS_STYLE_SKIN:
        return TextWidth(hdc, ItemFont(m_itemParts[kItemKindPlain][kItemNormal].attributes), item.text) +
               PartHeight(m_itemImages[kImagesNormal]) + 15;
    default:
        return TextWidth(hdc, ItemFont(0), item.text) + 22;
    }
}

// Walks the groups from top to bottom and stores rectangles in content coordinates, which do not
// include the scroll position. With a header of 20 and two items of 18, the first group has its
// header at 10 to 30, items at 30 to 48 and 48 to 66, a height of 56, and the next group starts at
// 76. It has to run after any change to texts, order, style or images, because the rectangles are
// not computed anywhere else here.
void CExplorerBar::Relayout()
{
    RECT client = {};
    GetClientRect(m_hwnd, &client);
    HDC hdc = GetDC(m_hwnd);
    // Without an image list, or when its size cannot be read, pictures count as 16 pixels wide.
    const int imageWidth = [this] {
        int cx = 0, cy = 0;
        return m_images && ImageList_GetIconSize(m_images, &cx, &cy) ? cx : 16;
    }();
    int y = kMargin, end = 0;
    for (const auto &g : m_groups) {
        const int header = HeaderHeight(*g);
        g->rect = {kMargin, y, client.right - kMargin, y + header};
        // During an animation the offset moves the items of that one group, and through itemTop
        // everything below it as well.
        int itemTop = y + header + (g.get() == m_animGroup ? m_animOffset : 0);
        // A group without a header is open even if its collapsed flag is set. IdealWidth applies
        // the same rule.
        const bool open = !g->collapsed || !g->header;
        for (size_t i = 0; i < g->items.size(); ++i) {
            ExplorerItem &item = *g->items[i];
            if (!open) {
                // Items of a closed group get empty rectangles, so positions from an earlier
                // layout cannot linger.
                item.area = item.hit = {};
                item.height = 0;
                continue;
            }
            item.height = ItemHeight(*g, i);
            item.area = {kMargin, itemTop, client.right - kMargin, itemTop + item.height};
            item.hit = item.area;
            if (m_style == EBS_STYLE_SYSTEM) {
                // Only the picture and the text answer the mouse.
                const int textLeft = kMargin + 10 + imageWidth + 4;
                item.hit.left = kMargin + 10;
                // With 16-pixel pictures the text starts at 10 + 10 + 16 + 4 = 40. A long text is
                // cut at the row's right edge so that the hit area stays inside the row.
                item.hit.right = std::min(LONG(textLeft + TextWidth(hdc, ItemFont(0), item.text)), item.area.right);
            }
            itemTop += item.height;
        }
        g->height = itemTop - y;
        g->dirty = false;
        // The end is the bottom of the last group without the margin below it; UpdateScrollBar
        // adds that margin. It stays 0 when there are no groups.
        end = itemTop;
        y = itemTop + kMargin;
    }
    ReleaseDC(m_hwnd, hdc);
    m_contentHeight = end;
    UpdateScrollBar();
}

void CExplorerBar::UpdateScrollBar()
{
    RECT client = {};
    GetClientRect(m_hwnd, &client);
    const bool needed = client.bottom < m_contentHeight + kMargin;
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    // The maximum is inclusive, hence the -1. With a content height of 300 and a client height of
    // 200 the range is 0 to 309 and the page 200, so the last position is 110, which shows exactly
    // up to 310, the content plus its margin.
    si.nMax = m_contentHeight + kMargin - 1;
    si.nPage = UINT(std::max(0L, client.bottom));
    SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
    const bool shown = (GetWindowLongW(m_hwnd, GWL_STYLE) & WS_VSCROLL) != 0;
    // The bar is switched only on a real change, since showing or hiding it alters the client
    // area.
    if (shown != needed)
        ShowScrollBar(m_hwnd, SB_VERT, needed);
}

int CExplorerBar::ScrollPos() const
{
    // Without a visible scroll bar the content sits at the top, whatever position the window may
    // still hold.
    return (GetWindowLongW(m_hwnd, GWL_STYLE) & WS_VSCROLL) ? GetScrollPos(m_hwnd, SB_VERT) : 0;
}

void CExplorerBar::OnVScroll(int code)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(m_hwnd, SB_VERT, &si);
    int pos = si.nPos;
    switch (code) {
    case SB_LINEUP: pos -= kLineStep; break;
    case SB_LINEDOWN: pos += kLineStep; break;
    case SB_PAGEUP: pos -= kPageStep; break;
    case SB_PAGEDOWN: pos += kPageStep; break;
    case SB_THUMBPOSITION:
    // The track position from GetScrollInfo is a full 32-bit value, whereas the one packed into a
    // scroll message has only 16 bits.
    case SB_THUMBTRACK: pos = si.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = si.nMax - 1; break;
    // Other codes, such as the end of scrolling, leave the position alone.
    default: return;
    }
    const int old = si.nPos;
    si.fMask = SIF_POS;
    si.nPos = pos;
    // The position may lie outside the range here, because SetScrollInfo clamps it: a line up from
    // 2 asks for -1 and gets 0. That is why the result is read back below and compared with the
    // old position, and a repaint follows only if it really moved.
    SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
    si.nPos = old;
    if (GetScrollPos(m_hwnd, SB_VERT) != si.nPos)
        Invalidate();
}

// Takes the widest header or item and adds the side space. Headers of collapsed groups count in
// either mode; onlyExpanded leaves out just their items. A bar without groups answers 22, plus the
// scroll bar if shown.
LRESULT CExplorerBar::IdealWidth(bool onlyExpanded)
{
    HDC hdc = GetDC(m_hwnd);
    int widest = 0;
    for (const auto &g : m_groups) {
        if (g->header)
            widest = std::max(widest, HeaderWidth(hdc, *g));
        if (onlyExpanded && g->collapsed && g->header)
            continue;
        for (const auto &item : g->items)
            widest = std::max(widest, ItemWidth(hdc, *item));
    }
    ReleaseDC(m_hwnd, hdc);
    int width = widest + 22;
    // This looks at the scroll bar as it is now, so the answer depends on the last layout.
    if (GetWindowLongW(m_hwnd, GWL_STYLE) & WS_VSCROLL)
        width += GetSystemMetrics(SM_CXVSCROLL);
    return width;
}

} // namespace lqa

/*
 * Lays out parsed HTML as positioned text fragments, paints them with GDI and maps points back to
 * links. Layout brings the font cache in line with the device context, then LayoutRange feeds the
 * items to a line builder that wraps them; tables go to LayoutTable, which calls LayoutRange again
 * for each cell. Draw repeats the layout for its rectangle, moves the fragments to that origin and
 * paints them. Fragments refer to the document by item index, so they are valid only for the text
 * they were made from. HitTestLink sees the fragments as the last Layout or Draw left them.
 */
#include "platform/widgets/HtmlDrawer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/atl/PathText.h"

namespace {

// Added on all four sides of a cell, so a cell takes 4 more than its content in width and in
// height.
constexpr int kCellPadding = 2;
// Stands for "no width limit". A quarter of INT_MAX leaves room to add a word's width to the
// current x without overflow.
constexpr int kUnbounded = INT_MAX / 4;

// Lines break at plain spaces only; a tab or any other byte counts as part of a word.
bool IsBlank(char c)
{
    return c == ' ';
}

int TextWidth(HDC hdc, const std::string& text)
{
    if (text.empty())
        return 0;
    // Wide, as the fragments are drawn: a file name beyond the code page is UTF-8.
    const std::wstring wide = WideFromPath(text);
    SIZE size = {};
    GetTextExtentPoint32W(hdc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

// Builds lines of fragments: wrapping, baseline alignment and, at the end, line alignment.
class CLineBuilder {
public:
    CLineBuilder(std::vector<HtmlFragment>& out, int maxWidth) : m_out(out), m_maxWidth(maxWidth) {}

    int X() const { return m_x; }
    // The open line is the tail of m_out from m_lineStart on, so whoever else appends to the same
    // vector must do it between lines and then call SkipBlock.
    bool LineEmpty() const { return m_out.size() == m_lineStart; }
    int Width() const { return m_maxWidth; }

    // Appends text to the line; merges with the previous fragment of the same item.
    void Append(HDC hdc, const std::string& text, size_t item, const HtmlStyle& style, int ascent, int descent)
    {
        // The first fragment decides the alignment of the whole line; later styles on it have no
        // say.
        if (LineEmpty())
            m_align = style.align;
        if (!LineEmpty() && m_out.back().item == item) {
            HtmlFragment& last = m_out.back();
            last.text += text;
            // The joined text is measured afresh instead of adding widths, because Draw outputs
            // the fragment as one string and the rectangle has to match that.
            const int width = TextWidth(hdc, last.text);
            last.rc.right = last.rc.left + width;
            m_x = last.rc.right;
        } else {
            HtmlFragment fragment;
            fragment.text = text;
            fragment.item = item;
            fragment.link = style.link;
            fragment.ascent = ascent;
            const int width = TextWidth(hdc, text);
            fragment.rc = {m_x, 0, m_x + width, ascent + descent};
            m_out.push_back(fragment);
            m_x += width;
        }
        m_ascent = std::max(m_ascent, ascent);
        m_descent = std::max(m_descent, descent);
        // Trailing blanks count for m_x, where the next fragment starts, but not for m_inkRight,
        // so they neither widen the result nor push right-aligned or centred text off its place.
        std::string trimmed = m_out.back().text;
        while (!trimmed.empty() && IsBlank(trimmed.back()))
            trimmed.pop_back();
        m_inkRight = m_out.back().rc.left + TextWidth(hdc, trimmed);
    }

    // Ends the line; an empty line takes the height of the given font metrics.
    void EndLine(int emptyAscent, int emptyDescent)
    {
        if (LineEmpty()) {
            m_ascent = std::max(m_ascent, emptyAscent);
            m_descent = std::max(m_descent, emptyDescent);
        }
        for (size_t i = m_lineStart; i < m_out.size(); ++i) {
            HtmlFragment& f = m_out[i];
            const int height = f.rc.bottom - f.rc.top;
            // Until now top was 0, since the line's tallest ascent is known only at its end. With
            // m_y 100 and ascents 12 and 20, the tops become 108 and 100, and both baselines sit
            // at 120.
            f.rc.top = m_y + m_ascent - f.ascent;
            f.rc.bottom = f.rc.top + height;
        }
        m_lines.push_back({m_lineStart, m_out.size(), m_inkRight, m_align});
        m_widest = std::max(m_widest, m_inkRight);
        m_y += m_ascent + m_descent;
        m_lineStart = m_out.size();
        m_x = 0;
        m_inkRight = 0;
        m_ascent = 0;
        m_descent = 0;
        m_align = HtmlAlign::Left;
    }

    // Places a block (a table) of the given size as lines of its own.
    void SkipBlock(int height, int width)
    {
        m_y += height;
        m_widest = std::max(m_widest, width);
        // The block's fragments are already in m_out at their final height. Moving the line start
        // past them keeps the next EndLine from shifting them, and as they enter no Line, Finish
        // does not align them either.
        m_lineStart = m_out.size();
    }

    int Y() const { return m_y; }

    SIZE Finish()
    {
        // Without a width limit, as in table cells, lines are aligned against the widest one; the
        // limit itself would throw them far to the right.
        const int alignWidth = m_maxWidth < kUnbounded ? m_maxWidth : m_widest;
        for (const Line& line : m_lines) {
            int shift = 0;
            if (line.align == HtmlAlign::Right)
                shift = alignWidth - line.width;
            else if (line.align == HtmlAlign::Center)
                shift = (alignWidth - line.width) / 2;
            // A line wider than the space available stays at the left edge instead of starting at
            // a negative x.
            if (shift <= 0)
                continue;
            for (size_t i = line.first; i < line.last; ++i)
                OffsetRect(&m_out[i].rc, shift, 0);
        }
        return SIZE{m_widest, m_y};
    }

private:
    struct Line {
        size_t first;
        size_t last;
        int width;
        HtmlAlign align;
    };

    std::vector<HtmlFragment>& m_out;
    std::vector<Line> m_lines;
    int m_maxWidth;
    // The vector may already hold fragments, so the first line starts at its current end. This
    // initializer reads m_out, which therefore has to stay declared above it.
    size_t m_lineStart = m_out.size();
    int m_x = 0;
    int m_y = 0;
    int m_inkRight = 0;
    int m_ascent = 0;
    int m_descent = 0;
    int m_widest = 0;
    HtmlAlign m_align = HtmlAlign::Left;
};

} // namespace

CHtmlDrawer::CHtmlDrawer() = default;

CHtmlDrawer::~CHtmlDrawer()
{
    ClearFonts();
}

void CHtmlDrawer::SetText(const char* html)
{
    m_doc = ParseHtml(html);
    // Old fragments index into the items just replaced; keeping them would make GetFragmentColor
    // read the wrong item or run past the end.
    m_fragments.clear();
}

void CHtmlDrawer::SetDefaultFont(const LOGFONTA& font)
{
    // The cache is not touched here; PrepareFonts notices the new base at the next layout.
    m_baseFont = font;
    m_hasBaseFont = true;
}

void CHtmlDrawer::ClearFonts()
{
    for (FontEntry& entry : m_fonts)
        DeleteObject(entry.font);
    m_fonts.clear();
}

// Picks the base font, in order of preference the one set by SetDefaultFont, the one selected in
// the DC, and the stock GUI font. Cached fonts are dropped when the base or the DPI differs from
// what they were built with.
void CHtmlDrawer::PrepareFonts(HDC hdc)
{
    LOGFONTA base = m_baseFont;
    if (!m_hasBaseFont) {
        HGDIOBJ current = GetCurrentObject(hdc, OBJ_FONT);
        if (!current || !GetObjectA(current, sizeof base, &base))
            GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base);
    }
    const int dpi = GetDeviceCaps(hdc, LOGPIXELSY);
    if (dpi != m_cacheDpi || std::memcmp(&base, &m_cacheBase, sizeof base) != 0) {
        ClearFonts();
        m_cacheBase = base;
        m_cacheDpi = dpi;
    }
}

// Works out the complete LOGFONT first and searches the cache by the result, so styles that differ
// only in colour or link share one font. It builds on m_cacheBase and m_cacheDpi, so PrepareFonts
// has to run before it.
const CHtmlDrawer::FontEntry& CHtmlDrawer::GetFont(HDC hdc, const HtmlStyle& style)
{
    LOGFONTA lf = m_cacheBase;
    if (!style.face.empty()) {
        std::strncpy(lf.lfFaceName, style.face.c_str(), LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    }
    // A positive size is in points: 12 at 96 DPI gives -16, the minus sign asking GDI for
    // character height rather than cell height. A negative size is used as the height directly,
    // and 0 keeps the base height.
    if (style.size > 0)
        lf.lfHeight = -MulDiv(style.size, m_cacheDpi > 0 ? m_cacheDpi : 96, 72);
    else if (style.size < 0)
        lf.lfHeight = style.size;
    // Scaling comes last and so covers the base height too: -16 at 150 percent becomes -24.
    if (m_scale != 100)
        lf.lfHeight = MulDiv(lf.lfHeight, m_scale, 100);
    if (style.bold)
        lf.lfWeight = FW_BOLD;
    if (style.italic)
        lf.lfItalic = TRUE;
    if (style.underline)
        lf.lfUnderline = TRUE;
    for (const FontEntry& entry : m_fonts)
        if (entry.face == lf.lfFaceName && entry.height == lf.lfHeight && entry.weight == lf.lfWeight &&
            entry.italic == lf.lfItalic && entry.underline == lf.lfUnderline)
            return entry;
    FontEntry entry;
    entry.face = lf.lfFaceName;
    entry.height = lf.lfHeight;
    entry.weight = lf.lfWeight;
    entry.italic = lf.lfItalic;
    entry.underline = lf.lfUnderline;
    entry.font = CreateFontIndirectA(&lf);
    if (!entry.font)
        entry.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // The metrics are read once per font, and the previous font is put back so that a lookup
    // leaves the DC as it was.
    HGDIOBJ old = SelectObject(hdc, entry.font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(hdc, &tm);
    SelectObject(hdc, old);
    entry.ascent = tm.tmAscent;
    entry.descent = tm.tmDescent;
    m_fonts.push_back(entry);
    return m_fonts.back();
}

void CHtmlDrawer::SetScale(int percent)
{
    if (percent <= 0 || percent == m_scale)
        return;
    ClearFonts();
    m_scale = percent;
}

SIZE CHtmlDrawer::Layout(HDC hdc, int maxWidth)
{
    PrepareFonts(hdc);
    m_fragments.clear();
    const int saved = SaveDC(hdc);
    // A width of 0 or less means no limit. The DC is saved around this call because LayoutRange
    // leaves its last font selected, and a selected font could not be deleted by a later
    // ClearFonts.
    const SIZE size = LayoutRange(hdc, 0, m_doc.items.size(), maxWidth > 0 ? maxWidth : kUnbounded, m_fragments);
    RestoreDC(hdc, saved);
    return size;
}

// Lays out items begin up to, not including, end, with the origin at (0, 0), and appends the
// fragments to out. Serves both the whole document and a single cell.
SIZE CHtmlDrawer::LayoutRange(HDC hdc, size_t begin, size_t end, int maxWidth, std::vector<HtmlFragment>& out)
{
    CLineBuilder lines(out, maxWidth);
    HtmlStyle lastStyle;
    for (size_t i = begin; i < end; ++i) {
        const HtmlItem& item = m_doc.items[i];
        switch (item.kind) {
        case HtmlItem::Kind::Break: {
            const FontEntry& font = GetFont(hdc, item.style);
            lines.EndLine(font.ascent, font.descent);
            break;
        }
        case HtmlItem::Kind::TableBegin: {
            // The table starts below any text before it, and the open line must be closed before
            // LayoutTable appends to the same vector.
            if (!lines.LineEmpty()) {
                const FontEntry& font = GetFont(hdc, lastStyle);
                lines.EndLine(font.ascent, font.descent);
            }
            SIZE tableSize = {};
            // The result is the index of the matching TableEnd, which the loop's own increment
            // then steps over.
            i = LayoutTable(hdc, i, end, lines.Y(), out, tableSize);
            lines.SkipBlock(tableSize.cy, tableSize.cx);
            break;
        }
        case HtmlItem::Kind::Text: {
            lastStyle = item.style;
            const FontEntry& font = GetFont(hdc, item.style);
            SelectObject(hdc, font.font);
            const std::string& text = item.text;
            size_t pos = 0;
            while (pos < text.size()) {
                // A piece is a word with the blanks that follow it.
                size_t wordEnd = pos;
                while (wordEnd < text.size() && IsBlank(text[wordEnd]))
                    ++wordEnd;
                while (wordEnd < text.size() && !IsBlank(text[wordEnd]))
                    ++wordEnd;
                size_t pieceEnd = wordEnd;
                while (pieceEnd < text.size() && IsBlank(text[pieceEnd]))
                    ++pieceEnd;
                std::string word = text.substr(pos, wordEnd - pos);
                const int wordWidth = TextWidth(hdc, word);
                // Only the word has to fit; blanks after it may hang over the edge. On an empty
                // line this test is skipped, as another wrap would gain nothing.
                if (!lines.LineEmpty() && lines.X() + wordWidth > maxWidth) {
                    lines.EndLine(font.ascent, font.descent);
                    // Blanks that led into the wrap stay on the previous line.
                    size_t skip = 0;
                    while (skip < word.size() && IsBlank(word[skip]))
                        ++skip;
                    pos += skip;
                    word.erase(0, skip);
                }
                if (lines.LineEmpty() && TextWidth(hdc, word) > maxWidth && word.size() > 1) {
                    // A word wider than the whole line is broken where it no longer fits.
                    int fit = 0;
                    SIZE unused = {};
                    GetTextExtentExPointA(hdc, word.data(), static_cast<int>(word.size()), maxWidth, &fit, nullptr,
                                          &unused);
                    // At least one character is taken even if none fits, so pos advances and the
                    // loop ends.
                    fit = std::max(fit, 1);
                    lines.Append(hdc, word.substr(0, static_cast<size_t>(fit)), i, item.style, font.ascent,
                                 font.descent);
                    lines.EndLine(font.ascent, font.descent);
                    pos += static_cast<size_t>(fit);
                    continue;
                }
                lines.Append(hdc, text.substr(pos, pieceEnd - pos), i, item.style, font.ascent, font.descent);
                pos = pieceEnd;
            }
            break;
        }
        default:
            break;
        }
    }
    if (!lines.LineEmpty()) {
        const FontEntry& font = GetFont(hdc, lastStyle);
        lines.EndLine(font.ascent, font.descent);
    }
    return lines.Finish();
}

// Works in two passes: each cell is laid out at its natural width, then column widths and row
// heights are known and the fragments are moved into place. The caller's width limit is not
// applied, so a table may be wider than it.
size_t CHtmlDrawer::LayoutTable(HDC hdc, size_t begin, size_t end, int top, std::vector<HtmlFragment>& out,
                                SIZE& size)
{
    struct Cell {
        std::vector<HtmlFragment> fragments;
        SIZE size;
        HtmlAlign align;
    };
    std::vector<std::vector<Cell>> rows;
    size_t i = begin + 1;
    // Counts nested tables, whose rows and cells are passed over here; the LayoutRange call for
    // the enclosing cell lays them out.
    int depth = 0;
    size_t cellStart = 0;
    for (; i < end; ++i) {
        const HtmlItem::Kind kind = m_doc.items[i].kind;
        if (kind == HtmlItem::Kind::TableBegin) {
            ++depth;
        } else if (kind == HtmlItem::Kind::TableEnd) {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0 && kind == HtmlItem::Kind::RowBegin) {
            rows.emplace_back();
        } else if (depth == 0 && kind == HtmlItem::Kind::CellBegin) {
            cellStart = i + 1;
        } else if (depth == 0 && kind == HtmlItem::Kind::CellEnd) {
            if (rows.empty())
                rows.emplace_back();
            Cell cell;
            cell.align = m_doc.items[cellStart - 1].style.align;
            cell.size = LayoutRange(hdc, cellStart, i, kUnbounded, cell.fragments);
            rows.back().push_back(std::move(cell));
        }
    }
    std::vector<int> widths;
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) {
            if (widths.size() <= c)
                widths.push_back(0);
            widths[c] = std::max(widths[c], static_cast<int>(row[c].size.cx) + 2 * kCellPadding);
        }
    int y = top;
    int tableWidth = 0;
    for (int w : widths)
        tableWidth += w;
    for (auto& row : rows) {
        int height = 0;
        for (const Cell& cell : row)
            height = std::max(height, static_cast<int>(cell.size.cy) + 2 * kCellPadding);
        int x = 0;
        for (size_t c = 0; c < row.size(); ++c) {
            Cell& cell = row[c];
            int shift = kCellPadding;
            // In a column 54 wide, a cell of width 30 has room 54 - 4 - 30 = 20, so its shift is
            // 22 when right-aligned and 12 when centred.
            const int room = widths[c] - 2 * kCellPadding - cell.size.cx;
            if (cell.align == HtmlAlign::Right)
                shift += room;
            else if (cell.align == HtmlAlign::Center)
                shift += room / 2;
            for (HtmlFragment& f : cell.fragments) {
                OffsetRect(&f.rc, x + shift, y + kCellPadding);
                out.push_back(f);
            }
            x += widths[c];
        }
        y += height;
    }
    size.cx = tableWidth;
    size.cy = y - top;
    // Without a closing TableEnd the table runs to the end of the range, and end - 1 makes the
    // caller's loop stop there.
    return i < end ? i : end - 1;
}

void CHtmlDrawer::Draw(HDC hdc, const RECT& rc)
{
    // Fresh fragments on every call matter: the offset below is added in place and would otherwise
    // pile up from one paint to the next.
    Layout(hdc, rc.right - rc.left);
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, rc.left, rc.top, rc.right, rc.bottom);
    SetBkMode(hdc, TRANSPARENT);
    SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    for (HtmlFragment& fragment : m_fragments) {
        OffsetRect(&fragment.rc, rc.left, rc.top);
        const HtmlStyle& style = m_doc.items[fragment.item].style;
        SelectObject(hdc, GetFont(hdc, style).font);
        SetTextColor(hdc, GetFragmentColor(fragment));
        const std::wstring wide = WideFromPath(fragment.text);
        TextOutW(hdc, fragment.rc.left, fragment.rc.top, wide.c_str(), static_cast<int>(wide.size()));
    }
    RestoreDC(hdc, saved);
}

// A colour given in the text wins, even on a link; then comes the link colour if one is set, and
// last the plain text colour.
COLORREF CHtmlDrawer::GetFragmentColor(const HtmlFragment& fragment) const
{
    const HtmlStyle& style = m_doc.items[fragment.item].style;
    if (style.color != kHtmlDefaultColor)
        return static_cast<COLORREF>(style.color);
    if (style.link >= 0 && m_linkColor != CLR_INVALID)
        return m_linkColor;
    return m_textColor;
}

// pt must be in the coordinates of the last Draw, or relative to (0, 0) after a bare Layout.
// Returns -1 when no link is hit; a link wrapped over several lines is found through any of its
// fragments.
int CHtmlDrawer::HitTestLink(POINT pt) const
{
    for (const HtmlFragment& fragment : m_fragments)
        if (fragment.link >= 0 && PtInRect(&fragment.rc, pt))
            return fragment.link;
    return -1;
}

// Accepts the -1 of HitTestLink and answers nullptr. The pointer leads into m_doc, so it must not
// be kept across SetText.
const HtmlLink* CHtmlDrawer::GetLink(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_doc.links.size())
        return nullptr;
    return &m_doc.links[static_cast<size_t>(index)];
}

// Painting of the list kit: header, rows and the cell kinds, through one off-screen buffer.
#include "platform/widgets/ListCtrlImpl.h"

#include <algorithm>
#include <cstdlib>

#include "platform/atl/PathText.h"

namespace {

// Each channel is mixed on its own with integer division. A highlight of (0, 120, 215) over a
// white window gives (191, 221, 245).
COLORREF InactiveSelectionColor()
{
    const COLORREF high = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    return RGB((GetRValue(high) + 3 * GetRValue(window)) / 4, (GetGValue(high) + 3 * GetGValue(window)) / 4,
               (GetBValue(high) + 3 * GetBValue(window)) / 4);
}

constexpr int kCellPadding = 4;
constexpr COLORREF kGridColor = RGB(226, 226, 226);
constexpr COLORREF kLinkColor = RGB(0, 0, 255);
constexpr COLORREF kProgressFill = RGB(74, 160, 74);
constexpr COLORREF kProgressFrame = RGB(128, 128, 128);

// An opaque text call with no text fills the rectangle in the background colour, so no brush has
// to be created or freed. The DC keeps that background colour afterwards, which does not show
// behind text because Paint sets the mode to TRANSPARENT.
void FillSolid(HDC hdc, const RECT& rc, COLORREF color)
{
    SetBkColor(hdc, color);
    ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

// The mask drops format bits that have nothing to do with justification; whatever is neither
// centred nor right counts as left.
UINT AlignFlags(int align)
{
    switch (align & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_CENTER: return DT_CENTER;
    case LVCFMT_RIGHT: return DT_RIGHT;
    default: return DT_LEFT;
    }
}

// A progress cell's value: its text as a number, 0 to 100.
int ProgressValue(const std::string& text)
{
    // atoi reads leading digits and yields 0 for text without a number, so "42%" gives 42, "abc"
    // gives 0, "150" gives 100 and "-5" gives 0.
    return std::max(0, std::min(100, std::atoi(text.c_str())));
}

} // namespace

void CListCtrlImpl::Paint(HDC target, const RECT& client)
{
    // An empty client area still gets a buffer of at least one pixel each way.
    const int width = std::max<LONG>(1, client.right);
    const int height = std::max<LONG>(1, client.bottom);
    HDC hdc = CreateCompatibleDC(target);
    // The bitmap must be made from the target: a new memory DC holds a monochrome bitmap, and one
    // compatible with that would lose the colours.
    HBITMAP buffer = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldBitmap = SelectObject(hdc, buffer);
    HGDIOBJ oldFont = SelectObject(hdc, m_font ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(hdc, TRANSPARENT);

    FillSolid(hdc, client, GetSysColor(COLOR_WINDOW));

    // Header.
    const int header = HeaderHeight();
    RECT hr{0, 0, width, header};
    FillSolid(hdc, hr, GetSysColor(COLOR_BTNFACE));
    int x = 0;
    // After this loop x is the total width of the columns; the filler to the right of them and the
    // focus rectangle further down both use it.
    for (const CListColumn& column : m_columns) {
        RECT rc{x, 0, x + column.width, header};
        RECT text = rc;
        InflateRect(&text, -kCellPadding, 0);
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        DrawTextA(hdc, column.title.c_str(), -1, &text,
                  AlignFlags(column.align) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        DrawEdge(hdc, &rc, EDGE_ETCHED, BF_RIGHT | BF_BOTTOM);
        x += column.width;
    }
    if (x < width) {
        RECT rest{x, 0, width, header};
        DrawEdge(hdc, &rest, EDGE_ETCHED, BF_BOTTOM);
    }

    // Rows.
    const int rowHeight = RowHeight();
    const bool focused = GetFocus() == m_hWnd;
    HPEN grid = CreatePen(PS_SOLID, 1, kGridColor);
    HGDIOBJ oldPen = SelectObject(hdc, grid);
    for (int row = m_topRow; row < static_cast<int>(m_rows.size()); ++row) {
        const int top = header + (row - m_topRow) * rowHeight;
        // The test is on the row's top, so a row cut off by the bottom edge is still drawn. With
        // height 100, header 20 and rows of 18, the row at 92 is painted and the one at 110 ends
        // the loop.
        if (top >= height)
            break;
        const CListRow& r = m_rows[row];
        for (int column = 0; column < static_cast<int>(m_columns.size()); ++column) {
            const CListCell& cell = r.cells[column];
            RECT rc;
            CellRect(row, column, rc);
            COLORREF bk = cell.bkColor == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : cell.bkColor;
            COLORREF fg = cell.textColor;
            if (fg == CLR_DEFAULT)
                fg = cell.kind == ITEM_FORMAT_HYPERLINK ? kLinkColor : GetSysColor(COLOR_WINDOWTEXT);
            // A focused selection overrides the cell's own colours, link blue included, so the
            // text stays readable on the highlight.
            if (r.selected && focused) {
                bk = GetSysColor(COLOR_HIGHLIGHT);
                fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
            } else if (r.selected) {
                // Without the focus (an edit in another control) the selection stays plain to
                // see: a quarter of the highlight over the window colour, the cell's own text
                // colour kept. The button face it used was all but white in some themes, and
                // the selected task looked deselected.
                bk = InactiveSelectionColor();
            }
            FillSolid(hdc, rc, bk);
            RECT inner = rc;
            InflateRect(&inner, -kCellPadding, 0);
            // A negative index means no image. Otherwise the image is centred vertically and the
            // text is moved right by its width plus 2.
            if (cell.image >= 0 && m_images) {
                int cx = 0, cy = 0;
                ImageList_GetIconSize(m_images, &cx, &cy);
                ImageList_Draw(m_images, cell.image, hdc, inner.left, rc.top + (rowHeight - cy) / 2, ILD_TRANSPARENT);
                inner.left += cx + 2;
            }
            // In a selected row a progress cell turns into percentage text on the selection
            // colour, unless its flag keeps the bar.
            const bool showBar = cell.kind == ITEM_FORMAT_PROGRESS &&
                                 (!r.selected || (cell.flags & ITEM_FLAGS_PROGRESS_ALWAYS));
            if (showBar) {
                RECT bar = rc;
                InflateRect(&bar, -2, -2);
                FillSolid(hdc, bar, RGB(255, 255, 255));
                RECT fill = bar;
                InflateRect(&fill, -1, -1);
                // For a cell 100 wide the bar is 96 and the fillable part 94, so a value of 50
                // fills 47 pixels. A value of 0 leaves an empty rectangle, which is not drawn.
                fill.right = fill.left + (fill.right - fill.left) * ProgressValue(cell.text) / 100;
                if (fill.right > fill.left)
                    FillSolid(hdc, fill, kProgressFill);
                HBRUSH frame = CreateSolidBrush(kProgressFrame);
                FrameRect(hdc, &bar, frame);
                DeleteObject(frame);
            } else {
                const bool link = cell.kind == ITEM_FORMAT_HYPERLINK;
                // Stays null when no font was swapped, so the font is put back below only if it
                // was changed; without an underline font a link is drawn in the normal one.
                HGDIOBJ previous = link && m_underlineFont ? SelectObject(hdc, m_underlineFont) : nullptr;
                SetTextColor(hdc, fg);
                std::string text = cell.text;
                if (cell.kind == ITEM_FORMAT_PROGRESS)
                    text = std::to_string(ProgressValue(cell.text)) + "%";
                // Wide: a cell may hold a file name beyond the code page, as UTF-8.
                DrawTextW(hdc, WideFromPath(text).c_str(), -1, &inner,
                          AlignFlags(m_columns[column].align) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS |
                              DT_NOPREFIX);
                if (previous)
                    SelectObject(hdc, previous);
                // The button is painted over the right end of the text, whose rectangle is not
                // narrowed for it.
                if (cell.kind == ITEM_FORMAT_DROPDOWN && !(cell.flags & ITEM_FLAGS_READ_ONLY) && r.selected) {
                    RECT arrow{rc.right - 14, rc.top + 1, rc.right - 1, rc.bottom - 1};
                    DrawFrameControl(hdc, &arrow, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
                }
            }
            // The grid line takes the last pixel row of the cell. LineTo leaves out its end point,
            // which is where the next column starts.
            MoveToEx(hdc, rc.left, rc.bottom - 1, nullptr);
            LineTo(hdc, rc.right, rc.bottom - 1);
        }
        if (row == m_focusRow && focused) {
            RECT rc{0, top, x, top + rowHeight};
            DrawFocusRect(hdc, &rc);
        }
    }
    // The pen has to leave the DC before it can be deleted; the font and bitmap below follow the
    // same order.
    SelectObject(hdc, oldPen);
    DeleteObject(grid);

    BitBlt(target, 0, 0, width, height, hdc, 0, 0, SRCCOPY);
    SelectObject(hdc, oldFont);
    SelectObject(hdc, oldBitmap);
    DeleteObject(buffer);
    DeleteDC(hdc);
}

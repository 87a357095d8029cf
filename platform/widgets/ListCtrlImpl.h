// The state and behaviour behind one "ListCtrl" window (internal to the kit).
#pragma once

#include "platform/widgets/ListCtrl.h"

#include <set>

struct CListColumn {
    std::string title;
    // Columns are laid side by side from x = 0, so each left edge is the sum of the widths before
    // it.
    int width = 0;
    int align = LVCFMT_LEFT;
    int kind = ITEM_FORMAT_NONE;
};

// Paint reads cells[column] for each entry of m_columns without a bounds check, so a row must hold
// at least as many cells as there are columns.
struct CListRow {
    std::vector<CListCell> cells;
    DWORD_PTR data = 0;
    bool selected = false;
};

class CListCtrlImpl {
public:
    explicit CListCtrlImpl(HWND hWnd);
    ~CListCtrlImpl();

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // Model.
    int AddColumn(const char* title, int width, int align, int kind);
    int AddItem(const char* text, int image, DWORD_PTR data);
    bool DeleteItem(int row);
    void DeleteAllItems();
    CListCell* Cell(int row, int column);
    const CListCell* Cell(int row, int column) const;
    // An empty list rejects every index, and -1, the initial value of the row members below, is
    // rejected too.
    bool ValidRow(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }
    bool ValidColumn(int column) const { return column >= 0 && column < static_cast<int>(m_columns.size()); }

    // Selection.
    bool SelectOnly(int row, bool notify);
    bool SetRowSelected(int row, bool selected);
    void ClearSelection(bool notify);
    void NotifySelectionChanged();

    // Geometry.
    int HeaderHeight() const;
    int RowHeight() const;
    int HitTest(POINT pt, int* column) const;
    bool CellRect(int row, int column, RECT& rc) const;
    int ColumnLeft(int column) const;
    void UpdateScrollBar();
    bool EnsureVisible(int row);

    // Painting (ListCtrlPaint.cpp).
    void Paint(HDC hdc, const RECT& client);

    // Editing.
    bool OpenDropDown(int row, int column);
    void CloseEditor(bool commit);

    LRESULT Notify(int code, int row, int column, POINT pt, const char* text = nullptr);

    HWND m_hWnd;
    std::vector<CListColumn> m_columns;
    std::vector<CListRow> m_rows;
    // May be null: Paint then skips cell images and the text starts at the cell padding.
    HIMAGELIST m_images = nullptr;
    HFONT m_font = nullptr;
    HFONT m_underlineFont = nullptr;
    // Index of the row drawn directly under the header; row r has its top at the header height
    // plus (r - m_topRow) times the row height.
    int m_topRow = 0;
    // Paint draws the focus rectangle on this row, and then only while the list window itself has
    // the focus; -1 matches no row.
    int m_focusRow = -1;
    int m_anchorRow = -1;
    HWND m_editor = nullptr;
    int m_editRow = -1;
    int m_editColumn = -1;
    HWND m_toolTip = nullptr;
    int m_tipRow = -1;
    int m_tipColumn = -1;
    int m_resizeColumn = -1;  // column whose right edge is being dragged
    int m_resizeStartX = 0;
    int m_resizeStartWidth = 0;

private:
    void OnMouseDown(POINT pt, WPARAM keys);
    void OnKeyDown(WPARAM key);
    void OnMouseMove(POINT pt, WPARAM keys);
    void UpdateToolTip(POINT pt);
    void UpdateFonts();
    int ResizeEdgeAt(POINT pt) const;
};

// The list kit: window class "ListCtrl", an owner-drawn report list whose cells carry text,
// tooltip, image, kind (text, drop-down, progress, link), flags, choices and colours. Rows
// keep one pointer-sized item datum. Multiple selection with a focused row. The list tells
// its parent what the user did through WM_NOTIFY (NMLISTCTRL) with the codes below.
//
// The class must be registered before a dialog template that names it is made: a dialog
// whose control class is unknown fails to be created.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

constexpr int LCN_SELECTED = -1501;    // the set of selected rows changed
constexpr int LCN_RIGHTCLICK = -1503;  // right button released over the list
constexpr int LCN_DBLCLICK = -1504;    // double click on a row
constexpr int LCN_MODIFIED = -1506;    // a drop-down cell got another choice
constexpr int LCN_HYPERLINK = -1507;   // a link cell was clicked
constexpr int LCN_DELETE = -1508;      // Delete key

struct NMLISTCTRL {
    NMHDR hdr;
    int iItem;          // row, -1 for none
    int iSubItem;       // column, -1 for none
    POINT pt;           // client coordinates of the mouse, where there was one
    DWORD_PTR itemData; // the row's item data
    const char* text;   // the cell's text (LCN_MODIFIED: the new choice), ANSI
};

enum ListCellKind : int {
    ITEM_FORMAT_NONE = 0,      // plain text
    ITEM_FORMAT_DROPDOWN = 1,  // one of its choices, picked in place
    ITEM_FORMAT_PROGRESS = 2,  // a bar; the value is the text read as a number, at most 100
    ITEM_FORMAT_HYPERLINK = 3, // underlined text that reports clicks
};

enum : UINT {
    ITEM_FLAGS_NONE = 0x0,
    ITEM_FLAGS_READ_ONLY = 0x1,        // a drop-down that does not open
    ITEM_FLAGS_PROGRESS_ALWAYS = 0x2,  // the bar also in selected rows (else they show the text)
};

struct CListCell {
    std::string text;
    std::string tooltip;
    int image = -1;
    int kind = ITEM_FORMAT_NONE;
    UINT flags = ITEM_FLAGS_NONE;
    std::vector<std::string> choices;
    COLORREF bkColor = CLR_DEFAULT;
    COLORREF textColor = CLR_DEFAULT;
};

class CListCtrlImpl;

// A handle to a "ListCtrl" window; the list's state lives with the window.
class CListCtrl {
public:
    static const char kClassName[];
    static bool RegisterWindowClass(HINSTANCE hInst = nullptr);
    static bool UnregisterWindowClass(HINSTANCE hInst = nullptr);

    CListCtrl() = default;
    explicit CListCtrl(HWND hWnd) : m_hWnd(hWnd) {}
    void Attach(HWND hWnd) { m_hWnd = hWnd; }
    HWND Create(HWND parent, const RECT& rc, UINT id, DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }

    // Columns: title, width in pixels, LVCFMT_LEFT/CENTER/RIGHT, the kind new cells get.
    int AddColumn(const char* title, int width, int align = LVCFMT_LEFT, int kind = ITEM_FORMAT_NONE);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    std::string GetColumnTitle(int column) const;
    void SetImageList(HIMAGELIST images);
    int GetHeaderHeight() const;
    int GetRowHeight() const;

    int AddItem(const char* text, int image = -1, DWORD_PTR data = 0);
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const;
    bool SetItemData(int row, DWORD_PTR data);
    DWORD_PTR GetItemData(int row) const;

    bool SetItemText(int row, int column, const char* text);
    std::string GetItemText(int row, int column) const;
    bool SetItemToolTip(int row, int column, const char* text);
    bool SetItemImage(int row, int column, int image);
    bool SetItemFormat(int row, int column, int kind, UINT flags = ITEM_FLAGS_NONE,
                       const std::vector<std::string>& choices = {});
    bool SetItemColours(int row, int column, COLORREF bkColor, COLORREF textColor);
    const CListCell* GetCell(int row, int column) const;

    bool IsSelected(int row) const;
    std::vector<int> GetSelectedItems() const;
    int GetSelectedCount() const;
    // Selects one row; clear drops the other rows first. Reports LCN_SELECTED when it changed.
    bool SelectItem(int row, bool clear = true);
    void ClearSelection();
    int GetFocusItem() const;

    bool GetCellRect(int row, int column, RECT& rc) const;
    // The row and column under a client point; row -1 outside the rows.
    int HitTest(POINT pt, int* column = nullptr) const;
    bool EnsureVisible(int row);
    // The open drop-down of a cell, or null.
    HWND GetEditor() const;
    HWND GetToolTip() const;
    void Invalidate();

private:
    CListCtrlImpl* Impl() const;
};

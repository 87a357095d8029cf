/*
 * Drives the list control inside a real host dialog and checks it from three sides: its own
 * getters, the notifications the host has recorded, and the pixels of a window capture. SetUp
 * fills five rows that differ in colour, cell format and text, and the tests rely on those exact
 * contents. Mouse input is sent as messages to the middle of a cell, whose rectangle comes from
 * the list itself. Keys go through the host, which also records commands, so a test can tell
 * whether a key leaked to the dialog.
 */
#include "WidgetHost.h"
#include "tests/support/WindowShotPng.h"

#include <gtest/gtest.h>


namespace {

// COLORREF values keep red in the lowest byte, so 0x0000C8 is a red of 200 and 0xFF0000 is pure
// blue.
constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kConverting = 0x008080;
constexpr COLORREF kDone = 0x009600;
constexpr COLORREF kFailed = 0x0000C8;
constexpr COLORREF kLink = 0xFF0000;

// The tolerance allows for smoothed text, whose edge pixels only come close to the colour asked
// for.
bool Near(COLORREF a, COLORREF b, int tolerance = 40) { return NearColour(a, b, tolerance); }

LPARAM At(const RECT& rc) { return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2); }

class ListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The class is registered before the host is created, because the list is already a child
        // of the host when Attach picks it up.
        ASSERT_TRUE(CListCtrl::RegisterWindowClass());
        ASSERT_NE(nullptr, m_host.Create(nullptr));
        m_list.Attach(m_host.GetDlgItem(IDC_LIST));
        SetWindowPos(m_host, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        // The first two widths place the right edge of column 1 at 20 + 140 = 160, which the
        // header drag test depends on.
        const int widths[] = {20, 140, 130, 60, 145, 55};
        const char* titles[] = {"", "Source file", "Convert profile", "Duration", "Status", "..."};
        const int aligns[] = {LVCFMT_LEFT, LVCFMT_LEFT, LVCFMT_LEFT, LVCFMT_LEFT, LVCFMT_CENTER, LVCFMT_CENTER};
        for (int i = 0; i < 6; ++i)
            m_list.AddColumn(titles[i], widths[i], aligns[i]);
        // Five rows in the task list's five colourings.
        const char* names[] = {"parsing.avi", "ready.avi", "converting.avi", "done.avi", "failed.avi"};
        for (int row = 0; row < 5; ++row) {
            // Each row gets its own data value, 0x1000 plus the row, so a notification can be
            // traced back to its row.
            m_list.AddItem("", -1, static_cast<DWORD_PTR>(0x1000 + row));
            m_list.SetItemText(row, 1, names[row]);
            m_list.SetItemText(row, 3, "00:01:00");
            // The drop-down is read-only in row 2 alone. The position of a choice in this list is
            // its combo box index, so "MP4" is 2.
            m_list.SetItemFormat(row, 2, ITEM_FORMAT_DROPDOWN, row == 2 ? ITEM_FLAGS_READ_ONLY : ITEM_FLAGS_NONE,
                                 {"AVI", "General AVI", "MP4"});
            m_list.SetItemText(row, 2, "AVI");
            m_list.SetItemFormat(row, 5, ITEM_FORMAT_HYPERLINK);
            // Sets plain colours for the whole row first; the special colours below overwrite them
            // and so must come later.
            for (int c = 0; c < 6; ++c)
                m_list.SetItemColours(row, c, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
            m_list.SetItemColours(row, 5, GetSysColor(COLOR_WINDOW), kLink);
        }
        // Covers the last column too, which takes the link colour away from row 0. Its format is
        // reset to plain just below.
        for (int c = 0; c < 6; ++c)
            m_list.SetItemColours(0, c, GetSysColor(COLOR_WINDOW), kGrey);
        m_list.SetItemText(0, 4, "Parsing video...");
        m_list.SetItemFormat(0, 5, ITEM_FORMAT_NONE);
        m_list.SetItemText(0, 5, " - ");
        m_list.SetItemText(1, 4, " - ");
        m_list.SetItemText(1, 5, "Settings");
        m_list.SetItemToolTip(1, 5, "Output video settings");
        // Stops before column 5, so "Cancel" keeps its link colour.
        for (int c = 0; c < 5; ++c)
            m_list.SetItemColours(2, c, GetSysColor(COLOR_WINDOW), kConverting);
        m_list.SetItemFormat(2, 4, ITEM_FORMAT_PROGRESS, ITEM_FLAGS_PROGRESS_ALWAYS);
        // A progress cell takes its percentage from its text, here 45 of 100.
        m_list.SetItemText(2, 4, "45");
        m_list.SetItemText(2, 5, "Cancel");
        m_list.SetItemText(3, 4, "Done");
        m_list.SetItemColours(3, 4, GetSysColor(COLOR_WINDOW), kDone);
        m_list.SetItemText(3, 5, "Open");
        m_list.SetItemText(4, 4, "Failed");
        m_list.SetItemColours(4, 4, GetSysColor(COLOR_WINDOW), kFailed);
        m_list.SetItemText(4, 5, "...");
        // Cell contents are complete by now, so captures taken by a test show the finished rows.
        Repaint();
    }
    void TearDown() override { m_host.DestroyWindow(); }

    void Repaint()
    {
        RedrawWindow(m_host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        CWidgetHost::Pump();
    }
    RECT Cell(int row, int column)
    {
        RECT rc = {};
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded and an empty rectangle comes back.
        EXPECT_TRUE(m_list.GetCellRect(row, column, rc));
        return rc;
    }
    // Sends a full press and release. The modifier keys travel in wParam, so the real keyboard
    // state is not set. The rectangle is fetched again for the release, in case the press moved
    // the cell.
    void Click(int row, int column, WPARAM keys = 0)
    {
        SendMessageA(m_list, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(Cell(row, column)));
        SendMessageA(m_list, WM_LBUTTONUP, keys, At(Cell(row, column)));
        CWidgetHost::Pump();
    }

    CWidgetHost m_host;
    CListCtrl m_list;
};

TEST_F(ListCtrlTest, RowsShowTheirColouringsProgressAndLinks)
{
    CWindowShot shot;
    ASSERT_TRUE(shot.Capture(m_list));
    EXPECT_TRUE(shot.SavePng("shots/list_kit_rows.png"));

    // Source texts in each row's colour.
    const COLORREF sourceColours[] = {kGrey, GetSysColor(COLOR_WINDOWTEXT), kConverting,
                                      GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOWTEXT)};
    // More than 10 matching pixels are taken as proof that text was drawn in that colour; the row
    // number is printed on failure.
    for (int row = 0; row < 5; ++row)
        EXPECT_GT(shot.Count(Cell(row, 1), [&](COLORREF c) { return Near(c, sourceColours[row], 30); }), 10) << row;
    EXPECT_GT(shot.Count(Cell(3, 4), [](COLORREF c) { return Near(c, kDone); }), 10);
    EXPECT_GT(shot.Count(Cell(4, 4), [](COLORREF c) { return Near(c, kFailed); }), 10);
    // The status texts of other rows carry none of those colours.
    EXPECT_EQ(0, shot.Count(Cell(1, 4), [](COLORREF c) { return Near(c, kDone) || Near(c, kFailed); }));

    // The bar: filled for 45 of 100 across its inside.
    const RECT bar = Cell(2, 4);
    const int y = (bar.top + bar.bottom) / 2;
    int filled = 0;
    // Walks along the middle line of the cell and counts the pixels in the bar's green.
    for (int x = bar.left; x < bar.right; ++x)
        filled += Near(shot.At(x, y), RGB(74, 160, 74), 10);
    // 6 pixels of the cell's width do not count as the inside of the bar. With 139 left, 139 * 45
    // / 100 gives 62, so 60 to 64 filled pixels pass.
    const int inside = bar.right - bar.left - 6;
    EXPECT_NEAR(inside * 45 / 100, filled, 2);

    // Links are blue and underlined: one row of the cell is blue for the text's whole width.
    const RECT link = Cell(1, 5);
    // Letters have gaps between their strokes, so a long unbroken run of blue can only come from
    // the underline.
    int longestBlueRun = 0;
    for (int yy = link.top; yy < link.bottom; ++yy) {
        int run = 0;
        for (int x = link.left; x < link.right; ++x) {
            // Any pixel of another colour starts the run again from 0.
            run = Near(shot.At(x, yy), kLink, 30) ? run + 1 : 0;
            longestBlueRun = std::max(longestBlueRun, run);
        }
    }
    EXPECT_GT(longestBlueRun, 20);
    // The parsing row's last cell is plain text, not a link.
    EXPECT_EQ(0, shot.Count(Cell(0, 5), [](COLORREF c) { return Near(c, kLink, 30); }));
}

TEST_F(ListCtrlTest, ProgressFlagKeepsTheBarInSelectedRows)
{
    SetFocus(m_list);
    m_list.SelectItem(2);
    // Row 2 got ITEM_FLAGS_PROGRESS_ALWAYS in SetUp and this row does not, which is the difference
    // under test.
    m_list.SetItemFormat(3, 4, ITEM_FORMAT_PROGRESS);  // without the flag
    m_list.SetItemText(3, 4, "80");
    m_list.SelectItem(3, false);
    Repaint();
    CWindowShot shot;
    ASSERT_TRUE(shot.Capture(m_list));
    EXPECT_TRUE(shot.SavePng("shots/list_kit_selected.png"));
    auto bar = [](COLORREF c) { return Near(c, RGB(74, 160, 74), 10); };
    EXPECT_GT(shot.Count(Cell(2, 4), bar), 20);
    // Without the flag, not one pixel of the bar may remain in the selected row.
    EXPECT_EQ(0, shot.Count(Cell(3, 4), bar));
}

TEST_F(ListCtrlTest, MouseAndKeysGiveTheirCodesAndRows)
{
    Click(1, 1);
    ASSERT_NE(nullptr, m_host.Last(LCN_SELECTED));
    EXPECT_EQ(1, m_host.Last(LCN_SELECTED)->row);
    EXPECT_EQ(std::vector<int>{1}, m_list.GetSelectedItems());

    // Control adds row 3 and also moves the focus there. The shift click that follows therefore
    // spans 3 to 4 and drops row 1.
    Click(3, 1, MK_CONTROL);
    EXPECT_EQ((std::vector<int>{1, 3}), m_list.GetSelectedItems());
    EXPECT_EQ(3, m_list.GetFocusItem());
    Click(4, 3, MK_SHIFT);
    EXPECT_EQ((std::vector<int>{3, 4}), m_list.GetSelectedItems());
    // Control on a row that is already selected takes it out again.
    Click(3, 1, MK_CONTROL);
    EXPECT_EQ(std::vector<int>{4}, m_list.GetSelectedItems());
    // Four clicks have given four notifications: a click that deselects reports once, like the
    // others.
    const int selections = m_host.Count(LCN_SELECTED);
    EXPECT_EQ(4, selections);

    // Right button on an unselected row selects it, then reports the release.
    SendMessageA(m_list, WM_RBUTTONDOWN, MK_RBUTTON, At(Cell(0, 1)));
    SendMessageA(m_list, WM_RBUTTONUP, 0, At(Cell(0, 1)));
    ASSERT_NE(nullptr, m_host.Last(LCN_RIGHTCLICK));
    EXPECT_EQ(0, m_host.Last(LCN_RIGHTCLICK)->row);
    EXPECT_EQ(std::vector<int>{0}, m_list.GetSelectedItems());

    SendMessageA(m_list, WM_LBUTTONDBLCLK, MK_LBUTTON, At(Cell(2, 3)));
    ASSERT_NE(nullptr, m_host.Last(LCN_DBLCLICK));
    EXPECT_EQ(2, m_host.Last(LCN_DBLCLICK)->row);
    // The data is the 0x1000 + 2 stored in SetUp.
    EXPECT_EQ(0x1002u, m_host.Last(LCN_DBLCLICK)->data);

    Click(4, 1);
    m_host.Key(m_list, VK_DELETE);
    ASSERT_NE(nullptr, m_host.Last(LCN_DELETE));
    EXPECT_EQ(4, m_host.Last(LCN_DELETE)->row);
    // The Delete key reaches the host as a list notification and not as a dialog command.
    EXPECT_TRUE(m_host.commands.empty());

    Click(1, 5);
    ASSERT_NE(nullptr, m_host.Last(LCN_HYPERLINK));
    EXPECT_EQ(1, m_host.Last(LCN_HYPERLINK)->row);
    EXPECT_EQ(5, m_host.Last(LCN_HYPERLINK)->column);
    EXPECT_EQ("Settings", m_host.Last(LCN_HYPERLINK)->text);
    // A plain-text last cell is no link.
    Click(0, 5);
    // The count is still 1 from the click on "Settings".
    EXPECT_EQ(1, m_host.Count(LCN_HYPERLINK));

    // Arrow keys move the selection; shift extends it.
    Click(1, 1);
    m_host.Key(m_list, VK_DOWN);
    EXPECT_EQ(std::vector<int>{2}, m_list.GetSelectedItems());
}

TEST_F(ListCtrlTest, DropDownChoiceIsReportedAndEscClosesOnlyTheDropDown)
{
    Click(1, 2);
    // A single click has opened the editor, and it holds the focus, so the keys sent next are
    // meant for it.
    HWND editor = m_list.GetEditor();
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ(editor, GetFocus());
    // Esc through the dialog manager: the drop-down closes, the dialog hears nothing.
    m_host.Key(editor, VK_ESCAPE);
    EXPECT_EQ(nullptr, m_list.GetEditor());
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_TRUE(m_host.commands.empty());
    // Closing with Esc reports no change and leaves the cell's text alone.
    EXPECT_EQ(0, m_host.Count(LCN_MODIFIED));
    EXPECT_EQ("AVI", m_list.GetItemText(1, 2));

    Click(1, 2);
    // Must be fetched again, because the earlier editor window has been destroyed.
    editor = m_list.GetEditor();
    ASSERT_NE(nullptr, editor);
    // CB_SETCURSEL sends no selection notification to the parent, so it is Enter that commits the
    // choice.
    SendMessageA(editor, CB_SETCURSEL, 2, 0);
    m_host.Key(editor, VK_RETURN);
    EXPECT_EQ(nullptr, m_list.GetEditor());
    EXPECT_TRUE(m_host.commands.empty());  // Enter did not press OK either
    ASSERT_NE(nullptr, m_host.Last(LCN_MODIFIED));
    EXPECT_EQ(1, m_host.Last(LCN_MODIFIED)->row);
    EXPECT_EQ(2, m_host.Last(LCN_MODIFIED)->column);
    EXPECT_EQ("MP4", m_host.Last(LCN_MODIFIED)->text);
    EXPECT_EQ("MP4", m_list.GetItemText(1, 2));

    // A read-only drop-down does not open.
    Click(2, 2);
    EXPECT_EQ(nullptr, m_list.GetEditor());
}

TEST_F(ListCtrlTest, ItemDataKeepsTheWholePointer)
{
    // On 64-bit builds the value needs more than 32 bits; cut short it would read back as
    // 0x23456789. On 32-bit builds the top bit is set instead.
    const DWORD_PTR data = sizeof(DWORD_PTR) == 8 ? static_cast<DWORD_PTR>(0x0000000123456789ULL) : 0x87654321u;
    ASSERT_TRUE(m_list.SetItemData(3, data));
    EXPECT_EQ(data, m_list.GetItemData(3));
    // The value must also arrive whole through the notification, not just through the getter.
    SendMessageA(m_list, WM_LBUTTONDBLCLK, MK_LBUTTON, At(Cell(3, 1)));
    ASSERT_NE(nullptr, m_host.Last(LCN_DBLCLICK));
    EXPECT_EQ(data, m_host.Last(LCN_DBLCLICK)->data);
}

TEST_F(ListCtrlTest, ColumnWidthsAreReadableAndFollowAHeaderDrag)
{
    EXPECT_EQ(6, m_list.GetColumnCount());
    EXPECT_EQ(140, m_list.GetColumnWidth(1));
    EXPECT_EQ("Convert profile", m_list.GetColumnTitle(2));
    const int y = m_list.GetHeaderHeight() / 2;
    // Grabs the divider at 160 and drops it at 120, 40 to the left, so the width falls from 140 to
    // 100.
    SendMessageA(m_list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20 + 140, y));
    SendMessageA(m_list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20 + 100, y));
    SendMessageA(m_list, WM_LBUTTONUP, 0, MAKELPARAM(20 + 100, y));
    EXPECT_EQ(100, m_list.GetColumnWidth(1));
    EXPECT_TRUE(m_list.SetColumnWidth(3, 75));
    EXPECT_EQ(75, m_list.GetColumnWidth(3));
    // The columns are numbered 0 to 5, so 6 is refused.
    EXPECT_FALSE(m_list.SetColumnWidth(6, 10));
}

TEST_F(ListCtrlTest, TooltipFollowsTheCellUnderTheMouse)
{
    SendMessageA(m_list, WM_MOUSEMOVE, 0, At(Cell(1, 5)));
    HWND tip = m_list.GetToolTip();
    ASSERT_NE(nullptr, tip);
    EXPECT_EQ("Output video settings", ToolText(tip, m_list, m_list));
    // This cell has no tooltip, and the text of the previous cell must not linger.
    SendMessageA(m_list, WM_MOUSEMOVE, 0, At(Cell(3, 1)));
    EXPECT_EQ("", ToolText(tip, m_list, m_list));
}

TEST_F(ListCtrlTest, DeletingRowsKeepsSelectionAndFocusInRange)
{
    Click(4, 1);
    // Counted after the click, so that only the notification caused by the deletion is measured.
    const int before = m_host.Count(LCN_SELECTED);
    EXPECT_TRUE(m_list.DeleteItem(4));
    EXPECT_EQ(4, m_list.GetItemCount());
    EXPECT_TRUE(m_list.GetSelectedItems().empty());
    EXPECT_EQ(before + 1, m_host.Count(LCN_SELECTED));
    // The focus was on the deleted last row and moves to the new last row.
    EXPECT_EQ(3, m_list.GetFocusItem());
    // Row 4 no longer exists: deleting it fails and its cell is null.
    EXPECT_FALSE(m_list.DeleteItem(4));
    EXPECT_EQ(nullptr, m_list.GetCell(4, 0));
    m_list.DeleteAllItems();
    EXPECT_EQ(0, m_list.GetItemCount());
    // -1 means that no row has the focus, which is the only valid answer for an empty list.
    EXPECT_EQ(-1, m_list.GetFocusItem());
}

} // namespace

/*
 * Exercises the property list in a host dialog with three categories and five items of different
 * kinds. The tests click a row, set the text of the in-place editor and send Enter or Esc through
 * the host. They then compare the item's value with the notifications the host has counted. Only a
 * committed change may raise PIN_ITEMCHANGED, so many checks compare exact counts within one test.
 * The last test checks colours in a window capture.
 */
#include "WidgetHost.h"
#include "tests/support/WindowShotPng.h"

#include <gtest/gtest.h>

namespace {

class PropertyListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same host serves the list control as well, so that class is registered before the
        // dialog is created.
        ASSERT_TRUE(CListCtrl::RegisterWindowClass());
        ASSERT_NE(nullptr, m_host.Create(nullptr));
        SetWindowPos(m_host, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        // Takes over a control that the host has already created, so the items can be added only
        // after this.
        ASSERT_TRUE(m_props.Attach(m_host.GetDlgItem(IDC_PROPS)));
        // The last number is the item's data, by which FindByData looks it up.
        m_general = m_props.AddCategory("General", 101);
        // The list takes ownership through the unique_ptr. The fixture keeps the plain pointers
        // that AddItem returns and never deletes them.
        m_type = m_props.AddItem(m_general, std::make_unique<CPropertyReadOnlyItem>("Type", CPropValue::FromText("MP4"), 102));
        m_start = m_props.AddItem(m_general,
                                  std::make_unique<CPropertyEditItem>("Start time", CPropValue::FromText("00:00:00"), 103));
        m_video = m_props.AddCategory("Video", 105);
        // The type of the first value decides how typed text is read later: whole numbers here,
        // decimals for FPS, plain text for the start time.
        m_bitrate =
            m_props.AddItem(m_video, std::make_unique<CPropertyEditItem>("Bitrate", CPropValue::FromInt(512000), 107));
        m_fps = m_props.AddItem(m_video, std::make_unique<CPropertyEditItem>("FPS", CPropValue::FromReal(29.97), 110));
        m_audio = m_props.AddCategory("Audio", 111);
        m_enabled = m_props.AddItem(m_audio, std::make_unique<CPropertyCheckButtonItem>("Enabled", true, 118));
        Repaint();
    }
    void TearDown() override { m_host.DestroyWindow(); }

    void Repaint()
    {
        RedrawWindow(m_host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        CWidgetHost::Pump();
    }
    // The control answers list box messages, and its count covers only the rows now shown, not
    // those in collapsed categories.
    int Rows() const { return static_cast<int>(SendMessageA(m_props, LB_GETCOUNT, 0, 0)); }
    // A click at x within the item's row (x < 0: in the value column).
    void Click(CPropertyItem* item, int x = -1)
    {
        RECT rc;
        // An item hidden in a collapsed category has no rectangle, so clicking it fails the test
        // here. The assertion leaves this method only, not the test that called it.
        ASSERT_TRUE(m_props.GetItemRect(item, rc));
        const int cx = x >= 0 ? x : m_props.GetNameWidth() + 20;
        const LPARAM at = MAKELPARAM(cx, (rc.top + rc.bottom) / 2);
        SendMessageA(m_props, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(m_props, WM_LBUTTONUP, 0, at);
        CWidgetHost::Pump();
    }
    // Replaces the editor's whole text at once, without key messages. An editor must be open, and
    // nothing is committed until a key is sent.
    void Type(const char* text) { SetWindowTextA(m_props.GetEditor(), text); }

    CWidgetHost m_host;
    CPropertyListCtrl m_props;
    CCategoryProperty* m_general = nullptr;
    CCategoryProperty* m_video = nullptr;
    CCategoryProperty* m_audio = nullptr;
    CPropertyItem* m_type = nullptr;
    CPropertyItem* m_start = nullptr;
    CPropertyItem* m_bitrate = nullptr;
    CPropertyItem* m_fps = nullptr;
    CPropertyItem* m_enabled = nullptr;
};

TEST_F(PropertyListTest, CategoriesCollapseAndExpand)
{
    // Three categories and five items, with everything expanded.
    EXPECT_EQ(8, Rows());
    Click(m_video, 5);  // the fold box
    EXPECT_FALSE(static_cast<CCategoryProperty*>(m_video)->IsExpanded());
    // Video holds two items, so 8 - 2 rows are left.
    EXPECT_EQ(6, Rows());
    RECT rc;
    EXPECT_FALSE(m_props.GetItemRect(m_bitrate, rc));
    ASSERT_NE(nullptr, m_host.Last(PIN_EXPANDED));
    EXPECT_EQ(m_video, m_host.Last(PIN_EXPANDED)->prop);

    // Double click on the category opens it again.
    RECT cat;
    ASSERT_TRUE(m_props.GetItemRect(m_video, cat));
    // At x = 60 the double click lands on the category's name, well away from the fold box at 5.
    SendMessageA(m_props, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(60, (cat.top + cat.bottom) / 2));
    EXPECT_EQ(8, Rows());
    EXPECT_TRUE(m_props.Expand(static_cast<CCategoryProperty*>(m_general), false));
    EXPECT_EQ(6, Rows());
    EXPECT_EQ(m_bitrate, m_props.FindByData(107));
    // No item was added with 116, and an unknown number gives null.
    EXPECT_EQ(nullptr, m_props.FindByData(116));
}

TEST_F(PropertyListTest, IntegerEditCommitsOnEnterAndEscCancels)
{
    Click(m_bitrate);
    ASSERT_NE(nullptr, m_props.GetEditor());
    EXPECT_EQ(m_props.GetEditor(), GetFocus());
    ASSERT_NE(nullptr, m_host.Last(PIN_SELCHANGED));
    EXPECT_EQ(m_bitrate, m_host.Last(PIN_SELCHANGED)->prop);
    // The blanks around the number must be ignored when it is read.
    Type(" 640000 ");
    m_host.Key(m_props.GetEditor(), VK_RETURN);
    EXPECT_EQ(nullptr, m_props.GetEditor());
    EXPECT_EQ(640000, m_bitrate->GetValue().intValue);
    // Stops the test if the count is off, as the later checks build on this 1.
    ASSERT_EQ(1, m_host.Count(PIN_ITEMCHANGED));
    EXPECT_EQ(m_bitrate, m_host.Last(PIN_ITEMCHANGED)->prop);
    EXPECT_TRUE(m_host.commands.empty());

    Click(m_bitrate);
    Type("1");
    m_host.Key(m_props.GetEditor(), VK_ESCAPE);
    EXPECT_EQ(nullptr, m_props.GetEditor());
    EXPECT_EQ(640000, m_bitrate->GetValue().intValue);
    // Esc has discarded the "1", so the count has not moved.
    EXPECT_EQ(1, m_host.Count(PIN_ITEMCHANGED));
    EXPECT_TRUE(m_host.commands.empty());

    // Not an integer: the edit stays open on it and nothing changes.
    Click(m_bitrate);
    Type("12x");
    m_host.Key(m_props.GetEditor(), VK_RETURN);
    ASSERT_NE(nullptr, m_props.GetEditor());
    EXPECT_EQ(640000, m_bitrate->GetValue().intValue);
    // The editor is still the one from the failed attempt. A decimal is refused too, because the
    // item holds an integer.
    Type("25.5");
    m_host.Key(m_props.GetEditor(), VK_RETURN);
    EXPECT_NE(nullptr, m_props.GetEditor());
    // Closes the editor that the refused text kept open, so the next click starts afresh.
    m_host.Key(m_props.GetEditor(), VK_ESCAPE);

    // A real item reads decimals; a text item takes the text as typed.
    Click(m_fps);
    Type("25");
    m_host.Key(m_props.GetEditor(), VK_RETURN);
    // The item stays real although "25" would also read as an integer.
    EXPECT_EQ(CPropValue::Real, m_fps->GetValue().type);
    EXPECT_DOUBLE_EQ(25.0, m_fps->GetValue().realValue);
    Click(m_start);
    Type("01:00:00");
    m_host.Key(m_props.GetEditor(), VK_RETURN);
    EXPECT_EQ("01:00:00", m_start->GetValue().text);
    // One each for the bitrate, the FPS and the start time; the cancelled and refused edits added
    // none.
    EXPECT_EQ(3, m_host.Count(PIN_ITEMCHANGED));
}

TEST_F(PropertyListTest, DisabledAndReadOnlyItemsRefuseEditingAndCheckItemsToggle)
{
    m_props.EnableItem(m_bitrate, false);
    Click(m_bitrate);
    EXPECT_EQ(nullptr, m_props.GetEditor());
    // Being disabled blocks the direct call as well as the click.
    EXPECT_FALSE(m_props.BeginEdit(m_bitrate));
    Click(m_type);
    EXPECT_EQ(nullptr, m_props.GetEditor());
    m_props.EnableItem(m_bitrate, true);
    EXPECT_TRUE(m_props.BeginEdit(m_bitrate));
    // Ends the edit without reporting a change, which the final count of 1 relies on.
    m_props.EndEdit(false);

    // The item starts as true, and one click in the value column flips it with no editor involved.
    Click(m_enabled);
    EXPECT_FALSE(m_enabled->GetValue().boolValue);
    ASSERT_NE(nullptr, m_host.Last(PIN_ITEMCHANGED));
    EXPECT_EQ(m_enabled, m_host.Last(PIN_ITEMCHANGED)->prop);
    m_props.EnableItem(m_enabled, false);
    Click(m_enabled);
    EXPECT_FALSE(m_enabled->GetValue().boolValue);
    // The click on the disabled check item changed nothing and was not reported.
    EXPECT_EQ(1, m_host.Count(PIN_ITEMCHANGED));
}

TEST_F(PropertyListTest, ScreenshotShowsValuesAndDisabledItemsGreyed)
{
    m_props.EnableItem(m_fps, false);
    Repaint();
    CWindowShot shot;
    ASSERT_TRUE(shot.Capture(m_props));
    EXPECT_TRUE(shot.SavePng("shots/property_list.png"));
    RECT bitrate, fps;
    ASSERT_TRUE(m_props.GetItemRect(m_bitrate, bitrate));
    ASSERT_TRUE(m_props.GetItemRect(m_fps, fps));
    // Leaves the name column out, so only the pixels of the values are counted.
    bitrate.left = fps.left = m_props.GetNameWidth() + 1;
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    // Compares exact colours, since the solid parts of the glyphs carry the pure text colour. The
    // greyed value may not contain a single such pixel.
    EXPECT_GT(shot.Count(bitrate, [&](COLORREF c) { return c == text; }), 10);
    EXPECT_EQ(0, shot.Count(fps, [&](COLORREF c) { return c == text; }));
    EXPECT_GT(shot.Count(fps, [&](COLORREF c) { return c == grey; }), 5);
    // Category rows span the list in the face colour.
    RECT video;
    ASSERT_TRUE(m_props.GetItemRect(m_video, video));
    // Looks 3 pixels in from the right edge, far beyond the name column, to show that the fill
    // reaches across the row.
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), shot.At(video.right - 3, (video.top + video.bottom) / 2));
}

} // namespace

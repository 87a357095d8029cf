// Toolbars: the resource description and its bitmap strip, image lists from 24- and 32-bit
// strips, texts from string resources, button layouts (stretch, hosted window, short record)
// and the XP painting of checked, hot and separator buttons on the screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/DibCanvas.h"
#include "tests/support/TestScratch.h"
#include "tests/uilib/controls/BarsTestKit.h"
#include "uilib/include/Lacquera.h"

namespace {

// Runs the toolbar wrappers against real toolbar windows inside a host made for each test.
// ToolbarTest covers resources, image lists and button records; ToolbarLayoutTest builds on it
// with three text buttons and sends layout records as messages. A test calls MakeToolbar or Build
// before anything else, because the other calls need the window it creates. Destroying the host in
// TearDown takes its child toolbars along. Expected positions are mostly derived from the buttons'
// current rectangles, so font-dependent text widths do not matter.
const uint32_t kWhite = 0xFFFFFFFF;

class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_BAR_CLASSES};
        InitCommonControlsEx(&init);
        m_host = kvtest::MakeHost(420, 160);
        ASSERT_NE(m_host, nullptr);
    }
    void TearDown() override { DestroyWindow(m_host); }

    // A list-style flat toolbar across the host's top.
    bool MakeToolbar(CToolbarWindow32 &bar, int width, DWORD extra = 0)
    {
        const RECT rect = {0, 0, width, 30};
        // The CCS_ flags stop the control from fitting itself to the parent, so the toolbar really
        // is `width` pixels wide; the stretch tests calculate with that number.
        return bar.Create(WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NODIVIDER | CCS_NOPARENTALIGN | extra, rect,
                          m_host, 77) != FALSE;
    }

    HWND m_host = nullptr;
};

TEST_F(ToolbarTest, ResourceGivesTwoImagesAndASeparatorFromAStripSplitInTwo)
{
    CToolbarWindow32 bar;
    ASSERT_TRUE(MakeToolbar(bar, 300));
    ASSERT_TRUE(bar.LoadToolBar(GetModuleHandleW(nullptr), "TB24"));
    ASSERT_EQ(bar.GetButtonCount(), 3);
    TBBUTTON b[3] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(bar.GetButton(i, &b[i]));
    EXPECT_EQ(b[0].idCommand, 10);
    EXPECT_EQ(b[0].iBitmap, 0);
    EXPECT_TRUE(b[1].fsStyle & BTNS_SEP);
    EXPECT_EQ(b[2].idCommand, 11);
    EXPECT_EQ(b[2].iBitmap, 1);
    ASSERT_NE(bar.m_hImageList, nullptr);
    EXPECT_EQ(bar.GetImageList(), bar.m_hImageList);
    // Three buttons but two images: the separator uses none, so command 11 at index 2 has image 1.
    EXPECT_EQ(ImageList_GetImageCount(bar.m_hImageList), 2);
    int w = 0, h = 0;
    ImageList_GetIconSize(bar.m_hImageList, &w, &h);
    EXPECT_EQ(w, 16);  // the strip is 32 pixels wide
    EXPECT_EQ(h, 16);
}

TEST_F(ToolbarTest, StripsAreMaskedOnLightGreyOrKeepTheirAlpha)
{
    struct Case {
        const char *name;
        int image;
        POINT inside, outside;
        COLORREF insideColour;
    } cases[] = {
        {"TB24", 0, {8, 8}, {1, 1}, RGB(255, 0, 0)},
        {"TB24", 1, {8, 8}, {14, 2}, RGB(0, 0, 255)},
        {"TB32", 0, {3, 5}, {12, 5}, RGB(0, 255, 0)},
    };
    // Each image is drawn transparently on a white 16 by 16 canvas. A masked or fully transparent
    // pixel therefore stays white, while an opaque one shows its own colour.
    for (const Case &c : cases) {
        CToolbarWindow32 bar;
        ASSERT_TRUE(MakeToolbar(bar, 300));
        ASSERT_TRUE(bar.LoadToolBar(GetModuleHandleW(nullptr), c.name)) << c.name;
        kvtest::CDibCanvas canvas(16, 16, kWhite);
        ASSERT_TRUE(ImageList_Draw(bar.m_hImageList, c.image, canvas.Dc(), 0, 0, ILD_TRANSPARENT));
        const kvtest::CPixelImage pixels = canvas.Pixels();
        EXPECT_EQ(pixels.Color(c.inside.x, c.inside.y), c.insideColour) << c.name << " image " << c.image;
        EXPECT_EQ(pixels.Color(c.outside.x, c.outside.y), RGB(255, 255, 255)) << c.name << " image " << c.image;
        // Every round makes a toolbar with the same child id on the same host, so the old one goes
        // before the next is created.
        DestroyWindow(bar.m_hWnd);
    }
}

TEST_F(ToolbarTest, ImageListOfNoButtonsIsRefused)
{
    CToolbarWindow32 bar;
    ASSERT_TRUE(MakeToolbar(bar, 300));
    // The last argument is the number of images in the strip. Two images in 32 pixels are 16 wide
    // each; zero images leave no width to work out.
    EXPECT_FALSE(bar.LoadImageList(GetModuleHandleW(nullptr), "TB24", 0));
    EXPECT_EQ(bar.m_hImageList, nullptr);
    EXPECT_FALSE(bar.LoadImageList(GetModuleHandleW(nullptr), "NOSUCHSTRIP", 2));
}

TEST_F(ToolbarTest, ButtonsAddedThroughTheWrappersKeepTheirFields)
{
    // The platform reads the records with the size Create announced.
    CToolbarWindow32 bar;
    ASSERT_TRUE(MakeToolbar(bar, 300));
    TBBUTTON buttons[3] = {};
    for (int i = 0; i < 3; ++i) {
        buttons[i].iBitmap = I_IMAGENONE;
        buttons[i].idCommand = 100 + i;
        buttons[i].fsState = TBSTATE_ENABLED;
        // A different value in each record, 0x1000 to 0x1002, shows up records that were read at
        // the wrong stride or mixed up.
        buttons[i].dwData = DWORD_PTR(0x1000 + i);
        // Minus one means no text; zero would be the index of the first string in the toolbar's
        // list.
        buttons[i].iString = -1;
    }
    ASSERT_TRUE(bar.AddButtons(3, buttons));
    ASSERT_EQ(bar.GetButtonCount(), 3);
    for (int i = 0; i < 3; ++i) {
        TBBUTTON read = {};
        ASSERT_TRUE(bar.GetButton(i, &read));
        EXPECT_EQ(read.idCommand, 100 + i);
        EXPECT_EQ(read.dwData, DWORD_PTR(0x1000 + i));
        EXPECT_EQ(bar.CommandToIndex(UINT(100 + i)), i);
    }
    // These calls take command ids, not positions: 101 is the button at index 1.
    EXPECT_TRUE(bar.CheckButton(101));
    EXPECT_TRUE(bar.IsButtonChecked(101));
    EXPECT_TRUE(bar.EnableButton(102, FALSE));
    EXPECT_FALSE(bar.IsButtonEnabled(102));
}

TEST_F(ToolbarTest, ToolbarTextIsThePartAfterTheLastLineFeed)
{
    CToolbarWindow32 bar;
    ASSERT_TRUE(MakeToolbar(bar, 300));
    ASSERT_TRUE(bar.LoadToolBar(GetModuleHandleW(nullptr), "TB24"));
    // A writable array, because pszText is a pointer to non-const char. Button 11 gets this text
    // beforehand so that a button left alone can be told from one that was cleared.
    char keep[] = "Keep";
    TBBUTTONINFOA info = {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT;
    info.pszText = keep;
    ASSERT_TRUE(bar.SetButtonInfo(11, &info));
    bar.ShowToolBarText(GetModuleHandleW(nullptr), TRUE);
    char text[64] = "";
    bar.GetButtonText(10, text);
    EXPECT_STREQ(text, "Open");
    bar.GetButtonText(11, text);
    EXPECT_STREQ(text, "Keep");  // its string has no line feed
    bar.ShowToolBarText(GetModuleHandleW(nullptr), FALSE);
    // A marker is put in the buffer, so the "Keep" read before cannot be mistaken for the result.
    // Having no text may show as a length of zero or less or as an empty string, and both are
    // accepted.
    text[0] = 'x';
    text[1] = '\0';
    const int length = bar.GetButtonText(10, text);
    EXPECT_TRUE(length <= 0 || text[0] == '\0') << text;
}

class ToolbarLayoutTest : public ToolbarTest {
protected:
    // Three text buttons (ids 1, 2, 3) on an XP toolbar `width` wide.
    void Build(int width)
    {
        ASSERT_TRUE(MakeToolbar(m_bar, width, TBSTYLE_LIST | TBSTYLE_FLAT));
        // The strings follow one another and the list ends with an empty one: the literal's
        // implicit terminator comes after the written \0. The buttons then refer to them by index
        // 0, 1 and 2.
        m_bar.AddStrings("One\0Two\0Three\0");
        TBBUTTON buttons[3] = {};
        for (int i = 0; i < 3; ++i) {
            buttons[i].iBitmap = I_IMAGENONE;
            buttons[i].idCommand = i + 1;
            buttons[i].fsState = TBSTATE_ENABLED;
            buttons[i].fsStyle = BTNS_AUTOSIZE;
            buttons[i].iString = i;
        }
        ASSERT_TRUE(m_bar.AddButtons(3, buttons));
        // Most layout tests only measure, so custom drawing is off here; the painting test turns
        // it on again.
        m_bar.AutoCustomDraw(false);
    }
    int ButtonWidth(int index)
    {
        RECT r = {};
        m_bar.GetItemRect(index, &r);
        return r.right - r.left;
    }
    // `button` is a command id unless the record sets byIndex. Layout(2, ...) reaches the button
    // at index 1 by its id, and Layout(1, ...) with byIndex set reaches the same button by
    // position.
    LRESULT Layout(WPARAM button, TBBUTTONLAYOUT layout)
    {
        return SendMessageW(m_bar.m_hWnd, WM_SETTBBUTTONLAYOUT, button, reinterpret_cast<LPARAM>(&layout));
    }
    static TBBUTTONLAYOUT Record(UINT flags)
    {
        // Zeroing leaves no hosted window, no margins and addressing by command id; a test sets
        // only the fields it needs.
        TBBUTTONLAYOUT layout = {};
        layout.size = sizeof layout;
        layout.flags = flags;
        return layout;
    }
    CToolBarXP m_bar;
};

TEST_F(ToolbarLayoutTest, StretchButtonTakesTheFreeWidth)
{
    Build(400);
    const int before = ButtonWidth(1);
    RECT last = {};
    m_bar.GetItemRect(2, &last);
    // The free width is what lies to the right of the last button. If the buttons ended at 150,
    // 250 pixels would be free, the middle button would grow by 250 and the last one would end at
    // 400.
    const int free = 400 - last.right;
    ASSERT_GT(free, 0);
    ASSERT_EQ(Layout(2, Record(TBBL_STRETCH)), 1);
    EXPECT_EQ(ButtonWidth(1), before + free);
    m_bar.GetItemRect(2, &last);
    EXPECT_EQ(last.right, 400);
}

TEST_F(ToolbarLayoutTest, StretchButtonInANarrowToolbarKeepsOnePixel)
{
    // Three texts do not fit in 20 pixels, so there is no free width to hand out and the stretch
    // button shrinks to the lower limit of 1 instead of reaching zero or less.
    Build(20);
    TBBUTTONLAYOUT layout = Record(TBBL_STRETCH);
    layout.byIndex = 1;
    ASSERT_EQ(Layout(1, layout), 1);
    EXPECT_EQ(ButtonWidth(1), 1);
}

TEST_F(ToolbarLayoutTest, ShortRecordsAndMissingButtonsAreRefused)
{
    Build(400);
    TBBUTTONLAYOUT layout = Record(TBBL_STRETCH);
    // The last size is one byte below the full record, the nearest value that still has to be
    // refused.
    for (UINT size : {0u, 39u, UINT(sizeof(TBBUTTONLAYOUT) - 1)}) {
        layout.size = size;
        EXPECT_EQ(Layout(2, layout), 0) << size;
    }
    EXPECT_EQ(SendMessageW(m_bar.m_hWnd, WM_SETTBBUTTONLAYOUT, 2, 0), 0);
    // The record is complete here; the refusal comes from id 99, which no button has.
    EXPECT_EQ(Layout(99, Record(0)), 0);
    TBBUTTON read = {};
    // Index 1 is the button with id 2, the one the refused records named.
    m_bar.GetButton(1, &read);
    EXPECT_EQ(read.dwData, 0u);  // nothing attached by a refused record
}

TEST_F(ToolbarLayoutTest, HostedWindowSitsInsideItsButtonByTheMargins)
{
    Build(400);
    // Created as a child of the host, so finding the toolbar as its parent afterwards shows that
    // the layout call moved it.
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 10, 10, m_host, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    TBBUTTONLAYOUT layout = Record(TBBL_STRETCH);
    layout.hwnd = edit;
    // Four different margins, so that two swapped sides cannot pass unnoticed.
    layout.marginLeft = 2;
    layout.marginTop = 3;
    layout.marginRight = 4;
    layout.marginBottom = 5;
    ASSERT_EQ(Layout(3, layout), 1);
    EXPECT_EQ(GetParent(edit), m_bar.m_hWnd);
    RECT button = {}, placed = {};
    m_bar.GetItemRect(2, &button);
    GetWindowRect(edit, &placed);
    // Converts both corners of the rectangle from screen to toolbar client coordinates, the ones
    // GetItemRect uses.
    MapWindowPoints(nullptr, m_bar.m_hWnd, reinterpret_cast<POINT *>(&placed), 2);
    EXPECT_EQ(placed.left, button.left + 2);
    EXPECT_EQ(placed.top, button.top + 3);
    EXPECT_EQ(placed.right, button.right - 4);
    EXPECT_EQ(placed.bottom, button.bottom - 5);
}

TEST_F(ToolbarLayoutTest, CheckedHotAndSeparatorButtonsArePaintedInTheToolBarColours)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(kvtest::LoadTestTheme(dir.Path(), "[ToolBar]\nChecked = #FF0000; #0000FF\nHot = #00FF00; #FFFF00\n"
                                                  "Frame = #800080\nSeparatorDark = #00FFFF\n"
                                                  "SeparatorLight = #FF8000\n"));
    Build(400);
    m_bar.AutoCustomDraw(true);
    // A separator layout on button 1 turns it into an etched line.
    ASSERT_EQ(Layout(1, Record(TBBL_SEPARATOR)), 1);
    m_bar.CheckButton(2);
    // SetHotItem takes a position while CheckButton takes a command id. The same number 2
    // therefore checks the button at index 1 and makes the one at index 2 hot.
    m_bar.SetHotItem(2);
    InvalidateRect(m_bar.m_hWnd, nullptr, TRUE);
    UpdateWindow(m_bar.m_hWnd);
    kvtest::CChildPixels pixels(m_host, m_bar.m_hWnd);
    ASSERT_TRUE(pixels.Ok());
    EXPECT_TRUE(kvtest::SavePng(pixels.Shot(), dir.File("toolbar.png")));
    RECT sep = {}, checked = {}, hot = {};
    m_bar.GetItemRect(0, &sep);
    m_bar.GetItemRect(1, &checked);
    m_bar.GetItemRect(2, &hot);
    // The gradient samples lie a row or two inside the button, where the colour has already moved
    // away from its end value, hence the tolerance of 24.
    auto expectNear = [&](int x, int y, COLORREF expect) {
        const COLORREF got = pixels.At(x, y);
        EXPECT_TRUE(kvtest::ColorNear(got, expect, 24))
            << "(" << x << ", " << y << ") " << kvtest::ColorText(got) << " expected " << kvtest::ColorText(expect);
    };
    // The separator button: dark line at left + 3, light line at left + 4 one row lower.
    expectNear(sep.left + 3, sep.top + 5, RGB(0, 255, 255));
    expectNear(sep.left + 4, sep.top + 5, RGB(255, 128, 0));
    // Checked: red at the top to blue at the bottom inside a purple frame.
    expectNear(checked.left, checked.top + 5, RGB(128, 0, 128));
    expectNear(checked.left + 2, checked.top + 1, RGB(255, 0, 0));
    expectNear(checked.left + 2, checked.bottom - 2, RGB(0, 0, 255));
    // Hot (and not checked): green to yellow.
    expectNear(hot.left + 2, hot.top + 1, RGB(0, 255, 0));
    expectNear(hot.left + 2, hot.bottom - 2, RGB(255, 255, 0));
    LoadColorScheme(dir.File("absent.thm").c_str(), 0);
}

} // namespace

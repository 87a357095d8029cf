// XP menu items measured and drawn into DIB sections through IMenu, in the colours of a theme
// written by the test: separators, the width rule, accelerator column, disabled text, check
// mark, side bar, selected bar, and a picture answered through "MenuXP::GetImage".
#include <gtest/gtest.h>

#include <string>

#include "tests/support/DibCanvas.h"
#include "tests/support/TestScratch.h"
#include "tests/uilib/controls/BarsTestKit.h"
#include "uilib/include/Lacquera.h"

namespace {

// Each role has its own colour, so an exact match names the part that was drawn. Disabled text is
// red here despite the constant's name, because a real grey could be mistaken for a blended edge
// of black text.
const COLORREF kBack = RGB(240, 240, 240), kBar = RGB(255, 255, 0), kFrame = RGB(128, 0, 128),
               kText = RGB(0, 0, 0), kSelText = RGB(0, 0, 160), kGrey = RGB(255, 0, 0), kSepColour = RGB(0, 160, 0),
               kSideStart = RGB(0, 0, 255), kSideEnd = RGB(0, 255, 255), kCheck = RGB(255, 128, 0);

// These entries must stay in step with the constants above: the tests compare pixels with those,
// not with the theme text.
const char kTheme[] = "[Menu]\nBackGround = #F0F0F0\nSelectedBar = #FFFF00\nFrame = #800080\nText = #000000\n"
                      "SelectedText = #0000A0\nDisabledText = #FF0000\nSeparator = #00A000\n"
                      "SideBar = #0000FF; #00FFFF\nCheckMark = #FF8000\nSelectedMark = #FF8000\n";

// The size of the item rectangle given to DrawItem; the pixel positions in the tests are worked
// out from it.
const int kWidth = 200, kHeight = 24;
const UINT kOpen = 100, kCut = 101, kSep = 102, kPicture = 103;

// The owner answers "MenuXP::GetImage" for kPicture with a red image list.
HIMAGELIST g_pictures;

// Takes over the host window's procedure. For other ids the structure is left as it came, which
// means no picture, and other messages get the default handling.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_MENUXP_GETIMAGE) {
        auto *image = reinterpret_cast<MENUXPIMAGE *>(lp);
        if (image->id == kPicture) {
            image->kind = MENUXPIMAGE_IMAGELIST;
            image->handle = g_pictures;
            image->index = 0;
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class MenuDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = new kvtest::CScratchDir(kvtest::ScratchForCurrentTest());
        ASSERT_TRUE(kvtest::LoadTestTheme(m_dir->Path(), kTheme));
        m_menu = static_cast<IMenu *>(lqaCreateInstance(IID_IMenu));
        ASSERT_NE(m_menu, nullptr);
        m_popup = CreatePopupMenu();
        AppendMenuW(m_popup, MF_STRING, kOpen, L"&Open\tCtrl+O");
        AppendMenuW(m_popup, MF_STRING | MF_GRAYED, kCut, L"Cu&t");
        AppendMenuW(m_popup, MF_SEPARATOR, kSep, nullptr);
        AppendMenuW(m_popup, MF_STRING, kPicture, L"Picture");
        m_owner = kvtest::MakeHost(200, 100);
        // Installed before PrepareMenu is given the owner, so any request for a picture already
        // reaches OwnerProc.
        SetWindowLongPtrW(m_owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerProc));
        // Called once all four items are in the menu. The tests then call MeasureItem and DrawItem
        // directly by item id, so no popup is ever opened.
        m_menu->PrepareMenu(m_popup, m_owner);
    }
    void TearDown() override
    {
        // SetUp can stop at an assertion before the menu object exists, and TearDown still runs.
        if (m_menu)
            m_menu->Release();
        DestroyMenu(m_popup);
        DestroyWindow(m_owner);
        LoadColorScheme(m_dir->File("absent.thm").c_str(), 0);
        // Last, because the scheme path above is taken from the directory object.
        delete m_dir;
    }
    kvtest::CPixelImage Draw(UINT id, UINT state)
    {
        // The canvas starts in a mid grey that is not in the theme, so a pixel the item fails to
        // paint cannot pass as background.
        kvtest::CDibCanvas canvas(kWidth, kHeight, 0xFF808080);
        DRAWITEMSTRUCT draw = {};
        draw.CtlType = ODT_MENU;
        draw.itemID = id;
        draw.itemState = state;
        // For menu items hwndItem carries the HMENU, not a window.
        draw.hwndItem = reinterpret_cast<HWND>(m_popup);
        draw.hDC = canvas.Dc();
        SetRect(&draw.rcItem, 0, 0, kWidth, kHeight);
        m_menu->DrawItem(&draw);
        kvtest::CPixelImage pixels = canvas.Pixels();
        // The name carries id and state: kOpen drawn with ODS_SELECTED, which is 1, becomes
        // item100_1.png.
        kvtest::SavePng(pixels, m_dir->File("item" + std::to_string(id) + "_" + std::to_string(state) + ".png"));
        return pixels;
    }
        static MEASUREITEMSTRUCT Measuring(UINT id)
    {
        MEASUREITEMSTRUCT measure = {};
        measure.CtlType = ODT_MENU;
        measure.itemID = id;
        return measure;
    }
    // Text width in the system's menu font, measured by the test.
    static int TextWidth(const wchar_t *text, UINT flags = 0)
    {
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        HFONT font = CreateFontIndirectW(&metrics.lfMenuFont);
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        RECT r = {0, 0, 0, 0};
        // DT_CALCRECT measures without drawing. The ampersand adds no width, as it is read as a
        // prefix, and DT_EXPANDTABS gives the tab before the accelerator its width.
        DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | flags);
        // A font must be out of the device context before it can be deleted.
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        return r.right - r.left;
    }
    // Counts exact matches over the full height in columns x0 to x1 - 1. Smoothed edge pixels are
    // blends and do not count, so tests ask for more than none, or for none at all.
    static int Count(const kvtest::CPixelImage &p, int x0, int x1, COLORREF colour)
    {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = x0; x < x1; ++x)
                n += p.Color(x, y) == colour;
        return n;
    }

    kvtest::CScratchDir *m_dir = nullptr;
    IMenu *m_menu = nullptr;
    HMENU m_popup = nullptr;
    HWND m_owner = nullptr;
};

TEST_F(MenuDrawTest, SeparatorIsFiveHighAndItemsFollowTheWidthRule)
{
    MEASUREITEMSTRUCT measure = Measuring(kSep);
    m_menu->MeasureItem(&measure);
    EXPECT_EQ(measure.itemHeight, 5u);
    EXPECT_EQ(measure.itemWidth, 0u);
    struct Case {
        UINT id;
        const wchar_t *text;
    } cases[] = {{kOpen, L"&Open\tCtrl+O"}, {kPicture, L"Picture"}};
    for (const Case &c : cases) {
        MEASUREITEMSTRUCT item = Measuring(c.id);
        m_menu->MeasureItem(&item);
        // text + 2 x text margin (8) + icon (16) + 2 x icon margin (4) + 21
        EXPECT_EQ(int(item.itemWidth), TextWidth(c.text) + 16 + 16 + 8 + 21) << c.id;
        EXPECT_GE(item.itemHeight, 20u);  // icon 16 + 2 x vertical margin 2
    }
    // Without XP style: icon 13, margins 0 and 4.
    EXPECT_EQ(m_menu->SetXPStyle(0), 13);
    MEASUREITEMSTRUCT plain = Measuring(kPicture);
    m_menu->MeasureItem(&plain);
    // The same rule with smaller parts: 2 x 4 for the margin, nothing for the zero margin, a
    // 13-pixel icon and the fixed 21.
    EXPECT_EQ(int(plain.itemWidth), TextWidth(L"Picture") + 8 + 13 + 21);
    // SetXPStyle returns the icon size of the style just set, so 16 shows that the XP measures are
    // back.
    EXPECT_EQ(m_menu->SetXPStyle(1), 16);
}

TEST_F(MenuDrawTest, SeparatorLineStartsAfterTheSideBarInTheSeparatorColour)
{
    const kvtest::CPixelImage p = Draw(kSep, 0);
    const int mid = kHeight / 2;
    // The side bar runs on through the separator, so the column has no gap between items.
    EXPECT_EQ(p.Color(0, 2), kSideStart);
    EXPECT_EQ(p.Color(31, mid), kBack);  // side bar 24 + text margin 8
    EXPECT_EQ(p.Color(32, mid), kSepColour);
    EXPECT_EQ(p.Color(kWidth - 1, mid), kSepColour);
    // One row above the middle is background again, so the line is not thicker upwards.
    EXPECT_EQ(p.Color(40, mid - 1), kBack);
}

TEST_F(MenuDrawTest, PlainItemHasSideBarGradientAndAcceleratorBeforeTheEdge)
{
    const kvtest::CPixelImage p = Draw(kOpen, ODS_NOACCEL);
    EXPECT_EQ(p.Color(0, 10), kSideStart);
    // Column 23 is the last of the 24-pixel side bar, close to the end colour but not necessarily
    // equal to it.
    EXPECT_TRUE(kvtest::ColorNear(p.Color(23, 10), kSideEnd, 16)) << kvtest::ColorText(p.Color(23, 10));
    EXPECT_EQ(p.Color(kWidth - 1, 0), kBack);
    // "Ctrl+O" ends right-aligned 21 pixels before the right edge.
    const int accel = TextWidth(L"Ctrl+O");
    // Columns 179 to 199 must hold no text. The check on 176 to 178 further down then shows that
    // the accelerator really ends at that margin rather than somewhere left of it.
    EXPECT_EQ(Count(p, kWidth - 21, kWidth, kText), 0);
    EXPECT_GT(Count(p, kWidth - 21 - accel, kWidth - 21, kText), 0);
    EXPECT_GT(Count(p, kWidth - 21 - 3, kWidth - 21, kText), 0);
    EXPECT_GT(Count(p, 32, 32 + TextWidth(L"Open"), kText), 0);
}

TEST_F(MenuDrawTest, SelectedItemIsABarInAFrameWithTheSelectedText)
{
    const kvtest::CPixelImage p = Draw(kOpen, ODS_SELECTED);
    EXPECT_EQ(p.Color(0, 0), kFrame);
    EXPECT_EQ(p.Color(kWidth - 1, kHeight - 1), kFrame);
    EXPECT_EQ(p.Color(2, 10), kBar);  // no side bar under a selected item
    EXPECT_EQ(p.Color(kWidth - 5, 2), kBar);
    EXPECT_GT(Count(p, 32, kWidth, kSelText), 0);
    // None of the normal text colour may remain, so the text is not drawn twice.
    EXPECT_EQ(Count(p, 32, kWidth, kText), 0);
}

TEST_F(MenuDrawTest, GrayedItemUsesTheDisabledColourEvenWhenSelected)
{
    // The disabled state wins over the selection: the same text colour in both rounds, and near
    // the right edge background where a selected item would have its bar.
    for (UINT state : {UINT(ODS_GRAYED), UINT(ODS_GRAYED | ODS_SELECTED)}) {
        const kvtest::CPixelImage p = Draw(kCut, state);
        EXPECT_GT(Count(p, 32, kWidth, kGrey), 0) << state;
        EXPECT_EQ(Count(p, 32, kWidth, kText) + Count(p, 32, kWidth, kSelText), 0) << state;
        EXPECT_EQ(p.Color(kWidth - 2, 2), kBack) << state;
    }
}

TEST_F(MenuDrawTest, CheckedItemDrawsAFramedBoxAndTick)
{
    const kvtest::CPixelImage p = Draw(kPicture, ODS_CHECKED);
    // The cell (4, 2)-(20, 18) inflated by 2: box (2, 0)-(22, 20), framed, filled, ticked.
    EXPECT_EQ(p.Color(2, 0), kFrame);
    // The box's right and bottom edges are exclusive, so its last pixel is (21, 19).
    EXPECT_EQ(p.Color(21, 19), kFrame);
    EXPECT_EQ(p.Color(4, 3), kCheck);
    // Written as the box's corner (2, 0) plus an offset within the box: (8, 11) here and (12, 7)
    // for the point further up the tick's right arm.
    EXPECT_EQ(p.Color(2 + 8, 0 + 11), kFrame);  // the tick's lowest corner
    EXPECT_EQ(p.Color(2 + 12, 0 + 7), kFrame);
}

TEST_F(MenuDrawTest, OwnerAnswersThePicture)
{
    // OwnerProc hands out this global, so it must be filled before the first Draw and stay alive
    // until the last one.
    g_pictures = ImageList_Create(16, 16, ILC_COLOR32, 1, 0);
    ASSERT_NE(g_pictures, nullptr);
    HICON red = nullptr;
    {
        kvtest::CDibCanvas colour(16, 16, 0xFFFF0000);
        HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
        ICONINFO info = {TRUE, 0, 0, mask, nullptr};
        // Borrowed from the canvas, which goes on owning it, so it is not deleted here.
        // CreateIconIndirect copies both bitmaps, so the icon outlives the canvas and the mask.
        HBITMAP bits = static_cast<HBITMAP>(GetCurrentObject(colour.Dc(), OBJ_BITMAP));
        info.hbmColor = bits;
        red = CreateIconIndirect(&info);
        DeleteObject(mask);
    }
    ASSERT_NE(red, nullptr);
    ImageList_AddIcon(g_pictures, red);
    const kvtest::CPixelImage p = Draw(kPicture, 0);
    // The icon cell starts at (4, 2) and is 16 pixels wide, so 8 further each way is its centre.
    EXPECT_EQ(p.Color(4 + 8, 2 + 8), RGB(255, 0, 0));
    // A greyed item must not show the picture in its full colour.
    const kvtest::CPixelImage grey = Draw(kPicture, ODS_GRAYED);
    EXPECT_NE(grey.Color(4 + 8, 2 + 8), RGB(255, 0, 0));
    // The owner leaves kOpen unanswered, so the red must not turn up in its cell; a picture kept
    // from the previous item would show here.
    const kvtest::CPixelImage none = Draw(kOpen, 0);
    EXPECT_NE(none.Color(4 + 8, 2 + 8), RGB(255, 0, 0));
    ImageList_Destroy(g_pictures);
    g_pictures = nullptr;
    DestroyIcon(red);
}

} // namespace

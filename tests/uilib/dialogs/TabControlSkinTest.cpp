// CustomizeTabControl on a real tab control: skin files and images written by the test,
// the control's own painting read back through WM_PRINTCLIENT.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "tests/support/PngFixture.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "tests/uilib/dialogs/ControlPictures.h"
#include "uilib/include/Lacquera.h"

namespace {

// The three colours lie far apart, so a tolerance of 2 still tells parent, plain tab and selected
// tab from each other.
const COLORREF kParent = RGB(30, 160, 60);
const COLORREF kItem = RGB(200, 0, 0);
const COLORREF kSelected = RGB(0, 0, 200);

// Pieces are x, y, width, height in the image: plain tabs use x 0 to 30, selected tabs 30 to 60.
// Only the Left piece of [Item] takes leftHeight, so a test can change the tab height with one
// number; strip is the colour behind the tabs.
std::string Skin(const std::string &image, int leftHeight, const std::string &strip)
{
    const std::string h = std::to_string(leftHeight);
    return "[General]\r\nImage = " + image + "\r\nBackground Color = " + strip +
           "\r\nHighlight Background Color = #FFFFFF\r\nFrame Color = #000000\r\n"
           "[Item]\r\nLeft = 0, 0, 10, " + h + "\r\nMiddle = 10, 0, 10, 20\r\nRight = 20, 0, 10, 20\r\n"
           "[Hot Item]\r\nLeft = 0, 0, 10, 20\r\nMiddle = 10, 0, 10, 20\r\nRight = 20, 0, 10, 20\r\n"
           "[Selected Item]\r\nLeft = 30, 0, 10, 20\r\nMiddle = 40, 0, 10, 20\r\nRight = 50, 0, 10, 20\r\n"
           "[Hot Selected Item]\r\nLeft = 30, 0, 10, 20\r\nMiddle = 40, 0, 10, 20\r\nRight = 50, 0, 10, 20\r\n";
}

class TabControlSkin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window class belongs to the process, not to one test, so it is registered once and
        // kept for the later tests.
        static bool s_registered = false;
        if (!s_registered) {
            s_registered = true;
            INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TAB_CLASSES};
            InitCommonControlsEx(&icc);
            WNDCLASSW wc = {};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"lqa.TabParent";
            wc.hbrBackground = CreateSolidBrush(kParent);
            RegisterClassW(&wc);
        }
        ASSERT_TRUE(m_dir.Ok());
        // The left half is 0xC80000, which is kItem (200, 0, 0), and the right half 0x0000C8,
        // which is kSelected. A pixel read back thus tells which section of the skin was drawn.
        ASSERT_TRUE(kvtest::WritePng(m_dir.File("tabs.png"), 60, 20, [](int x, int) {
            return x < 30 ? 0xFFC80000u : 0xFF0000C8u;
        }));
        m_parent = CreateWindowExW(0, L"lqa.TabParent", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 150, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        m_tab = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE, 10, 10, 260, 100, m_parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(m_tab);
        for (const wchar_t *name : {L"One", L"Two", L"Three"}) {
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t *>(name);
            // Index 9 lies beyond the three tabs, so each one is put after those already there and
            // index 0 stays "One".
            SendMessageW(m_tab, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
        }
        // Taken before a skin is applied; the tests compare with it to see whether the control is
        // subclassed.
        m_original = GetWindowLongPtrW(m_tab, GWLP_WNDPROC);
    }
    void TearDown() override { DestroyWindow(m_parent); }

    // The skin file lands beside tabs.png, which it names without a folder.
    std::string Write(const std::string &name, const std::string &text)
    {
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(kvtest::WriteTextFile(path, text));
        return path;
    }
    kvtest::CScratchDir m_dir = kvtest::ScratchForCurrentTest();
    HWND m_parent = nullptr, m_tab = nullptr;
    LONG_PTR m_original = 0;
};

TEST_F(TabControlSkin, BadImageLeavesAnUnskinnedControlAndUnskinsASkinnedOne)
{
    const std::string bad = Write("bad.tab", Skin("missing.png", 20, "#C0C0C0"));
    EXPECT_EQ(CustomizeTabControl(m_tab, bad.c_str()), 0);
    EXPECT_EQ(GetWindowLongPtrW(m_tab, GWLP_WNDPROC), m_original);

    const std::string good = Write("good.tab", Skin("tabs.png", 20, "#C0C0C0"));
    ASSERT_EQ(CustomizeTabControl(m_tab, good.c_str()), 1);
    EXPECT_NE(GetWindowLongPtrW(m_tab, GWLP_WNDPROC), m_original);
    // In a 64-bit build this value is 4294967295 and not -1, so a sign-extended answer would fail.
    EXPECT_EQ(SendMessageW(m_tab, WM_USER + 100, 1, 0), LRESULT(0xFFFFFFFFu));
    // Common controls older than 6.0 (Wine's report 5.81) need hot tracking turned on.
    EXPECT_NE(GetWindowLongW(m_tab, GWL_STYLE) & TCS_HOTTRACK, 0);

    // This time the control already has a skin. The failed call must take off both the window
    // procedure and the property, not leave the earlier skin in place.
    EXPECT_EQ(CustomizeTabControl(m_tab, bad.c_str()), 0);
    EXPECT_EQ(GetWindowLongPtrW(m_tab, GWLP_WNDPROC), m_original);
    EXPECT_EQ(GetPropW(m_tab, L"Lacquera::TabControl"), nullptr);
}

TEST_F(TabControlSkin, TabsWithoutHeightAreRefused)
{
    // A Left piece 20 high gives tabs 16 high in the test below, 4 less than the piece, so a piece
    // 4 high leaves nothing to draw.
    const std::string flat = Write("flat.tab", Skin("tabs.png", 4, "#C0C0C0"));
    EXPECT_EQ(CustomizeTabControl(m_tab, flat.c_str()), 0);
    EXPECT_EQ(GetWindowLongPtrW(m_tab, GWLP_WNDPROC), m_original);
}

TEST_F(TabControlSkin, SelectedTabAndStripColours)
{
    const std::string opaque = Write("opaque.tab", Skin("tabs.png", 20, "#C0C0C0"));
    ASSERT_EQ(CustomizeTabControl(m_tab, opaque.c_str()), 1);
    // With the second tab selected, one picture holds a plain tab, a selected tab and the border
    // between them.
    SendMessageW(m_tab, TCM_SETCURSEL, 1, 0);
    RECT first, second;
    SendMessageW(m_tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageW(m_tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(first.bottom - first.top, 16);
    kvtest::CPixelImage p = kvtest::PrintClient(m_tab);
    ASSERT_FALSE(p.Empty());
    EXPECT_TRUE(kvtest::ColorNear(p.Color(first.left + 3, 2), kItem, 2)) << kvtest::ColorText(p.Color(first.left + 3, 2));
    EXPECT_TRUE(kvtest::ColorNear(p.Color(second.left + 3, 2), kSelected, 2));
    // Widened by 2 on each side, the selected tab covers its neighbour's last pixel.
    EXPECT_TRUE(kvtest::ColorNear(p.Color(first.right - 1, 2), kSelected, 2));
    RECT client;
    GetClientRect(m_tab, &client);
    // Three pixels from the right edge lies past the last tab, where only the strip is painted.
    EXPECT_TRUE(kvtest::ColorNear(p.Color(client.right - 3, 2), RGB(0xC0, 0xC0, 0xC0), 2));

    // A translucent strip shows the parent through it.
    const std::string glass = Write("glass.tab", Skin("tabs.png", 20, "#80C0C0C0"));
    // The new skin goes over the opaque one without a reset between them. The pixel must match the
    // parent's colour itself, within 2: an even mix of #C0C0C0 and kParent would be near (111,
    // 176, 126) and fail.
    ASSERT_EQ(CustomizeTabControl(m_tab, glass.c_str()), 1);
    p = kvtest::PrintClient(m_tab);
    EXPECT_TRUE(kvtest::ColorNear(p.Color(client.right - 3, 2), kParent, 2)) << kvtest::ColorText(p.Color(client.right - 3, 2));
}

} // namespace

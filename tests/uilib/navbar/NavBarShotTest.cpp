// The demo window as the screen shows it: the explorer bar in its four styles and the shortcut
// bar. The screenshot is saved as PNG and read back; group headers, an expanded and a
// collapsed group, the selected item and the selected shortcut are checked at their pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "tests/uilib/navbar/NavBarDemo.h"
#include "tests/uilib/navbar/NavBarSkins.h"

namespace {

// `percent` of the way from `c` to white, worked per channel.
COLORREF TowardWhite(COLORREF c, int percent)
{
    auto mix = [percent](int v) { return (percent * 255 + v * (100 - percent)) / 100; };
    return RGB(mix(GetRValue(c)), mix(GetGValue(c)), mix(GetBValue(c)));
}

// A COLORREF word of the default scheme (0x00BBGGRR).
COLORREF Word(unsigned value)
{
    return COLORREF(value);
}

// One screenshot of the demo window serves every check of the suite.
class NavBarShot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_shot = new kvtest::CPixelImage;
        kvtest::CScratchDir dir("NavBarShot", "demo");
        if (!dir.Ok())
            return;
        // The built-in scheme: no theme file of another test is in force.
        LoadColorScheme(dir.File("absent.thm").c_str(), 0);
        s_demo = new kvtest::CNavBarDemo;
        if (!s_demo->Open(dir.Path()))
            return;
        const std::string path = dir.File("navigation_bars.png");
        if (kvtest::SaveWindowShot(s_demo->Window(), path))
            *s_shot = kvtest::ReadPng(path);
        s_client = kvtest::ClientOrigin(s_demo->Window());
    }

    static void TearDownTestSuite()
    {
        delete s_demo;
        delete s_shot;
        s_demo = nullptr;
        s_shot = nullptr;
    }

    void SetUp() override { ASSERT_FALSE(s_shot->Empty()) << "the demo window was not opened and captured"; }

    // The pixel at (x, y) of a bar's client area whose origin in the window is `origin`.
    COLORREF At(POINT origin, int x, int y) const
    {
        return s_shot->Color(s_client.x + origin.x + x, s_client.y + origin.y + y);
    }

    void ExpectNear(POINT origin, int x, int y, COLORREF expect, int tolerance, const char *what) const
    {
        const COLORREF seen = At(origin, x, y);
        EXPECT_TRUE(kvtest::ColorNear(seen, expect, tolerance))
            << what << " at (" << x << ", " << y << ") is " << kvtest::ColorText(seen) << ", expected "
            << kvtest::ColorText(expect);
    }

    // The colour runs down the column x of a bar, top to bottom.
    std::vector<COLORREF> Runs(POINT origin, int x) const
    {
        std::vector<COLORREF> runs;
        for (int y = 0; y < kvtest::CNavBarDemo::kBarHeight; ++y) {
            const COLORREF c = At(origin, x, y);
            if (runs.empty() || runs.back() != c)
                runs.push_back(c);
        }
        return runs;
    }

    static kvtest::CNavBarDemo *s_demo;
    static kvtest::CPixelImage *s_shot;
    static POINT s_client;
};

kvtest::CNavBarDemo *NavBarShot::s_demo = nullptr;
kvtest::CPixelImage *NavBarShot::s_shot = nullptr;
POINT NavBarShot::s_client = {};

TEST_F(NavBarShot, SystemColourStyle)
{
    const POINT bar = s_demo->ExplorerBarOrigin(EBS_STYLE_SYSTEM);
    const int header = GetSystemMetrics(SM_CYCAPTION) + 1, item = GetSystemMetrics(SM_CYMENU) * 9 / 8;
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    ExpectNear(bar, 12, 10 + header / 2, highlight, 0, "expanded header");
    ExpectNear(bar, 165, 10 + header + item / 2, TowardWhite(highlight, 85), 1, "expanded group body");
    const int places = 10 + header + 3 * item + 10;
    ExpectNear(bar, 12, places + header / 2, highlight, 0, "collapsed header");
    ExpectNear(bar, 100, places + header + 5, TowardWhite(highlight, 40), 1, "background below the collapsed group");
}

TEST_F(NavBarShot, ColourSchemeStyle)
{
    const POINT bar = s_demo->ExplorerBarOrigin(EBS_STYLE_SCHEME);
    const int header = GetSystemMetrics(SM_CYCAPTION) + 1;
    ExpectNear(bar, 12, 10 + header / 2, Word(0xD68759), 12, "caption gradient start");
    ExpectNear(bar, 160, 10 + header + 1, Word(0xFBDFC8), 12, "normal item");
    ExpectNear(bar, 160, 10 + header + 44 + 1, Word(0x9ADFFF), 12, "selected item");
    const int places = 10 + header + 3 * 44 + 10;
    ExpectNear(bar, 12, places + header / 2, Word(0xD68759), 12, "collapsed header");
    ExpectNear(bar, 100, places + header + 5, Word(0xFADAC4), 0, "background below the collapsed group");
}

TEST_F(NavBarShot, SkinImageStyle)
{
    const POINT bar = s_demo->ExplorerBarOrigin(EBS_STYLE_SKIN);
    const int h = kvtest::kSkinHeaderHeight, i = kvtest::kSkinItemHeight;
    ExpectNear(bar, 150, 10 + h / 2, kvtest::kSkinExpandedHeader, 0, "expanded header");
    ExpectNear(bar, 150, 10 + h + i / 2, kvtest::kSkinItem, 0, "item");
    ExpectNear(bar, 150, 10 + h + i + i / 2, kvtest::kSkinSelectedItem, 0, "selected item");
    const int places = 10 + h + 3 * i + 10;
    ExpectNear(bar, 150, places + h / 2, kvtest::kSkinCollapsedHeader, 0, "collapsed header");
    ExpectNear(bar, 150, places + h + 5, kvtest::kSkinBackground, 0, "background below the collapsed group");
}

TEST_F(NavBarShot, PointerOverAHeaderPaintsItHot)
{
    // Printed straight after the move: no message is delivered in between that could end
    // the hot state.
    HWND bar = s_demo->ExplorerBar(EBS_STYLE_SKIN);
    const int h = kvtest::kSkinHeaderHeight, places = 10 + h + 3 * kvtest::kSkinItemHeight + 10;
    SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(150, places + h / 2));
    RECT client;
    GetClientRect(bar, &client);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = client.right;
    bi.bmiHeader.biHeight = -client.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SendMessageW(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    SendMessageW(bar, WM_MOUSELEAVE, 0, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    const kvtest::CPixelImage picture = kvtest::ReadDib(dib);
    DeleteObject(dib);
    ASSERT_FALSE(picture.Empty());
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    if (dir.Ok())
        kvtest::SavePng(picture, dir.File("hot_header.png"));
    EXPECT_EQ(picture.Color(150, places + h / 2), kvtest::kSkinHotHeader);
    EXPECT_EQ(picture.Color(150, 10 + h / 2), kvtest::kSkinExpandedHeader);
}

TEST_F(NavBarShot, SkinColourSchemeStyle)
{
    // Heights follow the fonts here, so the column is read as runs of colour.
    const POINT bar = s_demo->ExplorerBarOrigin(EBS_STYLE_SKINSCHEME);
    const std::vector<COLORREF> runs = Runs(bar, 150);
    auto find = [&runs](COLORREF c, size_t from) {
        for (size_t k = from; k < runs.size(); ++k)
            if (runs[k] == c)
                return k;
        return runs.size();
    };
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front(), kvtest::kSchemeBackground);
    const size_t blue = find(kvtest::kSchemeBlueHeader, 0);
    const size_t items = find(kvtest::kSchemeItem, blue);
    const size_t selected = find(kvtest::kSchemeSelectedItem, items);
    const size_t green = find(kvtest::kSchemeGreenHeader, selected);
    ASSERT_LT(blue, runs.size()) << "the first group's header (scheme group Blue)";
    ASSERT_LT(items, runs.size()) << "items of the expanded group";
    ASSERT_LT(selected, runs.size()) << "the selected item";
    ASSERT_LT(green, runs.size()) << "the second group's header (scheme group Green)";
    // Nothing of the collapsed group's items shows below its header.
    EXPECT_EQ(find(kvtest::kSchemeItem, green), runs.size());
    EXPECT_EQ(runs.back(), kvtest::kSchemeBackground);
}

TEST_F(NavBarShot, ShortcutBarShowsTheSelectedButton)
{
    const POINT bar = s_demo->ShortcutBarOrigin();
    ExpectNear(bar, 220, 4, Word(0xFBDFC8), 16, "first button (normal)");
    ExpectNear(bar, 220, 44 + 4, Word(0x9ADFFF), 16, "second button (selected)");
    ExpectNear(bar, 220, 2 * 44 + 4, Word(0xFBDFC8), 16, "third button (normal)");
    ExpectNear(bar, 220, 3 * 44 + 20, Word(0x933707), 0, "bar background below the buttons");
}

} // namespace

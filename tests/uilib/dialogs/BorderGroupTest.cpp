// XP borders and group panels through Lacquera.dll: child windows of a white host under
// Xvfb, a theme written by the test, screenshots with pixel checks of frames, caption strips,
// headers and bodies, and the windows' own procedures still seeing their WM_DESTROY.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "tests/uilib/dialogs/ControlPictures.h"
#include "uilib/include/Lacquera.h"

namespace {

// Puts the library's borders and group panels on child windows and checks them in pictures of the
// host. SetUp loads the test theme and creates the host; a test then makes a window with Child,
// applies SetBorderXP or SetGroupXP, and calls Shot, which forces a repaint and captures it. Place
// gives a child's rectangle in that picture, and the pixel checks count from there. PanelProc
// notes the destruction messages of panel windows in g_seen, which SetUp empties, so that the last
// test can look at their order.
const COLORREF kWhite = RGB(255, 255, 255);
// Theme colours; each "#RRGGBB" text below is the same colour.
const COLORREF kWindowBorder = RGB(0xC0, 0x00, 0x00);
const COLORREF kWindowText = RGB(0xFF, 0xFF, 0x00);
const COLORREF kWindowCaption = RGB(0x00, 0x00, 0xC0);
const COLORREF kSectionBorder = RGB(0x00, 0xB0, 0x00);
const COLORREF kGroupBorder = RGB(0x80, 0x00, 0x80);
const COLORREF kGroupBody = RGB(0xF0, 0xE0, 0xA0);
const COLORREF kGroupText = RGB(0x00, 0xFF, 0xFF);
const COLORREF kGroupCaption = RGB(0x20, 0x60, 0x20);
const COLORREF kSmartStart = RGB(0x40, 0x40, 0xF0);
const COLORREF kSmartLater = RGB(0xF0, 0x80, 0x10);  // SmartCaption of the second theme

// Each gradient here starts and ends in the same colour, so a sample anywhere in a strip can be
// compared with one value.
const char kTheme[] = "[Window]\r\n"
                      "Border = #C00000\r\n"
                      "CaptionText = #FFFF00\r\n"
                      "CaptionBackground = #0000C0; #0000C0\r\n"
                      "[Group]\r\n"
                      "Border = #800080\r\n"
                      "Background = #F0E0A0\r\n"
                      "CaptionText = #00FFFF\r\n"
                      "Caption = #206020; #206020\r\n"
                      "SmartCaption = #4040F0; #4040F0\r\n"
                      "[Own Border]\r\n"
                      "Border = #00B000\r\n";

std::string ThemeFile(const char *name, const std::string &text)
{
    // Made on the first call and kept until the process ends, so the theme files of all tests
    // share one directory. Its name is given outright, unlike the per-test directory that Shot
    // uses.
    static kvtest::CScratchDir dir("BorderGroup", "fixtures");
    const std::string path = dir.Path() + "\\" + name;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function returns a string.
    EXPECT_TRUE(kvtest::WriteTextFile(path, text));
    return path;
}

void LoadTheme(bool later = false)
{
    std::string text = kTheme;
    // Must match the line in kTheme character for character. If only one of them is edited, find
    // returns npos and replace throws std::out_of_range.
    const std::string smart = "SmartCaption = #4040F0; #4040F0";
    if (later)
        text.replace(text.find(smart), smart.size(), "SmartCaption = #F08010; #F08010");
    LoadColorScheme(ThemeFile(later ? "later.thm" : "first.thm", text).c_str(), 0);
}

// Messages the windows' own procedure saw, by window.
struct CSeen {
    HWND hwnd;
    UINT msg;
    bool propertyLeft;  // at WM_NCDESTROY: one of the library's properties still set
};
std::vector<CSeen> g_seen;

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Looks for the library's window properties before passing the message on. The result counts
    // at WM_NCDESTROY, the last message a window gets; at WM_DESTROY a property may still be
    // there.
    if (msg == WM_DESTROY || msg == WM_NCDESTROY)
        g_seen.push_back({hwnd, msg, GetPropW(hwnd, L"BorderXP::WndProc") || GetPropW(hwnd, L"GroupXP::Data")});
    return DefWindowProcW(hwnd, msg, wp, lp);
}

const wchar_t kHostClass[] = L"LqaBorderGroupHost";
const wchar_t kPanelClass[] = L"LqaBorderGroupPanel";

void RegisterClasses()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kHostClass;
    RegisterClassW(&wc);
    // Only the procedure and the name change. The panels keep the white brush, which the tests
    // rely on when they look for white just below a caption strip.
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = kPanelClass;
    RegisterClassW(&wc);
}

// Cell height of a font: the caption strip is that plus 6.
int FontHeight(HFONT font)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    // The old font goes back into the DC first; a font must not be deleted while it is still
    // selected, and CaptionFontHeight deletes its font right after this call.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

// The border caption's face: bold "tahoma" at 10 points.
int CaptionFontHeight()
{
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    // A negative height asks for the character height without internal leading. At 96 dpi, 10 * 96
    // / 72 gives 13 in integers, so -13 is passed; the cell height measured afterwards is larger.
    HFONT font = CreateFontW(-(10 * dpi / 72), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"tahoma");
    const int height = FontHeight(font);
    DeleteObject(font);
    return height;
}

class BorderGroup : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterClasses();
        // Loaded anew for each test, since one of them switches to the second theme.
        LoadTheme();
        g_seen.clear();
        // A popup without a frame has its client area at the window's corner, so host client
        // coordinates are also picture coordinates.
        m_host = CreateWindowExW(0, kHostClass, L"Border and group", WS_POPUP | WS_VISIBLE, 60, 60, 420, 300, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(m_host);
    }
    void TearDown() override { DestroyWindow(m_host); }

    HWND Child(const wchar_t *cls, const wchar_t *text, int x, int y, int w, int h, DWORD exStyle = 0,
               DWORD style = 0)
    {
        return CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_host, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }
    kvtest::CPixelImage Shot()
    {
        // RDW_FRAME is needed because borders and caption strips lie outside the client area, and
        // RDW_ALLCHILDREN because they belong to the children and not to the host.
        RedrawWindow(m_host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN |
                                                   RDW_UPDATENOW);
        kvtest::CPixelImage shot = kvtest::SettledShot(m_host);
        // The directory is made at the first picture, so a test that takes none creates none. The
        // counter keeps a second picture from overwriting the first.
        if (!m_dir)
            m_dir.reset(new kvtest::CScratchDir(kvtest::ScratchForCurrentTest()));
        kvtest::SavePng(shot, m_dir->File("shot" + std::to_string(m_shots++) + ".png"));
        return shot;
    }
    // A child's window rectangle in the host's picture.
    RECT Place(HWND child) const
    {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, m_host, reinterpret_cast<POINT *>(&r), 2);
        return r;
    }
    // Rows from the window's top to its client area.
    static int CaptionRows(HWND hwnd)
    {
        RECT window, client;
        GetWindowRect(hwnd, &window);
        GetClientRect(hwnd, &client);
        POINT origin = {0, 0};
        // Both points are now in screen coordinates, so their difference is the height above the
        // client area: 1 for a plain border, 23 for a border with a strip of 22.
        ClientToScreen(hwnd, &origin);
        return origin.y - window.top;
    }
    HWND m_host = nullptr;
    std::unique_ptr<kvtest::CScratchDir> m_dir;
    int m_shots = 0;
};

// Right and bottom are exclusive, as in any RECT, so an empty rectangle gives 0.
int CountNear(const kvtest::CPixelImage &shot, const RECT &r, COLORREF c, int tolerance)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += kvtest::ColorNear(shot.Color(x, y), c, tolerance);
    return n;
}

TEST_F(BorderGroup, EditGetsTheBorderButNoCaption)
{
    // Created with a sunken edge on purpose, so that its removal can be seen in the styles below.
    HWND edit = Child(L"Edit", L"some text", 20, 20, 160, 24, WS_EX_CLIENTEDGE);
    SetBorderXP(edit);
    EXPECT_EQ(GetWindowLongW(edit, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE), 0);
    EXPECT_NE(GetWindowLongW(edit, GWL_STYLE) & WS_BORDER, 0);
    // One row is the frame alone: an edit's text is its content and must not become a caption.
    EXPECT_EQ(CaptionRows(edit), 1);
    const kvtest::CPixelImage shot = Shot();
    ASSERT_FALSE(shot.Empty());
    const RECT r = Place(edit);
    const int midY = (r.top + r.bottom) / 2, midX = (r.left + r.right) / 2;
    // The middle of each side; right and bottom lie just outside the window, hence the minus one.
    for (POINT p : {POINT{r.left, midY}, POINT{r.right - 1, midY}, POINT{midX, r.top}, POINT{midX, r.bottom - 1}})
        EXPECT_TRUE(kvtest::ColorNear(shot.Color(p.x, p.y), kWindowBorder, 2))
            << p.x << "," << p.y << " " << kvtest::ColorText(shot.Color(p.x, p.y));
    // The three rows under the top frame, where a caption strip would begin.
    EXPECT_EQ(CountNear(shot, RECT{r.left + 1, r.top + 1, r.right - 1, r.top + 4}, kWindowCaption, 8), 0);
}

TEST_F(BorderGroup, CaptionStripFollowsTextAndFlags)
{
    // With a cell height of 16 the strip is 22 rows, and the client area begins at row 23, after
    // the frame row.
    const int strip = CaptionFontHeight() + 6;
    struct {
        const wchar_t *text;
        DWORD flags;
        int rows;         // from the window's top to its client area
        bool textPixels;  // caption text drawn in the strip
    } const cases[] = {
        {L"Caption", 0, 1 + strip, true},
        {L"", SBXP_EMPTYCAPTION, 1 + strip, false},
        {L"", 0, 1, false},
        {L"Caption", SBXP_NOCAPTION, 1, false},
    };
    std::vector<HWND> windows;
    int y = 10;
    for (const auto &c : cases) {
        HWND w = Child(kPanelClass, c.text, 20, y, 200, 60);
        // SetBorderXP takes the section name as narrow or wide text; the cast picks one, since a
        // bare nullptr fits both.
        SetBorderXP(w, static_cast<const char *>(nullptr), c.flags);
        windows.push_back(w);
        // Windows 60 high at steps of 70 do not overlap, so one picture serves all four cases.
        y += 70;
    }
    const kvtest::CPixelImage shot = Shot();
    ASSERT_FALSE(shot.Empty());
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(CaptionRows(windows[i]), c.rows) << i;
        const RECT r = Place(windows[i]);
        EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left, r.top + 30), kWindowBorder, 2)) << i;
        // With rows equal to 1 this band runs from top + 1 to top + 1: it is empty, and all counts
        // taken from it are 0.
        const RECT band = {r.left + 1, r.top + 1, r.right - 1, r.top + c.rows};
        const int area = (band.right - band.left) * (band.bottom - band.top);
        const int caption = CountNear(shot, band, kWindowCaption, 8);
        // The wide tolerance takes in smoothed glyph edges, which blend the text colour with the
        // strip.
        const int text = CountNear(shot, band, kWindowText, 60);
        if (c.rows > 1) {
            // The strip is the caption colour apart from the text, and only the strip is.
            EXPECT_EQ(CountNear(shot, band, kWhite, 30), 0) << i;
            EXPECT_GT(caption, area / 2) << i;
            EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left + 100, r.top + c.rows), kWhite, 2)) << i;
        }
        // A threshold instead of an exact number, because the number of text pixels depends on the
        // font.
        EXPECT_EQ(text > 10, c.textPixels) << i << " " << text;
        if (c.rows == 1) {
            EXPECT_EQ(caption, 0) << i;
        }
    }
}

TEST_F(BorderGroup, SettingTextMakesRoomForTheCaption)
{
    HWND w = Child(kPanelClass, L"", 20, 20, 200, 60);
    SetBorderXP(w);
    EXPECT_EQ(CaptionRows(w), 1);
    // The test asks for no new layout itself: the change of text alone has to make the window
    // recalculate its frame.
    SetWindowTextW(w, L"Now with text");
    EXPECT_EQ(CaptionRows(w), 1 + CaptionFontHeight() + 6);
}

TEST_F(BorderGroup, SectionColoursThenOwnColours)
{
    HWND w = Child(kPanelClass, L"Own", 20, 20, 200, 60);
    // The section sets only Border, so the frame turns green while the caption falls back to the
    // [Window] colours.
    SetBorderXP(w, L"Own Border", 0);
    // A second call leaves the first border as it is.
    SetBorderXP(w, static_cast<const char *>(nullptr), SBXP_NOCAPTION);
    kvtest::CPixelImage shot = Shot();
    ASSERT_FALSE(shot.Empty());
    RECT r = Place(w);
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left, r.top + 40), kSectionBorder, 2))
        << kvtest::ColorText(shot.Color(r.left, r.top + 40));
    // Had the second call taken effect, its SBXP_NOCAPTION would have left a single row here.
    EXPECT_GT(CaptionRows(w), 1);
    // Keys the section lacks keep the scheme's colours.
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.right - 3, r.top + 2), kWindowCaption, 8));

    // Both ends are the same orange, so the sample near the right edge does not depend on its
    // place in the gradient.
    const GRADIENT caption = {RGB(0xE0, 0x70, 0x00), RGB(0xE0, 0x70, 0x00), 0, kLqaNoColor, 0, kLqaNoColor, 0};
    SetBorderXPColors(w, &caption, RGB(0, 0x60, 0xFF), kLqaNoColor);
    shot = Shot();
    ASSERT_FALSE(shot.Empty());
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left, r.top + 40), RGB(0, 0x60, 0xFF), 2));
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.right - 3, r.top + 2), RGB(0xE0, 0x70, 0x00), 8));
}

TEST_F(BorderGroup, SmallHeaderBodyAndRoundedCorners)
{
    HWND panel = Child(kPanelClass, L"Tasks", 20, 20, 200, 120);
    _GROUPXPW group = {sizeof group, 0, nullptr, {nullptr}, 0, 0, 0};
    SetGroupXP(panel, &group);
    const kvtest::CPixelImage shot = Shot();
    ASSERT_FALSE(shot.Empty());
    const RECT r = Place(panel);
    // With a cell height of 13 the header is 20 rows, and the body sample below is taken at row
    // 21.
    const int header = FontHeight(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))) + 7;
    // Four pixels in from each side and two from the top, to keep the frame and the rounded
    // corners out of the count.
    const RECT strip = {r.left + 4, r.top + 2, r.right - 4, r.top + header};
    const int area = (strip.right - strip.left) * (strip.bottom - strip.top);
    const int caption = CountNear(shot, strip, kGroupCaption, 8), text = CountNear(shot, strip, kGroupText, 60);
    EXPECT_GT(text, 10);
    EXPECT_GT(caption, area / 2);
    EXPECT_EQ(CountNear(shot, strip, kGroupBody, 30), 0);
    // The body below the header, the frame down the sides, the parent beyond the corners.
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left + 100, r.top + header + 1), kGroupBody, 2))
        << kvtest::ColorText(shot.Color(r.left + 100, r.top + header + 1));
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left + 100, r.bottom - 10), kGroupBody, 2));
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left, r.top + 60), kGroupBorder, 2));
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.right - 1, r.top + 60), kGroupBorder, 2));
    // The corner pixels lie outside the rounded shape, so the white host shows there and neither
    // frame nor body.
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left, r.top), kWhite, 2));
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.right - 1, r.bottom - 1), kWhite, 2));
    // Child did not ask for this style, so SetGroupXP has added it.
    EXPECT_NE(GetWindowLongW(panel, GWL_STYLE) & WS_CLIPSIBLINGS, 0);
}

TEST_F(BorderGroup, BannerWithIconAndOwnColours)
{
    HICON icon = kvtest::SolidIcon(32, 0xFF10C0C0);
    HWND panel = Child(kPanelClass, L"Banner", 20, 20, 240, 120);
    const COLORREF left = RGB(0xFF, 0x00, 0x00), right = RGB(0x00, 0x00, 0xFF);
    // GXP_COLORS puts the last two fields to use as the left and right ends of the gradient;
    // without that flag they are ignored, as the next test shows.
    _GROUPXP group = {sizeof group, GXP_BANNER | GXP_ICONHANDLE | GXP_COLORS, nullptr, {nullptr}, 1, left, right};
    group.icon.handle = icon;
    SetGroupXP(panel, &group);
    // The test never sends WM_SETICON, so this handle can only have come from the group record.
    EXPECT_EQ(SendMessageW(panel, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
    const kvtest::CPixelImage shot = Shot();
    ASSERT_FALSE(shot.Empty());
    const RECT r = Place(panel);
    // Left to right from red to blue, under the 36-pixel header only.
    const COLORREF atLeft = shot.Color(r.left + 2, r.top + 34), atRight = shot.Color(r.right - 3, r.top + 34);
    EXPECT_TRUE(kvtest::ColorNear(atLeft, left, 12)) << kvtest::ColorText(atLeft);
    EXPECT_TRUE(kvtest::ColorNear(atRight, right, 12)) << kvtest::ColorText(atRight);
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left + 120, r.top + 37), kGroupBody, 2));
    // The icon at (6, 2), its own 32 pixels.
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left + 6, r.top + 2), RGB(0x10, 0xC0, 0xC0), 2));
    // From (6, 2) the 32 pixels reach column 37 and row 33. Column 38 must differ, which shows
    // that the icon was not stretched.
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left + 37, r.top + 33), RGB(0x10, 0xC0, 0xC0), 2));
    EXPECT_FALSE(kvtest::ColorNear(shot.Color(r.left + 38, r.top + 33), RGB(0x10, 0xC0, 0xC0), 2));
    // Text right of the icon.
    EXPECT_GT(CountNear(shot, RECT{r.left + 43, r.top + 2, r.right - 2, r.top + 34}, kGroupText, 60), 10);

    const GRADIENT plain = {RGB(0, 0x80, 0), RGB(0, 0x80, 0), 0, kLqaNoColor, 0, kLqaNoColor, 0};
    SetGroupXPColor(panel, &plain);
    const kvtest::CPixelImage after = Shot();
    ASSERT_FALSE(after.Empty());
    // This spot was blue before, so green shows that the new gradient replaced the colours from
    // the record.
    EXPECT_TRUE(kvtest::ColorNear(after.Color(r.right - 3, r.top + 34), RGB(0, 0x80, 0), 2));
    // The panel goes before the icon, because it may use the handle for as long as it exists.
    DestroyWindow(panel);
    DestroyIcon(icon);
}

TEST_F(BorderGroup, BannerWithoutOwnColoursFollowsTheScheme)
{
    HWND panel = Child(kPanelClass, L"Scheme", 20, 20, 240, 120);
    // Colours without GXP_COLORS: the near-black values must not appear anywhere in the banner.
    _GROUPXP group = {sizeof group, GXP_BANNER, nullptr, {nullptr}, 0, RGB(1, 2, 3), RGB(1, 2, 3)};
    SetGroupXP(panel, &group);
    kvtest::CPixelImage shot = Shot();
    ASSERT_FALSE(shot.Empty());
    const RECT r = Place(panel);
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left + 120, r.top + 20), kSmartStart, 2))
        << kvtest::ColorText(shot.Color(r.left + 120, r.top + 20));
    // SetGroupXP is not called again. The panel is only repainted, so it has to take the colour
    // from the scheme loaded at that moment and not from one it kept.
    LoadTheme(true);
    InvalidateRect(panel, nullptr, TRUE);
    shot = Shot();
    ASSERT_FALSE(shot.Empty());
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left + 120, r.top + 20), kSmartLater, 2))
        << kvtest::ColorText(shot.Color(r.left + 120, r.top + 20));
}

TEST_F(BorderGroup, WindowsOwnProcedureSeesItsDestroy)
{
    HWND bordered = Child(kPanelClass, L"Bordered", 20, 20, 200, 60);
    HWND panel = Child(kPanelClass, L"Panel", 20, 100, 200, 100);
    SetBorderXP(bordered);
    _GROUPXPW group = {sizeof group, 0, nullptr, {nullptr}, 0, 0, 0};
    SetGroupXP(panel, &group);
    // Shows that these property names are really in use; otherwise PanelProc would find nothing at
    // the end whatever the library did.
    ASSERT_TRUE(GetPropW(bordered, L"BorderXP::WndProc"));
    ASSERT_TRUE(GetPropW(panel, L"GroupXP::Data"));
    // Destroyed here and not with the host in TearDown, so that the messages can be examined
    // inside the test.
    DestroyWindow(bordered);
    DestroyWindow(panel);
    for (HWND w : {bordered, panel}) {
        std::vector<UINT> seen;
        // g_seen holds the messages of both windows, so each window's own are picked out by
        // handle.
        for (const CSeen &s : g_seen)
            if (s.hwnd == w) {
                seen.push_back(s.msg);
                if (s.msg == WM_NCDESTROY) {
                    EXPECT_FALSE(s.propertyLeft);
                }
            }
        // Comparing the whole list also checks order and number: a message that was lost or passed
        // on twice fails here.
        EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    }
}

} // namespace

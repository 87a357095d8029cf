// Fixture skins on real windows: refused skins, re-skinning, the status bar's layout, a
// skinned dialog, shadow parameters and their dialog, and skin buttons.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/support/PngFixture.h"
#include "tests/support/TestScratch.h"
#include "tests/uilib/skin/DebugOutput.h"
#include "tests/uilib/skin/SkinFixture.h"
#include "tests/uilib/skin/SkinWindow.h"
#include "uilib/include/Lacquera.h"

namespace {

// Each test starts with a scratch folder holding the atlas and with a fresh, unskinned window
// whose own procedure is noted before any skin goes on. The test writes its skins into that folder
// with Skin(), applies them with SetWindowSkin, and then asks three questions of the window: is
// the frame's property there (Skinned), does the window have a region (HasRegion), and where does
// an element lie (Element). A skin that has been removed or refused must leave the first two false
// and the procedure equal to m_ownProc.
class SkinFixtures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ASSERTs end SetUp at the first failure, and the test body is then not run, so tests
        // may count on the folder, the atlas and the window.
        ASSERT_TRUE(m_dir.Ok());
        ASSERT_TRUE(kvtest::WriteFixtureAtlas(m_dir.File("atlas.png")));
        // StatusBarPartsShareTheBar checks exact widths derived from 508, so changing the window's
        // width here changes the numbers expected there.
        m_hwnd = kvtest::CreateFrameWindow(L"fixture", 60, 60, 508, 200);
        ASSERT_NE(m_hwnd, nullptr);
        // This has to be read before the first SetWindowSkin, because a skinned window runs on the
        // frame's procedure instead.
        m_ownProc = GetWindowLongPtrW(m_hwnd, GWLP_WNDPROC);
    }
    void TearDown() override
    {
        // TearDown runs even after SetUp has failed, when m_hwnd may still be null; IsWindow
        // answers FALSE for that.
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
    }
    // A skin file of the shared frame plus `extra`, its image the fixture atlas.
    std::string Skin(const std::string &name, const std::string &extra, const char *style = "")
    {
        // The frame text ends inside [Framework], so `extra` must begin with a section header of
        // its own or its keys would be read as frame keys. The image name has no folder, and the
        // skin lies beside atlas.png.
        const std::string path = m_dir.File(name);
        // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(kvtest::WriteText(path, "[General]\nImage = atlas.png\n" + kvtest::FixtureFrame(style) + extra));
        return path;
    }
    // The property is on the window just as long as the skin is, which makes it the tests' sign of
    // a skinned window.
    bool Skinned() const { return GetPropA(m_hwnd, "SkinFrameData") != nullptr; }
    bool HasRegion() const
    {
        // GetWindowRgn copies into a region that must already exist, and the caller keeps
        // ownership of it. ERROR means the window has no region; an empty region would still count
        // as having one.
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        const int kind = GetWindowRgn(m_hwnd, r);
        DeleteObject(r);
        return kind != ERROR;
    }
    RECT Element(int id) const
    {
        // A failed lookup is recorded without ending the test, and the caller then gets the empty
        // rectangle set up here.
        RECT r = {};
        EXPECT_EQ(GetSkinRect(m_hwnd, UINT(id), &r), 1) << "element " << id;
        return r;
    }

    kvtest::CScratchDir m_dir = kvtest::ScratchForCurrentTest();
    HWND m_hwnd = nullptr;
    LONG_PTR m_ownProc = 0;
};

TEST_F(SkinFixtures, SkinningTwiceKeepsOneFrame)
{
    const std::string skin = Skin("skin.inf", kvtest::FixtureStatusBar());
    ASSERT_EQ(SetWindowSkin(m_hwnd, skin.c_str()), 1);
    // The data pointer is kept to compare after the second call: the same address shows that the
    // existing frame took the new skin.
    void *frame = GetPropA(m_hwnd, "SkinFrameData");
    ASSERT_EQ(SetWindowSkin(m_hwnd, skin.c_str()), 1);
    EXPECT_EQ(GetPropA(m_hwnd, "SkinFrameData"), frame);
    EXPECT_TRUE(HasRegion());
    // One frame: removing it gives the window its own procedure back, not a second frame's.
    EXPECT_EQ(SetWindowSkin(m_hwnd, static_cast<const char *>(nullptr)), 1);
    EXPECT_EQ(GetWindowLongPtrW(m_hwnd, GWLP_WNDPROC), m_ownProc);
    EXPECT_FALSE(Skinned());
    EXPECT_FALSE(HasRegion());
    // A null path removes the skin and answers 1 when there was one to remove, 0 when there was
    // none.
    EXPECT_EQ(SetWindowSkin(m_hwnd, static_cast<const char *>(nullptr)), 0);
}

TEST_F(SkinFixtures, RefusedSkinsLeaveTheWindowCleanlyUnskinned)
{
    // This skin goes on before each refused one, so the cases test that a refusal takes a working
    // skin off, not merely that nothing was put on.
    const std::string good = Skin("good.inf", "");
    ASSERT_TRUE(kvtest::WritePngFixture(m_dir.File("truncated.png"), kvtest::PngFixture::Truncated, 64, 64));
    const std::string noImage = m_dir.File("no_image.inf");
    kvtest::WriteText(noImage, "[General]\nName = x\n" + kvtest::FixtureFrame());
    const std::string noFramework = m_dir.File("no_framework.inf");
    // The frame key is present but stands under another section, so the file reads well and only
    // [Framework] is absent.
    kvtest::WriteText(noFramework, "[General]\nImage = atlas.png\n[Other]\nTopLeft = 0, 0, 8, 20\n");
    const std::string garbage = m_dir.File("garbage.inf");
    std::string noise;
    // The bytes are the same on each run and lie in 1 to 251, so none is zero: i = 0 gives 12, i =
    // 1 gives 85, i = 4 gives 303 % 251 + 1 = 53.
    for (int i = 0; i < 700; ++i)
        noise += char((i * 73 + 11) % 251 + 1);
    kvtest::WriteText(garbage, noise);
    const std::string truncated = m_dir.File("truncated.inf");
    // The text of this skin is complete; only the picture it names cannot be read.
    kvtest::WriteText(truncated, "[General]\nImage = truncated.png\n" + kvtest::FixtureFrame());

    const struct {
        const char *what;
        std::string path;
    } cases[] = {{"missing file", m_dir.File("absent.inf")},
                 {"no [General] Image", noImage},
                 {"no [Framework]", noFramework},
                 {"garbage", garbage},
                 {"truncated PNG", truncated}};
    for (const auto &c : cases) {
        // ASSERT, because the checks below would also hold on a window that had never been
        // skinned.
        ASSERT_EQ(SetWindowSkin(m_hwnd, good.c_str()), 1) << c.what;
        ASSERT_TRUE(HasRegion());
        // The capture starts after the good skin is on, so the count below covers the refused call
        // alone: one line of debug output for each refusal.
        kvtest::CDebugOutputCapture debug;
        EXPECT_EQ(SetWindowSkin(m_hwnd, c.path.c_str()), 0) << c.what;
        EXPECT_FALSE(Skinned()) << c.what;
        EXPECT_FALSE(HasRegion()) << c.what;
        EXPECT_EQ(GetWindowLongPtrW(m_hwnd, GWLP_WNDPROC), m_ownProc) << c.what;
        EXPECT_EQ(debug.Lines().size(), 1u) << c.what;
        // The system's own frame is back: its client area is inset by the system's borders.
        RECT window, client;
        GetWindowRect(m_hwnd, &window);
        GetClientRect(m_hwnd, &client);
        // Adjusting an empty rectangle yields the borders themselves: if they were 8 wide on each
        // side it would become -8 to 8, and right - left would be 16, the amount by which the
        // client area is narrower than the window.
        RECT expect = {0, 0, 0, 0};
        AdjustWindowRectEx(&expect, DWORD(GetWindowLongW(m_hwnd, GWL_STYLE)), FALSE, 0);
        EXPECT_EQ(client.right, (window.right - window.left) - (expect.right - expect.left)) << c.what;
    }
    // On a window that never had a skin, too.
    HWND plain = kvtest::CreateFrameWindow(L"plain", 70, 70, 200, 120);
    EXPECT_EQ(SetWindowSkin(plain, m_dir.File("absent.inf").c_str()), 0);
    // Here there was no earlier frame to remove, so a property would have to come from the failed
    // attempt itself.
    EXPECT_EQ(GetPropA(plain, "SkinFrameData"), nullptr);
    DestroyWindow(plain);
}

TEST_F(SkinFixtures, StatusBarPartsShareTheBar)
{
    ASSERT_EQ(SetWindowSkin(m_hwnd, Skin("skin.inf", kvtest::FixtureStatusBar()).c_str()), 1);
    const RECT bar = Element(SKIN_ID_STATUSBAR);
    // ASSERT, since the part widths below are worked out from these 500 pixels.
    ASSERT_EQ(bar.right - bar.left, 500);  // the window (508) less 4 on each side
    // The call answers the new part's index, while 11, 12 and 13 are the ids by which Element
    // finds the parts. A width of 100 is fixed; -1 asks for a share of what remains.
    EXPECT_EQ(AddSkinSbPart(m_hwnd, 11, 100, "one", nullptr, nullptr), 0);
    EXPECT_EQ(AddSkinSbPart(m_hwnd, 12, -1, "two", nullptr, nullptr), 1);
    EXPECT_EQ(AddSkinSbPart(m_hwnd, 13, -1, "three", nullptr, nullptr), 2);
    // 500 less the margins (2 + 2), the fixed part and two separators of 2, shared by two.
    const RECT one = Element(11), two = Element(12), three = Element(13);
    EXPECT_EQ(one.left, bar.left + 2);
    EXPECT_EQ(one.right - one.left, 100);
    // The gap of 2 is the width of the separator picture in the fixture's status bar.
    EXPECT_EQ(two.left, one.right + 2);
    // 500 - 4 - 100 - 4 leaves 392, and half of that is 196.
    EXPECT_EQ(two.right - two.left, 196);
    EXPECT_EQ(three.left, two.right + 2);
    EXPECT_EQ(three.right - three.left, 196);
    // The parts fill the bar to its right margin: 2 + 100 + 2 + 196 + 2 + 196 = 498.
    EXPECT_EQ(three.right, bar.right - 2);

    // Part 0 goes with the separator after it.
    EXPECT_EQ(RemoveSkinSbPart(m_hwnd, 0), 1);
    EXPECT_EQ(GetSkinSbPartCount(m_hwnd), 2);
    // The indexes close up after a removal, so id 12 moves from 1 to 0, while the ids stay as they
    // were. An index kept from before a removal may name another part.
    EXPECT_EQ(GetSkinSbPartIndex(m_hwnd, 12), 0);
    EXPECT_EQ(GetSkinSbPartIndex(m_hwnd, 13), 1);
    EXPECT_EQ(GetSkinSbPartIndex(m_hwnd, 11), -1);
    // The rectangles are fetched again because the two remaining parts now share the room of the
    // one removed: (500 - 4 - 2) / 2 = 247 each.
    const RECT two2 = Element(12), three2 = Element(13);
    EXPECT_EQ(two2.left, bar.left + 2);
    EXPECT_EQ(two2.right - two2.left, (500 - 4 - 2) / 2);
    EXPECT_EQ(three2.left, two2.right + 2);
    // With two parts left, 5 is out of range and is answered with 0.
    EXPECT_EQ(RemoveSkinSbPart(m_hwnd, 5), 0);

    // Width -2 follows its text.
    const int index = AddSkinSbPart(m_hwnd, 14, -2, "ab", nullptr, nullptr);
    EXPECT_EQ(index, 2);
    // The expected width is measured here independently, on the screen's DC with the stock GUI
    // font, so the test also fixes the font that the status bar measures with.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE shortText, longText;
    GetTextExtentPoint32W(dc, L"ab", 2, &shortText);
    // 18 is the number of characters without the terminator, and must change together with the
    // text.
    GetTextExtentPoint32W(dc, L"a much longer text", 18, &longText);
    // The DC's former font goes back in before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const RECT fit = Element(14);
    EXPECT_EQ(fit.right - fit.left, shortText.cx);
    // This takes the index, not the id 14. Setting the text has to lay the bar out again, since a
    // part of width -2 changes size with it.
    EXPECT_EQ(SetSkinSbPartText(m_hwnd, UINT(index), L"a much longer text"), 1);
    const RECT grown = Element(14);
    EXPECT_EQ(grown.right - grown.left, longText.cx);
}

TEST_F(SkinFixtures, NoStatusBarWithoutItsLeftImage)
{
    ASSERT_EQ(SetWindowSkin(m_hwnd, Skin("skin.inf", "").c_str()), 1);
    // The shared frame alone has no status bar sections, so there is no bar to add to: the answer
    // is -1, as an index of 0 would mean success.
    EXPECT_EQ(AddSkinSbPart(m_hwnd, 1, -1, "", nullptr, "StatusBarImage"), -1);
    EXPECT_EQ(GetSkinSbPartCount(m_hwnd), 0);
    // A window without a skin is answered in the same way.
    EXPECT_EQ(AddSkinSbPart(kvtest::CreateFrameWindow(L"x", 0, 0, 50, 50), 1, -1, "", nullptr, nullptr), -1);
}

TEST_F(SkinFixtures, SkinnedDialogKeepsItsClientSize)
{
    // An in-memory template: a captioned popup dialog of 160 x 80 dialog units.
    struct {
        // The three words must follow the DLGTEMPLATE directly, as the system reads them as menu,
        // class and title. Zero in each means no menu, the standard dialog class and an empty
        // title; zero is also the number of controls.
        DLGTEMPLATE t;
        WORD menu, cls, title;
    } tpl = {};
    tpl.t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    tpl.t.cx = 160;
    tpl.t.cy = 80;
    HWND dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &tpl.t, nullptr,
                                          [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; },
                                          0);
    ASSERT_NE(dlg, nullptr);
    RECT before, after, window;
    // Measured before skinning, because the dialog's size in pixels depends on the system's dialog
    // font and cannot be written down as a constant.
    GetClientRect(dlg, &before);
    ASSERT_EQ(SetWindowSkin(dlg, Skin("skin.inf", "").c_str()), 1);
    GetClientRect(dlg, &after);
    GetWindowRect(dlg, &window);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    // The client area keeps its size, so the window has to change around it: the skin's borders, 4
    // and 4 across and 20 and 26 down, replace the system's.
    EXPECT_EQ(window.right - window.left, before.right + 4 + 4);
    EXPECT_EQ(window.bottom - window.top, before.bottom + 20 + 26);
    DestroyWindow(dlg);
}

TEST_F(SkinFixtures, ShadowParametersAreClampedAndTheirDialogEditsThem)
{
    EXPECT_EQ(SkinShadowSettingsDlg(m_hwnd), nullptr);  // not skinned
    // The setter is refused on an unskinned window as well.
    EXPECT_EQ(SetSkinShadowParameters(m_hwnd, 1, 1, 1, 1, 1, 0), 0);
    ASSERT_EQ(SetWindowSkin(m_hwnd, Skin("skin.inf", "[Shadow]\nDarkness = 300\nSize = -50\n").c_str()), 1);
    // The colour starts at 1 so that the 0 expected below shows it was written.
    int d = 0, s = 0, z = 0, x = 0, y = 0;
    DWORD c = 1;
    ASSERT_EQ(GetSkinShadowParameters(m_hwnd, &d, &s, &z, &x, &y, &c), 1);
    EXPECT_EQ(d, 255);  // clamped from the file
    EXPECT_EQ(z, -20);
    EXPECT_EQ(s, 5);    // defaults
    EXPECT_EQ(x, 5);
    EXPECT_EQ(c, 0u);
    // The option is on after loading this skin, without a call to SetSkinOptions.
    EXPECT_EQ(GetSkinOptions(m_hwnd) & SKIN_OPT_SHADOW, DWORD(SKIN_OPT_SHADOW));

    // The first five values each lie beyond a limit: 300 becomes 255, 25 and 30 become 20, and
    // both -30 become -20. The colour is taken as it is.
    ASSERT_EQ(SetSkinShadowParameters(m_hwnd, 300, 25, -30, 30, -30, 0x123456), 1);
    ASSERT_EQ(GetSkinShadowParameters(m_hwnd, &d, &s, &z, &x, &y, &c), 1);
    EXPECT_EQ(d, 255);
    EXPECT_EQ(s, 20);
    EXPECT_EQ(z, -20);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, -20);
    EXPECT_EQ(c, 0x123456u);

    HWND dlg = SkinShadowSettingsDlg(m_hwnd);
    ASSERT_NE(dlg, nullptr);
    char caption[64] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Shadow Settings");
    // The sliders start at the parameters and drive them.
    EXPECT_EQ(SendDlgItemMessageW(dlg, 1003, TBM_GETPOS, 0, 0), 255);
    // Slider 1003 holds the darkness, 1000 the size and 1004 the red of the colour.
    EXPECT_EQ(SendDlgItemMessageW(dlg, 1000, TBM_GETPOS, 0, 0), -20);
    // TBM_SETPOS moves a slider without telling its parent, so nothing changes until the
    // WM_HSCROLL below. That one message names 1003 only, yet the new positions of 1000 and 1004
    // must take effect too.
    SendDlgItemMessageW(dlg, 1003, TBM_SETPOS, TRUE, 90);
    SendDlgItemMessageW(dlg, 1000, TBM_SETPOS, TRUE, 3);
    SendDlgItemMessageW(dlg, 1004, TBM_SETPOS, TRUE, 200);
    SendMessageW(dlg, WM_HSCROLL, SB_THUMBPOSITION, reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1003)));
    ASSERT_EQ(GetSkinShadowParameters(m_hwnd, &d, &s, &z, &x, &y, &c), 1);
    EXPECT_EQ(d, 90);
    EXPECT_EQ(z, 3);
    // Red is the low byte of a COLORREF: 0x123456 keeps 0x123400 and takes 200 (0xC8), giving
    // 0x1234C8.
    EXPECT_EQ(c, (0x123456u & 0xFFFF00u) | 200u);  // red replaced, green and blue kept
    // Closing destroys it.
    SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(SkinFixtures, SkinButtonsClickOnlyOnVisiblePixels)
{
    const std::string skin = Skin("buttons.inf",
                                  "[Clear Corner]\nNormal = 48, 0, 16, 10\nHot = 48, 0, 16, 10\nPushed = 48, 0, 16, 10\n"
                                  "Disabled = 48, 0, 16, 10\n"
                                  "[Opaque]\nNormal = 48, 16, 16, 10\nHot = 48, 16, 16, 10\nPushed = 48, 16, 16, 10\n"
                                  "Disabled = 48, 16, 16, 10\n");
    // The record is shared between tests, so commands left by an earlier one would spoil the
    // counts below.
    kvtest::FrameRecord() = {};
    HWND clear = CreateSkinButton(m_hwnd, 50, skin.c_str(), "Clear Corner", 10, 10);
    HWND opaque = CreateSkinButton(m_hwnd, 51, skin.c_str(), "Opaque", 40, 10);
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(opaque, nullptr);
    RECT r;
    GetClientRect(opaque, &r);
    // The button takes its size from its picture, 16 x 10; the call that creates it is given only
    // a position.
    EXPECT_EQ(r.right, 16);
    EXPECT_EQ(r.bottom, 10);
    // Both buttons get the same message. Their pictures differ at the top-left corner, clear at
    // (48, 0) and opaque at (48, 16), so only the second may send a command.
    SendMessageW(clear, BM_CLICK, 0, 0);
    EXPECT_TRUE(kvtest::FrameRecord().commands.empty());
    SendMessageW(opaque, BM_CLICK, 0, 0);
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(kvtest::FrameRecord().commands.size(), 1u);
    EXPECT_EQ(kvtest::FrameRecord().commands[0], MAKEWPARAM(51, BN_CLICKED));
    // A missing section name or a missing file yields no window at all.
    EXPECT_EQ(CreateSkinButton(m_hwnd, 52, skin.c_str(), nullptr, 0, 0), nullptr);
    EXPECT_EQ(CreateSkinButton(m_hwnd, 53, m_dir.File("absent.inf").c_str(), "Opaque", 0, 0), nullptr);
    // Without [CustomButtons] in the theme a null file gives nothing.
    LoadColorScheme(m_dir.File("plain.thm").c_str(), 0);
    EXPECT_EQ(CreateSkinButton(m_hwnd, 54, nullptr, "Opaque", 0, 0), nullptr);
}

} // namespace

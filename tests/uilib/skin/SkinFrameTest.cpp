// The shipped skin (bin/Skin/Skin.inf) on a top-level window under Xvfb: its screenshots
// active and inactive, its geometry and hit testing, caption buttons, options and status bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "tests/uilib/skin/SkinWindow.h"
#include "uilib/include/Lacquera.h"

namespace {

using kvtest::ShippedSkin;
using kvtest::SkinQuad;

// Border thicknesses as the skin file gives them: the smaller of the two corners and the edge.
struct Borders {
    // SkinBorders fills these by position, so their order has to match its return statement.
    int left, top, right, bottom;
};

Borders SkinBorders(const std::string &file)
{
    // Each array holds x, y, width and height as the file gives them, so [2] is a width and [3] a
    // height.
    int tl[4], tm[4], tr[4], mr[4], br[4], bm[4], bl[4], ml[4];
    SkinQuad(file, "Framework", "TopLeft", tl);
    SkinQuad(file, "Framework", "TopMiddle", tm);
    SkinQuad(file, "Framework", "TopRight", tr);
    SkinQuad(file, "Framework", "MiddleRight", mr);
    SkinQuad(file, "Framework", "BottomRight", br);
    SkinQuad(file, "Framework", "BottomMiddle", bm);
    SkinQuad(file, "Framework", "BottomLeft", bl);
    SkinQuad(file, "Framework", "MiddleLeft", ml);
    // The left and right borders compare widths, the top and bottom ones heights. Corners 8 wide
    // beside a side piece 4 wide give a border of 4: the corner pictures reach further in than the
    // border does.
    return {std::min({tl[2], bl[2], ml[2]}), std::min({tl[3], tr[3], tm[3]}), std::min({tr[2], br[2], mr[2]}),
            std::min({bl[3], br[3], bm[3]})};
}

// Each test gets a new window wearing the shipped skin, brought to the front and with its messages
// handled, so that it starts out drawn as active. Positions inside the class are window
// coordinates, counted from the window's top-left corner as GetSkinRect gives them; ScreenOf turns
// them into the screen coordinates that mouse messages need.
class ShippedSkinFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the window is created, so a test sees only what its own window has
        // recorded.
        kvtest::FrameRecord() = {};
        // Away from the corner where other tests' windows open.
        m_hwnd = kvtest::CreateFrameWindow(L"Kinovar skin", 760, 560, 420, 300);
        ASSERT_NE(m_hwnd, nullptr);
        ASSERT_EQ(SetWindowSkin(m_hwnd, ShippedSkin().c_str()), 1);
        // The first screenshot in ActiveAndInactiveScreenshots relies on this activation, and the
        // pump below lets the frame handle what follows from it before a test looks.
        SetForegroundWindow(m_hwnd);
        SetActiveWindow(m_hwnd);
        kvtest::PumpMessages();
    }
    void TearDown() override
    {
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
    }
    POINT ScreenOf(int x, int y) const
    {
        // The rectangle is read at each call, so the result stays right after the window has moved
        // or been maximised.
        RECT r;
        GetWindowRect(m_hwnd, &r);
        return {r.left + x, r.top + y};
    }
    LRESULT HitTest(int x, int y) const
    {
        const POINT pt = ScreenOf(x, y);
        // The message is sent, not posted, so the frame's answer is the return value. Its
        // coordinates are screen coordinates.
        return SendMessageW(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }
    RECT Element(int id) const
    {
        RECT r = {};
        // A failure is recorded but does not stop the test; the caller goes on with an empty
        // rectangle.
        EXPECT_EQ(GetSkinRect(m_hwnd, UINT(id), &r), 1) << "element " << id;
        return r;
    }
    // Presses and releases the mouse over an element as the system delivers it to the frame.
    void Click(int id)
    {
        const RECT r = Element(id);
        const POINT pt = ScreenOf((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // The frame is asked first what lies under the point, because the press carries that hit
        // code in wParam.
        const LRESULT hit = SendMessageW(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        SendMessageW(m_hwnd, WM_NCLBUTTONDOWN, WPARAM(hit), MAKELPARAM(pt.x, pt.y));
        // The release is a client message, as a window that holds the mouse capture receives it,
        // so the point has to be converted. Over the caption its y is negative, since the caption
        // lies above the client area.
        POINT client = pt;
        ScreenToClient(m_hwnd, &client);
        SendMessageW(m_hwnd, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    }

    HWND m_hwnd = nullptr;
};

TEST_F(ShippedSkinFrame, ClientAreaIsTheWindowLessTheSkinsBorders)
{
    // The expected borders come from the skin file and not from constants, so the test follows the
    // file when its pictures change.
    const Borders b = SkinBorders(ShippedSkin());
    RECT window, client;
    GetWindowRect(m_hwnd, &window);
    GetClientRect(m_hwnd, &client);
    // The client area's corner is translated to the screen because GetClientRect starts at 0, 0
    // and says nothing of where the area lies.
    POINT origin = {0, 0};
    ClientToScreen(m_hwnd, &origin);
    EXPECT_EQ(origin.x - window.left, b.left);
    EXPECT_EQ(origin.y - window.top, b.top);
    EXPECT_EQ(client.right, (window.right - window.left) - b.left - b.right);
    EXPECT_EQ(client.bottom, (window.bottom - window.top) - b.top - b.bottom);
}

TEST_F(ShippedSkinFrame, HitTestingAnswersInPlace)
{
    const Borders b = SkinBorders(ShippedSkin());
    RECT window;
    GetWindowRect(m_hwnd, &window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    auto centre = [this](int id) {
        const RECT r = Element(id);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const POINT close = centre(SC_CLOSE), min = centre(SC_MINIMIZE), max = centre(SC_MAXIMIZE);
    // The sizing points lie a pixel inside the window's edge (1, or w - 2 and h - 2). The caption
    // point at a third of the width keeps away from the buttons, and (b.left, b.top) is the very
    // first client pixel, which catches a border off by one. HTBORDER on the status bar means that
    // pressing there neither sizes nor moves the window.
    const struct {
        int x, y;
        LRESULT expect;
    } cases[] = {
        {close.x, close.y, HTCLOSE},
        {min.x, min.y, HTMINBUTTON},
        {max.x, max.y, HTMAXBUTTON},
        {w / 3, b.top / 2, HTCAPTION},
        {1, 1, HTTOPLEFT},
        {w - 2, 1, HTTOPRIGHT},
        {w / 2, 1, HTTOP},
        {1, h / 2, HTLEFT},
        {w - 2, h / 2, HTRIGHT},
        {1, h - 2, HTBOTTOMLEFT},
        {w / 2, h - 2, HTBOTTOM},
        {w - 2, h - 2, HTBOTTOMRIGHT},
        {w / 2, h / 2, HTCLIENT},
        {b.left, b.top, HTCLIENT},
        {w / 2, h - b.bottom + 8, HTBORDER},  // on the status bar
    };
    for (const auto &c : cases)
        EXPECT_EQ(HitTest(c.x, c.y), c.expect) << "at (" << c.x << ", " << c.y << ")";
}

TEST_F(ShippedSkinFrame, ActiveAndInactiveScreenshots)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    const Borders b = SkinBorders(ShippedSkin());
    RECT window;
    GetWindowRect(m_hwnd, &window);
    const int w = window.right - window.left, h = window.bottom - window.top;

    // Taken first, while the window is still active from SetUp; the later pictures are compared
    // with this one.
    ASSERT_TRUE(kvtest::SaveWindowShot(m_hwnd, dir.File("active.png")));
    const kvtest::CPixelImage active = kvtest::ReadPng(dir.File("active.png"));
    ASSERT_FALSE(active.Empty());

    // The rounded top corners are outside the window region; the caption between them is not.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // The region is in window coordinates, so (0, 0) is the window's own corner and w - 1 its last
    // column.
    ASSERT_NE(GetWindowRgn(m_hwnd, region), ERROR);
    EXPECT_FALSE(PtInRegion(region, 0, 0));
    EXPECT_FALSE(PtInRegion(region, w - 1, 0));
    EXPECT_TRUE(PtInRegion(region, w / 2, 0));
    EXPECT_TRUE(PtInRegion(region, 0, h / 2));
    DeleteObject(region);

    // Caption text: light pixels of the caption band, left of the buttons, lie inside the
    // caption element.
    const RECT caption = Element(SKIN_ID_CAPTION);
    // The search stops at the left edge of the minimise button, as light pixels in the button
    // pictures would be counted as text.
    const RECT min = Element(SC_MINIMIZE);
    int inside = 0, outside = 0;
    for (int y = 0; y < b.top; ++y) {
        for (int x = 0; x < min.left; ++x) {
            const COLORREF c = active.Color(x, y);
            // A pixel counts as text only if red, green and blue are each at least 235.
            if (GetRValue(c) < 235 || GetGValue(c) < 235 || GetBValue(c) < 235)
                continue;
            const POINT pt = {x, y};
            // PtInRect leaves out the right and bottom edges, so a pixel on either of them counts
            // as outside.
            PtInRect(&caption, pt) ? ++inside : ++outside;
        }
    }
    // A stray pixel of another program's window may touch the band; the text itself may not
    // stray.
    EXPECT_GT(inside, 5);
    // Fewer than one in twenty may stray: with 100 pixels inside, 4 outside pass (80 < 100) and 5
    // do not.
    EXPECT_LT(outside * 20, inside);

    // Another window takes the focus: the frame is blended at 192 over white.
    HWND other = kvtest::CreateFrameWindow(L"other", 560, 900, 120, 80);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    SetActiveWindow(other);
    kvtest::PumpMessages();
    // If the focus had not moved, the second picture would again show the active frame and the
    // comparison would mean nothing.
    ASSERT_NE(GetActiveWindow(), m_hwnd);
    ASSERT_TRUE(kvtest::SaveWindowShot(m_hwnd, dir.File("inactive.png")));
    const kvtest::CPixelImage inactive = kvtest::ReadPng(dir.File("inactive.png"));
    ASSERT_FALSE(inactive.Empty());
    // One point each on the left border, the right border, the caption, the status bar and the top
    // edge, so that each side of the frame is compared.
    const POINT probes[] = {{2, h / 2}, {w - 3, h / 2}, {w / 3, b.top / 2}, {w / 2, h - b.bottom / 2}, {w / 2, 1}};
    for (const POINT &p : probes) {
        const COLORREF c = active.Color(p.x, p.y);
        // 63 is 255 - 192, the share of white. A channel of 0 becomes 63, one of 100 becomes
        // (19200 + 16065) / 255 = 138, and 255 stays 255.
        const COLORREF expect = RGB((GetRValue(c) * 192 + 255 * 63) / 255, (GetGValue(c) * 192 + 255 * 63) / 255,
                                    (GetBValue(c) * 192 + 255 * 63) / 255);
        // The margin of 2 allows for a blend that rounds differently from the integer division
        // above.
        EXPECT_TRUE(kvtest::ColorNear(inactive.Color(p.x, p.y), expect, 2))
            << "(" << p.x << ", " << p.y << ") active " << kvtest::ColorText(c) << " inactive "
            << kvtest::ColorText(inactive.Color(p.x, p.y)) << " expected " << kvtest::ColorText(expect);
    }

    // Option 2: the inactive frame looks active.
    ASSERT_EQ(SetSkinOptions(m_hwnd, GetSkinOptions(m_hwnd) | SKIN_OPT_ALWAYS_ACTIVE), 1);
    // The frame repaints from the messages the option sends, as after the focus change above.
    kvtest::PumpMessages();
    ASSERT_TRUE(kvtest::SaveWindowShot(m_hwnd, dir.File("inactive_option2.png")));
    const kvtest::CPixelImage asActive = kvtest::ReadPng(dir.File("inactive_option2.png"));
    // No blending is involved now, so the colours must match exactly.
    for (const POINT &p : probes)
        EXPECT_EQ(asActive.Color(p.x, p.y), active.Color(p.x, p.y)) << "(" << p.x << ", " << p.y << ")";
    // The fixture destroys only m_hwnd, so the second window is closed here.
    DestroyWindow(other);
}

TEST_F(ShippedSkinFrame, ProgramButtonClickArrivesAsCommand)
{
    // The close button's picture once more, under the program's own id.
    ASSERT_EQ(AddSkinButton(m_hwnd, "Close Button", 1001, "More"), 1);
    // A null rectangle is refused with 0 and the button is not placed by it.
    ASSERT_EQ(SetSkinRect(m_hwnd, 1001, nullptr, TRUE), 0);
    const RECT close = Element(SC_CLOSE);
    RECT moved = close;
    // Moved left by four times its own width, clear of the place it was copied from: a button 20
    // wide would move by 80.
    OffsetRect(&moved, -(close.right - close.left) * 4, 0);
    ASSERT_EQ(SetSkinRect(m_hwnd, 1001, &moved, TRUE), 1);
    // The program's button has no hit code of its own and answers as caption, so the frame has to
    // recognise the press by its position.
    EXPECT_EQ(HitTest((moved.left + moved.right) / 2, (moved.top + moved.bottom) / 2), HTCAPTION);
    Click(1001);
    ASSERT_EQ(kvtest::FrameRecord().commands.size(), 1u);
    // The command carries the bare id, with nothing in the high word.
    EXPECT_EQ(kvtest::FrameRecord().commands[0], WPARAM(1001));
    // Although it borrows the close button's picture, the button must not act as one.
    EXPECT_TRUE(kvtest::FrameRecord().sysCommands.empty());
}

TEST_F(ShippedSkinFrame, GreyedCloseIsDrawnDisabledAndDoesNotClose)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    const RECT close = Element(SC_CLOSE);
    // The centre of the button is where the arms of the cross meet, so one pixel is enough to tell
    // the two pictures apart.
    const POINT c = {(close.left + close.right) / 2, (close.top + close.bottom) / 2};
    ASSERT_TRUE(kvtest::SaveWindowShot(m_hwnd, dir.File("close_enabled.png")));
    const COLORREF enabled = kvtest::ReadPng(dir.File("close_enabled.png")).Color(c.x, c.y);
    EXPECT_TRUE(kvtest::ColorNear(enabled, RGB(255, 255, 255), 8)) << kvtest::ColorText(enabled);  // the white cross

    // Only the system menu's item is changed here; the skin is not told, so the frame must take
    // the button's state from the menu.
    EnableMenuItem(GetSystemMenu(m_hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    ASSERT_TRUE(kvtest::SaveWindowShot(m_hwnd, dir.File("close_greyed.png")));
    const COLORREF greyed = kvtest::ReadPng(dir.File("close_greyed.png")).Color(c.x, c.y);
    // Drawn disabled, the same pixel must differ clearly, by more than the margin of 40.
    EXPECT_FALSE(kvtest::ColorNear(greyed, enabled, 40)) << kvtest::ColorText(greyed);
    EXPECT_EQ(IsSkinButtonEnabled(m_hwnd, SC_CLOSE), 0);

    Click(SC_CLOSE);
    // A close that was only posted would still be waiting, and IsWindow would be true for the
    // wrong reason; pumping lets it arrive first.
    kvtest::PumpMessages();
    EXPECT_TRUE(IsWindow(m_hwnd));
    EXPECT_TRUE(kvtest::FrameRecord().sysCommands.empty());
}

TEST_F(ShippedSkinFrame, MaximiseSwapsButtonsAndHidesHandlesAndShadow)
{
    // The shadow is a window of its own, so it has to be switched on before it can be looked for.
    ASSERT_EQ(SetSkinOptions(m_hwnd, SKIN_OPT_SHADOW), 1);
    HWND shadow = nullptr;
    // Passing the last window found continues the search behind it. Other skinned windows may have
    // shadows of the same class, so the owner decides which one is ours; if none matches, the loop
    // ends with null and the ASSERT below fails.
    while ((shadow = FindWindowExW(nullptr, shadow, L"~.~.~.~", nullptr)) != nullptr) {
        if (GetWindow(shadow, GW_OWNER) == m_hwnd)
            break;
    }
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(IsWindowVisible(shadow));
    const int grip = -27;  // the bottom-right size handle
    // Both buttons exist in the frame from the start, and visibility alone decides which one is
    // shown.
    EXPECT_EQ(IsSkinChildVisible(m_hwnd, SC_MAXIMIZE), 1);
    EXPECT_EQ(IsSkinChildVisible(m_hwnd, SC_RESTORE), 0);
    EXPECT_EQ(IsSkinChildVisible(m_hwnd, grip), 1);

    ShowWindow(m_hwnd, SW_MAXIMIZE);
    kvtest::PumpMessages();
    ASSERT_TRUE(IsZoomed(m_hwnd));
    EXPECT_EQ(IsSkinChildVisible(m_hwnd, SC_MAXIMIZE), 0);
    EXPECT_EQ(IsSkinChildVisible(m_hwnd, SC_RESTORE), 1);
    EXPECT_EQ(IsSkinChildVisible(m_hwnd, grip), 0);
    // The same shadow window is kept and only hidden, which is why its handle can be checked again
    // after restoring.
    EXPECT_FALSE(IsWindowVisible(shadow));
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(m_hwnd, region), ERROR);  // maximised: no region
    // The restore button answers with the same hit code as the maximise button it replaces.
    // ScreenOf reads the window's place anew, so the point is right for the maximised window.
    const RECT restoreButton = Element(SC_RESTORE);
    const POINT pt = ScreenOf((restoreButton.left + restoreButton.right) / 2, (restoreButton.top + restoreButton.bottom) / 2);
    EXPECT_EQ(SendMessageW(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)), HTMAXBUTTON);

    ShowWindow(m_hwnd, SW_RESTORE);
    kvtest::PumpMessages();
    EXPECT_EQ(IsSkinChildVisible(m_hwnd, SC_MAXIMIZE), 1);
    EXPECT_EQ(IsSkinChildVisible(m_hwnd, SC_RESTORE), 0);
    EXPECT_EQ(IsSkinChildVisible(m_hwnd, grip), 1);
    EXPECT_TRUE(IsWindowVisible(shadow));
    // The region that maximising took away must be back. The handle made earlier is used again and
    // deleted only now.
    EXPECT_NE(GetWindowRgn(m_hwnd, region), ERROR);
    DeleteObject(region);
}

TEST_F(ShippedSkinFrame, NotifyOptionSendsBothStagesWithOneDC)
{
    ASSERT_EQ(SetSkinOptions(m_hwnd, SKIN_OPT_NOTIFY), 1);
    // Cleared after the option is set, because setting it may already have drawn the frame and
    // recorded a pair.
    kvtest::FrameRecord().notifies.clear();
    // RDW_UPDATENOW with RDW_FRAME has the frame painted before the call returns, so no messages
    // need pumping.
    RedrawWindow(m_hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const auto &n = kvtest::FrameRecord().notifies;
    // Further paints may add more entries; only the first pair is examined.
    ASSERT_GE(n.size(), 2u);
    RECT window;
    GetWindowRect(m_hwnd, &window);
    EXPECT_EQ(n[0].stage, 1u);
    EXPECT_EQ(n[1].stage, 2u);
    // Both stages must hand over the same DC, so that a program can draw on the frame in the
    // second stage with what it prepared in the first.
    EXPECT_EQ(n[0].hdc, n[1].hdc);
    EXPECT_NE(n[0].hdc, nullptr);
    EXPECT_EQ(n[0].size, UINT(sizeof(SKINFRAMENOTIFY)));
    // The rectangle's right and bottom are the window's width and height: window coordinates, not
    // screen ones.
    EXPECT_EQ(n[0].rect.right, window.right - window.left);
    EXPECT_EQ(n[0].rect.bottom, window.bottom - window.top);
}

TEST_F(ShippedSkinFrame, SetWindowTextSucceedsAndTheCaptionTakesIt)
{
    EXPECT_TRUE(SetWindowTextW(m_hwnd, L"Converting 3 files"));
    wchar_t text[64] = {};
    // The answer is the number of characters without the terminator, 18 for this text.
    EXPECT_EQ(GetSkinChildText(m_hwnd, UINT(SKIN_ID_CAPTION), text, 64), 18);
    EXPECT_STREQ(text, L"Converting 3 files");
    // The system's own copy of the title must change too, not just the caption element.
    wchar_t own[64] = {};
    GetWindowTextW(m_hwnd, own, 64);
    EXPECT_STREQ(own, L"Converting 3 files");
    char narrow[8] = {};
    // A buffer of 8 cannot hold 18 characters, and the text is not cut: the answer is 0 and the
    // buffer is left an empty string. Status bar parts behave differently, as
    // StatusPartOfTheMainWindow shows.
    EXPECT_EQ(GetSkinChildText(m_hwnd, UINT(SKIN_ID_CAPTION), narrow, 8), 0);  // too small
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(GetSkinChildText(m_hwnd, UINT(SKIN_ID_CAPTION), narrow, 0), 0);
}

TEST_F(ShippedSkinFrame, StatusPartOfTheMainWindow)
{
    EXPECT_EQ(AddSkinSbPart(m_hwnd, 1, -1, "", nullptr, "StatusBarImage"), 0);
    EXPECT_EQ(GetSkinSbPartCount(m_hwnd), 1);
    EXPECT_EQ(SetSkinSbPartText(m_hwnd, 0, "Ready"), 1);
    // Filled with x so that the comparison below shows the terminator was written.
    wchar_t buffer[3] = {L'x', L'x', L'x'};
    // Here the text is cut to fit: three places take two characters and the terminator, and the
    // answer is the number copied.
    EXPECT_EQ(GetSkinSbPartText(m_hwnd, 0, buffer, 3), 2);
    EXPECT_STREQ(buffer, L"Re");
    // A null buffer of size 0 asks for the length, 5 for "Ready"; a real buffer of size 0 gets 0.
    EXPECT_EQ(GetSkinSbPartText(m_hwnd, 0, static_cast<wchar_t *>(nullptr), 0), 5);
    EXPECT_EQ(GetSkinSbPartText(m_hwnd, 0, buffer, 0), 0);
    char image[32] = {};
    EXPECT_EQ(GetSkinSbPartImage(m_hwnd, 0, image, 32), 14);
    EXPECT_STREQ(image, "StatusBarImage");
    // With a single part, index 1 is out of range.
    EXPECT_EQ(SetSkinSbPartText(m_hwnd, 1, "none"), 0);
}

TEST(ShippedSkinAtlas, EveryRectangleLiesInsideTheImage)
{
    const std::string file = ShippedSkin();
    const kvtest::CPixelImage atlas = kvtest::ReadPng(kvtest::ExeFolder() + "Skin\\Skin.png");
    ASSERT_FALSE(atlas.Empty());
    // The names come one after another, each ended by a zero, with an empty one closing the list;
    // hence the step of strlen + 1 in both loops.
    char sections[8192] = {};
    ASSERT_GT(GetPrivateProfileSectionNamesA(sections, sizeof sections, file.c_str()), 0u);
    int checked = 0;
    for (const char *s = sections; *s; s += strlen(s) + 1) {
        char keys[4096] = {};
        // A null key asks for the section's key names, in the same form as the section list.
        GetPrivateProfileStringA(s, nullptr, "", keys, sizeof keys, file.c_str());
        for (const char *k = keys; *k; k += strlen(k) + 1) {
            const std::string key = k;
            // These values can also be four numbers, but they are distances and not rectangles in
            // the picture, so they are skipped.
            if (key.find("Margins") != std::string::npos || key.find("Thickness") != std::string::npos ||
                key.find("Corners") != std::string::npos)
                continue;
            int q[4];
            // A value that does not read as a quad, such as a name or a colour, is passed over and
            // not counted.
            if (!SkinQuad(file, s, k, q))
                continue;
            ++checked;
            // The sum may equal the image's size: in an atlas 64 wide, x = 48 with a width of 16
            // ends exactly at the edge.
            EXPECT_TRUE(q[0] >= 0 && q[1] >= 0 && q[2] >= 0 && q[3] >= 0 && q[0] + q[2] <= atlas.width &&
                        q[1] + q[3] <= atlas.height)
                << "[" << s << "] " << k << " = " << q[0] << ", " << q[1] << ", " << q[2] << ", " << q[3];
        }
    }
    // Guards against a pass with nothing checked, as when the file or its sections were not read.
    EXPECT_GT(checked, 40);
    // The normal layout's top corners are clear, the caption between them opaque.
    EXPECT_EQ(atlas.Alpha(0, 0), 0);
    EXPECT_EQ(atlas.Alpha(99, 0), 0);
    EXPECT_EQ(atlas.Alpha(50, 0), 255);
}

} // namespace

// Global dialog subclassing through Lacquera.dll as a program links it: a theme with a
// Dialog gradient and a push-button image (written by the test), a dialog with every
// skinned control kind under Xvfb, screenshots with pixel checks, and the controls'
// behaviour driven by their own messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/support/PngFixture.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "tests/uilib/dialogs/ClipBuilder.h"
#include "tests/uilib/dialogs/ControlPictures.h"
#include "tests/uilib/dialogs/DialogSkinTest.h"
#include "tests/uilib/skin/SkinFixture.h"
#include "uilib/include/Lacquera.h"

namespace {

// These four colours repeat the values in kDialogKeys, and the pixel checks compare against them,
// so a change to one side needs the same change to the other.
const COLORREF kTop = RGB(0x20, 0x40, 0xA0);
const COLORREF kBottom = RGB(0xA0, 0xE0, 0xFF);
const COLORREF kGroupText = RGB(0xC0, 0x00, 0x00);
const COLORREF kGroupFrame = RGB(0x00, 0xA0, 0x00);
// The push-button strip, in strip order: normal, hot, pushed, disabled, default.
const COLORREF kStates[5] = {RGB(200, 200, 200), RGB(250, 200, 60), RGB(60, 120, 220), RGB(120, 110, 100),
                             RGB(120, 220, 120)};
// Width and height of one strip cell. Five cells make the 100 by 20 ImageArea in
// kPushButtonSection.
const int kCell = 20;

// The theme of every dialog here: the Dialog section's keys and the push-button image. The
// frame tests add a frame skin and a background picture.
const char kDialogKeys[] = "Background = #2040A0; #A0E0FF\r\n"
                           "Text = #101010\r\n"
                           "GrayText = #808080\r\n"
                           "GroupText = #C00000\r\n"
                           "GroupFrame = #00A000\r\n";
// Starts with its own section header, so anything meant for [Dialog] has to be placed before it
// when the theme text is joined together.
const char kPushButtonSection[] = "[PushButton]\r\n"
                                  "ImageFile = button.png\r\n"
                                  "ImageArea = 0, 0, 100, 20\r\n"
                                  "SizingMargins = 3, 3, 3, 3\r\n"
                                  "ContentMargins = 4, 4, 2, 2\r\n"
                                  "Text = #000000\r\n"
                                  "HotText = #FF0000\r\n";

// The folder object is a function-local static: the first call creates it, and later calls from
// every fixture get the same path for the rest of the process.
std::string FixtureFolder()
{
    static kvtest::CScratchDir dir("DialogSkin", "fixtures");
    return dir.Path();
}

// Theme, button strip and skinning, once per process (class procedures are process-wide).
void TurnSkinningOn()
{
    static bool s_on = false;
    if (s_on)
        return;
    // Set before the work is done, so a failed first attempt is not repeated by the tests that
    // follow.
    s_on = true;
    const std::string folder = FixtureFolder();
    // Column x belongs to cell x / 20, so x = 45 falls in cell 2, the pushed colour. COLORREF
    // keeps red in its low byte, hence the repacking into opaque ARGB.
    ASSERT_TRUE(kvtest::WritePng(folder + "\\button.png", 5 * kCell, kCell, [](int x, int) {
        const COLORREF c = kStates[x / kCell];
        return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    }));
    ASSERT_TRUE(kvtest::WriteTextFile(folder + "\\dialog.thm", std::string("[Dialog]\r\n") + kDialogKeys + kPushButtonSection));
    // Both files must be on disk by now, since the theme names button.png. The common control
    // classes are then registered ahead of the call that turns the subclassing on.
    LoadColorScheme((folder + "\\dialog.thm").c_str(), 0);
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_ANIMATE_CLASS | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    GlobalSubclassDialog();
}

// What the dialogs' own procedures saw.
struct CDialogLog {
    std::vector<std::string> events;
    // The -1 here and in childQueryFlag means that no query came, which keeps it apart from a flag
    // of 0.
    int queryFlag = -1;        // the skin flag the query arrived with
    bool clearSkin = false;    // answer the query by clearing the flag
    // Owned by the fixture once a test has set it: TearDown deletes it after the dialog is gone.
    HBRUSH ownBrush = nullptr; // WM_CTLCOLORDLG answer
    int childQueryFlag = -1;
    bool makeChild = false;
    std::vector<std::pair<int, int>> commands;  // (id, code)
    // AdjustWindowRectEx for a bare popup, called by the dialog's own WM_INITDIALOG.
    BOOL adjusted = -1;
    RECT adjustedRect = {};
};
// Shared by the dialog procedures and the tests. SetUp resets it, and the dialog reads its
// switches while it is being created, so a test sets them between SetUp and Show.
CDialogLog g_log;

INT_PTR CALLBACK ChildProc(HWND, UINT msg, WPARAM, LPARAM lp)
{
    // Only reads the flag, so the child keeps whatever it started with. The query gets FALSE as
    // its answer, because the return value is TRUE for WM_INITDIALOG alone.
    if (msg == GSDM_QUERYSKIN)
        g_log.childQueryFlag = *reinterpret_cast<const BYTE *>(lp);
    return msg == WM_INITDIALOG;
}

INT_PTR CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case GSDM_QUERYSKIN:
        g_log.events.push_back("query");
        // Recorded before clearSkin can overwrite the byte, so the log holds the value that
        // arrived and not the answer.
        g_log.queryFlag = *reinterpret_cast<BYTE *>(lp);
        if (g_log.clearSkin)
            *reinterpret_cast<BYTE *>(lp) = 0;
        return TRUE;
    case WM_INITDIALOG:
        g_log.events.push_back("initdialog");
        for (const wchar_t *name : {L"One", L"Two"}) {
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t *>(name);
            SendDlgItemMessageW(hwnd, IDC_TAB, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
        }
        // A bare popup has no borders, so the system would hand this rectangle back unchanged. Any
        // growth shows that other borders were applied during WM_INITDIALOG.
        g_log.adjustedRect = {0, 0, 100, 100};
        g_log.adjusted = AdjustWindowRectEx(&g_log.adjustedRect, WS_POPUP, FALSE, 0);
        // The child is created after this dialog has answered its own query, so the parent's flag
        // is already settled when the child's query is sent.
        if (g_log.makeChild)
            CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SKIN_CHILD), hwnd, ChildProc, 0);
        return TRUE;
    case WM_CTLCOLORDLG:
        // For this message a dialog procedure returns the brush directly. With no brush set the
        // result is 0, which means not handled and leaves the background to the default path.
        return reinterpret_cast<INT_PTR>(g_log.ownBrush);
    case WM_COMMAND:
        g_log.commands.push_back({LOWORD(wp), HIWORD(wp)});
        return TRUE;
    }
    return FALSE;
}

// Handles what is queued and returns without waiting for more. Use RunUntilCommand for something
// that needs time to pass, such as playback.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Searches everything logged since the last reset, so a command that came before the call counts
// too.
bool HasCommand(int id, int code)
{
    for (auto &c : g_log.commands)
        if (c.first == id && c.second == code)
            return true;
    return false;
}

// Runs the message loop until the dialog has been sent that command.
bool RunUntilCommand(int id, int code)
{
    MSG msg;
    // The log is checked before GetMessageW can block, so a command already received returns at
    // once. Otherwise the wait lasts until the command or WM_QUIT comes, and the second check
    // after the loop tells the two apart.
    while (!HasCommand(id, code) && GetMessageW(&msg, nullptr, 0, 0))
        DispatchMessageW(&msg);
    return HasCommand(id, code);
}

// Holds one dialog per test. Show creates it from the template with every control, the helpers
// translate between controls and screenshot pixels, and TearDown destroys it.
class DialogSkin : public ::testing::Test {
protected:
    void SetUp() override
    {
        TurnSkinningOn();
        g_log = CDialogLog();
        // Show puts the dialog at 120, 120, so a pointer at the screen's corner leaves no button
        // hot by accident.
        SetCursorPos(0, 0);
    }
    void TearDown() override
    {
        // The window goes first because it may still paint with the brush deleted below.
        if (m_dialog)
            DestroyWindow(m_dialog);
        if (g_log.ownBrush)
            DeleteObject(g_log.ownBrush);
    }
    // Creation already runs the query and WM_INITDIALOG, so those are logged before the window is
    // shown. The result is null on failure, and callers assert on it before using Item.
    HWND Show()
    {
        m_dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SKIN_ALL), nullptr,
                                      RecordingProc, 0);
        if (m_dialog) {
            SetWindowPos(m_dialog, HWND_TOP, 120, 120, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
            UpdateWindow(m_dialog);
            Pump();
        }
        return m_dialog;
    }
    HWND Item(int id) const { return GetDlgItem(m_dialog, id); }
    // A control's rectangle in the screenshot's coordinates.
    RECT ShotRect(const kvtest::CPixelImage &, int id) const
    {
        // Goes from screen to client coordinates, then adds the client area's offset inside the
        // window, because the shot includes the frame. With a 4 by 20 offset, a control at client
        // 10, 10 is found at 14, 30. MapWindowPoints takes the RECT as two points.
        RECT r;
        GetWindowRect(Item(id), &r);
        MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT *>(&r), 2);
        const POINT origin = kvtest::ClientOrigin(m_dialog);
        OffsetRect(&r, origin.x, origin.y);
        return r;
    }
    // The screenshot's column right of every control: the dialog's gradient alone.
    int GradientColumn() const
    {
        RECT client;
        GetClientRect(m_dialog, &client);
        return kvtest::ClientOrigin(m_dialog).x + client.right - 3;
    }
    int Clicks(int id) const
    {
        // Counts BN_CLICKED only, so focus or other notifications from the same control do not add
        // to the number.
        int n = 0;
        for (auto &c : g_log.commands)
            n += c.first == id && c.second == BN_CLICKED;
        return n;
    }
    HWND m_dialog = nullptr;
};

TEST_F(DialogSkin, QueryArrivesBeforeTheDialogsOwnInit)
{
    ASSERT_TRUE(Show());
    // The exact count also rules out a repeated query or a second initialisation, and it guards
    // the indexing below.
    ASSERT_EQ(g_log.events.size(), 2u);
    EXPECT_EQ(g_log.events[0], "query");
    EXPECT_EQ(g_log.events[1], "initdialog");
    EXPECT_EQ(g_log.queryFlag, 1);
}

TEST_F(DialogSkin, ChildStartsWithItsParentsFlag)
{
    // First round: the parent clears its flag to 0 and the child's query must arrive with 0. The
    // second round uses a fresh log, so the parent leaves its flag at 1 and the child must see 1.
    g_log.makeChild = true;
    g_log.clearSkin = true;
    ASSERT_TRUE(Show());
    EXPECT_EQ(g_log.childQueryFlag, 0);
    DestroyWindow(m_dialog);
    // Cleared so that TearDown does not destroy the same handle again if the second Show is never
    // reached.
    m_dialog = nullptr;

    g_log = CDialogLog();
    g_log.makeChild = true;
    ASSERT_TRUE(Show());
    EXPECT_EQ(g_log.childQueryFlag, 1);
}

TEST_F(DialogSkin, GradientGroupCaptionAndButtonStates)
{
    ASSERT_TRUE(Show());
    // Hot default: the pointer really over the default button, and its own mouse message.
    RECT def;
    GetWindowRect(Item(IDC_DEFAULT), &def);
    SetCursorPos((def.left + def.right) / 2, (def.top + def.bottom) / 2);
    SendMessageW(Item(IDC_DEFAULT), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    // Presses the button without the mouse, so the pointer can stay over the default button and
    // both states appear in one shot.
    SendMessageW(Item(IDC_PUSHED), BM_SETSTATE, TRUE, 0);
    Pump();
    const kvtest::CPixelImage shot = kvtest::SettledShot(m_dialog);
    ASSERT_FALSE(shot.Empty());
    const kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    kvtest::SavePng(shot, dir.File("dialog.png"));

    // The gradient, top to bottom, in a column no control covers.
    const POINT origin = kvtest::ClientOrigin(m_dialog);
    RECT client;
    GetClientRect(m_dialog, &client);
    const int x = origin.x + client.right - 3;
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(x, origin.y), kTop, 6)) << kvtest::ColorText(shot.Color(x, origin.y));
    const COLORREF bottom = shot.Color(x, origin.y + client.bottom - 1);
    EXPECT_TRUE(kvtest::ColorNear(bottom, kBottom, 6)) << kvtest::ColorText(bottom);
    const COLORREF middle = shot.Color(x, origin.y + client.bottom / 2);
    // The mean of the two ends: (0x20 + 0xA0) / 2 = 0x60 for red, (0x40 + 0xE0) / 2 = 0x90 for
    // green, and 0xCF for blue, which the tolerance covers.
    EXPECT_TRUE(kvtest::ColorNear(middle, RGB(0x60, 0x90, 0xD0), 8)) << kvtest::ColorText(middle);

    // The group caption: its text in GroupText on the dialog's own gradient, the frame line
    // left out under it and drawn in GroupFrame beside it.
    const RECT group = ShotRect(shot, IDC_GROUP);
    // The caption is measured with the control's own font, since a fresh DC has another one
    // selected and would give a wrong width. The old font goes back before the DC is released.
    HDC dc = GetDC(Item(IDC_GROUP));
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Item(IDC_GROUP), WM_GETFONT, 0, 0)));
    SIZE text = {};
    GetTextExtentPoint32W(dc, L"Group caption", 13, &text);
    SelectObject(dc, old);
    ReleaseDC(Item(IDC_GROUP), dc);
    int captionText = 0, captionFrame = 0, captionOther = 0;
    for (int y = group.top; y < group.top + text.cy; ++y)
        for (int cx = group.left + 9; cx < group.left + 9 + text.cx; ++cx) {
            const COLORREF c = shot.Color(cx, y);
            // The gradient changes from row to row, so each caption pixel is compared with the
            // clear column on its own row and not with one fixed colour.
            const COLORREF row = shot.Color(x, y);
            if (kvtest::ColorNear(c, kGroupText, 40))
                ++captionText;
            else if (kvtest::ColorNear(c, kGroupFrame, 10))
                ++captionFrame;
            else if (!kvtest::ColorNear(c, row, 6))
                ++captionOther;
        }
    EXPECT_GT(captionText, 10);
    EXPECT_EQ(captionFrame, 0);
    // The line is expected at half the text height. One row above and below is accepted too, so
    // rounding does not decide the result.
    const int lineY = group.top + text.cy / 2;
    bool frameBeside = false;
    for (int y = lineY - 1; y <= lineY + 1; ++y)
        frameBeside = frameBeside || kvtest::ColorNear(shot.Color(group.right - 20, y), kGroupFrame, 10);
    EXPECT_TRUE(frameBeside);
    // The frame's left side runs down the group box.
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(group.left, (group.top + group.bottom) / 2), kGroupFrame, 10));

    // Push buttons: a column right of the text shows the state's cell.
    struct {
        // state is an index into kStates. The default button expects 1, not 4, because the pointer
        // is over it and hot takes precedence over default.
        int id;
        int state;
    } const buttons[] = {{IDC_NORMAL, 0}, {IDC_DEFAULT, 1}, {IDC_PUSHED, 2}, {IDC_DISABLED, 3}};
    for (const auto &b : buttons) {
        const RECT r = ShotRect(shot, b.id);
        const COLORREF c = shot.Color(r.right - 5, (r.top + r.bottom) / 2);
        EXPECT_TRUE(kvtest::ColorNear(c, kStates[b.state], 4)) << b.id << " " << kvtest::ColorText(c);
    }
}

TEST_F(DialogSkin, DefaultButtonShowsItsOwnCellWhenNotHot)
{
    ASSERT_TRUE(Show());
    const kvtest::CPixelImage shot = kvtest::SettledShot(m_dialog);
    ASSERT_FALSE(shot.Empty());
    // Same button as in the test above, but SetUp has left the pointer away from it, so cell 4
    // must show.
    const RECT r = ShotRect(shot, IDC_DEFAULT);
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.right - 5, (r.top + r.bottom) / 2), kStates[4], 4));
}

TEST_F(DialogSkin, OwnDialogBrushKeepsItsColour)
{
    // Created before Show because the dialog may ask for it as soon as it paints.
    g_log.ownBrush = CreateSolidBrush(RGB(10, 200, 30));
    ASSERT_TRUE(Show());
    const kvtest::CPixelImage shot = kvtest::SettledShot(m_dialog);
    ASSERT_FALSE(shot.Empty());
    const POINT origin = kvtest::ClientOrigin(m_dialog);
    RECT client;
    GetClientRect(m_dialog, &client);
    // Three heights, because the gradient would give a different colour at each while a solid
    // brush gives the same one.
    for (int y : {0, int(client.bottom / 2), int(client.bottom - 1)})
        EXPECT_TRUE(kvtest::ColorNear(shot.Color(origin.x + client.right - 3, origin.y + y), RGB(10, 200, 30), 2));
}

TEST_F(DialogSkin, PushButtonReleasedOutsideDoesNotClick)
{
    ASSERT_TRUE(Show());
    HWND b = Item(IDC_NORMAL);
    // The messages go straight to the button with client coordinates, so the real pointer plays no
    // part. The negative ones lie above and to the left of it.
    SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    SendMessageW(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-20, -20));
    SendMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(-20, -20));
    EXPECT_EQ(Clicks(IDC_NORMAL), 0);
    EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    // A normal press and release afterwards shows that the abandoned one left the button usable
    // and that the count goes from 0 to exactly 1.
    SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(Clicks(IDC_NORMAL), 1);
}

TEST_F(DialogSkin, PushButtonImageKinds)
{
    ASSERT_TRUE(Show());
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    // A text push button takes no image of either kind.
    EXPECT_EQ(SendMessageW(Item(IDC_NORMAL), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    // Even with the icon style a bitmap must be refused. BM_SETIMAGE returns the previous image,
    // so its 0 alone would not prove that; BM_GETIMAGE afterwards shows that nothing was stored.
    SetWindowLongW(Item(IDC_NORMAL), GWL_STYLE, GetWindowLongW(Item(IDC_NORMAL), GWL_STYLE) | BS_ICON);
    EXPECT_EQ(SendMessageW(Item(IDC_NORMAL), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    EXPECT_EQ(SendMessageW(Item(IDC_NORMAL), BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    DeleteObject(bitmap);
}

TEST_F(DialogSkin, BitmapButtonBlendsPremultipliedPixelsOnce)
{
    ASSERT_TRUE(Show());
    // Half-transparent white, premultiplied as the library's 32-bit images are.
    BITMAPINFO bi = {};
    // The negative height makes the rows run top-down. As all pixels are equal here, only the size
    // and the 32-bit depth affect the result.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(bitmap);
    for (int i = 0; i < 16 * 16; ++i)
        static_cast<uint32_t *>(bits)[i] = 0x80808080u;
    HWND button = Item(IDC_NORMAL);
    SetWindowLongW(button, GWL_STYLE, GetWindowLongW(button, GWL_STYLE) | BS_BITMAP);
    // Returns 0 because the button had no image before. The next line checks that the very same
    // handle is kept.
    EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    EXPECT_EQ(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
    // The button's own painting, read back.
    const kvtest::CPixelImage picture = kvtest::PrintClient(button);
    ASSERT_FALSE(picture.Empty());
    // 128 + 200 * (255 - 128) / 255 on every channel over the normal cell.
    const int expected = 128 + 200 * 127 / 255;
    const COLORREF c = picture.Color(picture.width / 2, picture.height / 2);
    EXPECT_TRUE(kvtest::ColorNear(c, RGB(expected, expected, expected), 4)) << kvtest::ColorText(c);
    // Takes the bitmap away from the button before it is deleted, so no later painting uses a dead
    // handle.
    SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, 0);
    DeleteObject(bitmap);
}

TEST_F(DialogSkin, CheckBoxesAndRadios)
{
    ASSERT_TRUE(Show());
    HWND check = Item(IDC_CHECK);
    // 2 is the indeterminate state, which a two-state box does not have; it must be stored as
    // plain checked, 1.
    SendMessageW(check, BM_SETCHECK, 2, 0);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), 1);

    // Pressed, dragged out and released outside: unchanged, no click.
    SendMessageW(check, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(check, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-30, 3));
    SendMessageW(check, WM_LBUTTONUP, 0, MAKELPARAM(-30, 3));
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(Clicks(IDC_CHECK), 0);
    SendMessageW(check, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(check, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(Clicks(IDC_CHECK), 1);

    HWND three = Item(IDC_THREE);
    // One click per step, starting from unchecked: checked, indeterminate, then unchecked again.
    const LRESULT expected[] = {1, 2, 0};
    for (LRESULT e : expected) {
        SendMessageW(three, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        SendMessageW(three, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        EXPECT_EQ(SendMessageW(three, BM_GETCHECK, 0, 0), e);
    }

    HWND a = Item(IDC_RADIO_A), b = Item(IDC_RADIO_B);
    SendMessageW(a, BM_SETCHECK, 1, 0);
    // The tab stop travels with the check, so that the Tab key reaches the chosen button of the
    // group. Clicking the second radio must take both the check and the tab stop from the first.
    EXPECT_NE(GetWindowLongW(a, GWL_STYLE) & WS_TABSTOP, 0);
    SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(GetWindowLongW(a, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
}

TEST_F(DialogSkin, ReadOnlyEditsByTheirEdge)
{
    ASSERT_TRUE(Show());
    const kvtest::CPixelImage shot = kvtest::SettledShot(m_dialog);
    ASSERT_FALSE(shot.Empty());
    const int referenceX = GradientColumn();
    // A client edge keeps the system's colour for read-only edits; a bare one shows the gradient.
    RECT r = ShotRect(shot, IDC_EDIT_EDGE);
    const int y = (r.top + r.bottom) / 2;
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.right - 5, y), GetSysColor(COLOR_3DFACE), 2))
        << kvtest::ColorText(shot.Color(r.right - 5, y));
    // Reuses y from the first edit, so the template has to keep both edits on a common row.
    r = ShotRect(shot, IDC_EDIT_PLAIN);
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.right - 5, y), shot.Color(referenceX, y), 6))
        << kvtest::ColorText(shot.Color(r.right - 5, y));
    // Makes sure the gradient on this row is clearly unlike the system colour; otherwise the two
    // checks above could not tell the edits apart.
    EXPECT_FALSE(kvtest::ColorNear(shot.Color(referenceX, y), GetSysColor(COLOR_3DFACE), 20));
}

// Columns of a control where the picture differs from the dialog's gradient on that row.
std::vector<int> DrawnColumns(const kvtest::CPixelImage &shot, const RECT &r, int referenceX)
{
    // Offsets are relative to the control's left edge, in rising order and without repeats, so
    // front() and back() are the outermost drawn columns. The inner loop stops at the first
    // differing pixel of a column.
    std::vector<int> columns;
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y)
            if (!kvtest::ColorNear(shot.Color(x, y), shot.Color(referenceX, y), 12)) {
                columns.push_back(x - r.left);
                break;
            }
    return columns;
}

TEST_F(DialogSkin, LeftTextPutsTheBoxOnTheRight)
{
    ASSERT_TRUE(Show());
    const kvtest::CPixelImage shot = kvtest::SettledShot(m_dialog);
    ASSERT_FALSE(shot.Empty());
    const int referenceX = GradientColumn();
    const RECT right = ShotRect(shot, IDC_BOX_RIGHT), left = ShotRect(shot, IDC_BOX_LEFT);
    const std::vector<int> onRight = DrawnColumns(shot, right, referenceX);
    const std::vector<int> onLeft = DrawnColumns(shot, left, referenceX);
    ASSERT_FALSE(onRight.empty());
    ASSERT_FALSE(onLeft.empty());
    const int width = right.right - right.left;
    // For a control 100 wide, drawing must start at column 84 or later and reach at least column
    // 97. The other box must end by column 15. Both limits assume that nothing but the box is
    // drawn, so a visible caption would break them.
    EXPECT_GE(onRight.front(), width - 16);
    EXPECT_GE(onRight.back(), width - 3);
    EXPECT_LE(onLeft.back(), 15);
    EXPECT_LT(onLeft.back(), onRight.front());
}

TEST_F(DialogSkin, AnimationClipPlaysOnTheDialog)
{
    ASSERT_TRUE(Show());
    const kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    kvtest::ClipSpec spec;
    spec.width = 40;
    spec.height = 20;
    spec.frames = 4;
    ASSERT_TRUE(kvtest::WriteClip(dir.File("clip.avi"), spec));
    HWND animate = Item(IDC_ANIMATE);
    const std::string narrow = dir.File("clip.avi");
    // Widens byte by byte, which is right only for ASCII paths.
    const std::wstring path(narrow.begin(), narrow.end());
    EXPECT_EQ(SendMessageW(animate, ACM_OPENW, 0, reinterpret_cast<LPARAM>(path.c_str())), 1);
    // Opening without autoplay shows frame 0 and stops.
    ASSERT_GE(g_log.commands.size(), 1u);
    EXPECT_EQ(g_log.commands[0], std::make_pair(IDC_ANIMATE, int(ACN_START)));
    ASSERT_TRUE(RunUntilCommand(IDC_ANIMATE, ACN_STOP));
    UpdateWindow(m_dialog);
    const kvtest::CPixelImage shot = kvtest::SettledShot(m_dialog);
    ASSERT_FALSE(shot.Empty());
    kvtest::SavePng(shot, dir.File("dialog.png"));
    const RECT r = ShotRect(shot, IDC_ANIMATE);
    // The trackbar shows the dialog's gradient behind its channel, as on the rows beside it.
    const RECT track = ShotRect(shot, IDC_TRACK);
    const int referenceX = GradientColumn();
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(track.right - 2, track.top + 1), shot.Color(referenceX, track.top + 1), 6))
        << kvtest::ColorText(shot.Color(track.right - 2, track.top + 1));
    const uint32_t c0 = kvtest::ClipFrameColor(0);
    // Clip colours keep red in the high byte and COLORREF in the low one: 0x1440F0 becomes RGB(20,
    // 64, 240). The probe at 20, 10 is inside the 40 by 20 picture and off the key-coloured
    // pixels, which are the first 10 of row 0.
    const COLORREF frame0 = RGB((c0 >> 16) & 0xFF, (c0 >> 8) & 0xFF, c0 & 0xFF);
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(r.left + 20, r.top + 10), frame0, 4))
        << kvtest::ColorText(shot.Color(r.left + 20, r.top + 10));
    // The key colour of the top-left quarter of row 0 is transparent: the gradient shows.
    EXPECT_FALSE(kvtest::ColorNear(shot.Color(r.left + 2, r.top), RGB(0xFF, 0, 0xFF), 30));
}

// A theme that also names a frame skin ([Dialog] FrameShape) and a background picture; the
// first theme comes back afterwards.
class DialogFrameSkin : public DialogSkin {
protected:
    static constexpr uint32_t kFrameArgb = 0xFF30A030;
    static constexpr COLORREF kPictureLeft = RGB(0xFF, 0x80, 0x00);
    static constexpr COLORREF kPictureRight = RGB(0x80, 0x00, 0xFF);
    void SetUp() override
    {
        // The base goes first: on the first test it loads dialog.thm, which would otherwise
        // replace the theme loaded at the end here.
        DialogSkin::SetUp();
        const std::string folder = FixtureFolder();
        ASSERT_TRUE(kvtest::WriteFixtureAtlas(folder + "\\frame.png", kFrameArgb));
        ASSERT_TRUE(kvtest::WriteText(folder + "\\frame.inf", "[General]\nImage = frame.png\n" + kvtest::FixtureFrame()));
        ASSERT_TRUE(kvtest::WritePng(folder + "\\picture.png", 40, 20, [](int x, int) {
            const COLORREF c = x < 20 ? kPictureLeft : kPictureRight;
            return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
        }));
        // FrameShape and kDialogKeys share the [Dialog] header, so they must stay together ahead
        // of the push-button section.
        ASSERT_TRUE(kvtest::WriteTextFile(folder + "\\framed.thm", std::string("[Dialog]\r\n"
                                                                               "FrameShape = frame.inf\r\n") +
                                                                       kDialogKeys + kPushButtonSection +
                                                                       "[Dialog.BackgroundImage]\r\n"
                                                                       "ImageFile = picture.png\r\n"
                                                                       "ImageArea = 0, 0, 40, 20\r\n"));
        LoadColorScheme((folder + "\\framed.thm").c_str(), 0);
    }
    void TearDown() override
    {
        // The dialog is destroyed while its own theme is still loaded. The plain theme must be
        // loaded here because TurnSkinningOn does its work only once and would not bring it back.
        DialogSkin::TearDown();
        LoadColorScheme((FixtureFolder() + "\\dialog.thm").c_str(), 0);
    }
};

TEST_F(DialogFrameSkin, FrameShapeSkinsTheDialogsFrame)
{
    ASSERT_TRUE(Show());
    EXPECT_TRUE(GetPropA(m_dialog, "SkinFrameData"));
    // The fixture frame: 4 pixels left and right, 20 at the top, 26 at the bottom.
    RECT window, client;
    GetWindowRect(m_dialog, &window);
    GetClientRect(m_dialog, &client);
    const POINT origin = kvtest::ClientOrigin(m_dialog);
    EXPECT_EQ(origin.x, 4);
    EXPECT_EQ(origin.y, 20);
    // Sums of opposite borders: 4 + 4 = 8 across and 20 + 26 = 46 down.
    EXPECT_EQ(window.right - window.left - client.right, 8);
    EXPECT_EQ(window.bottom - window.top - client.bottom, 46);
    // The dialog's own WM_INITDIALOG saw the skinned frame's borders in AdjustWindowRectEx.
    EXPECT_EQ(g_log.adjusted, TRUE);
    // Each side of the 0, 0, 100, 100 rectangle moves out by its border: 0 - 4, 0 - 20, 100 + 4
    // and 100 + 26.
    EXPECT_EQ(g_log.adjustedRect.left, -4);
    EXPECT_EQ(g_log.adjustedRect.top, -20);
    EXPECT_EQ(g_log.adjustedRect.right, 104);
    EXPECT_EQ(g_log.adjustedRect.bottom, 126);
    // Once the dialog has initialised the system answers again: no frame on a bare popup.
    RECT later = {0, 0, 100, 100};
    AdjustWindowRectEx(&later, WS_POPUP, FALSE, 0);
    EXPECT_EQ(later.left, 0);
    EXPECT_EQ(later.top, 0);
    EXPECT_EQ(later.right, 100);
    EXPECT_EQ(later.bottom, 100);

    const kvtest::CPixelImage shot = kvtest::SettledShot(m_dialog);
    ASSERT_FALSE(shot.Empty());
    kvtest::SavePng(shot, kvtest::ScratchForCurrentTest().File("framed.png"));
    const COLORREF frame = RGB((kFrameArgb >> 16) & 0xFF, (kFrameArgb >> 8) & 0xFF, kFrameArgb & 0xFF);
    const int w = shot.width, h = shot.height;
    // One probe inside each border: 10 rows into the top and the bottom, and next to the outermost
    // column at the left and right.
    for (POINT p : {POINT{w / 2, 10}, POINT{1, h / 2}, POINT{w - 2, h / 2}, POINT{w / 2, h - 10}})
        EXPECT_TRUE(kvtest::ColorNear(shot.Color(p.x, p.y), frame, 2))
            << p.x << "," << p.y << " " << kvtest::ColorText(shot.Color(p.x, p.y));
    // Inside, the Dialog gradient as before.
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(origin.x + client.right - 3, origin.y), kTop, 6));
}

TEST_F(DialogFrameSkin, BackgroundPictureFillsTheImageRectangle)
{
    ASSERT_TRUE(Show());
    // An empty corner of the dialog, right of the push buttons.
    RECT image = {224, 10, 272, 40};
    // The template's dialog units become client pixels here, in place; the message and all the
    // probes below use the converted values.
    MapDialogRect(m_dialog, &image);
    EXPECT_EQ(SendMessageW(m_dialog, GSDM_SETIMAGERECT, 0, reinterpret_cast<LPARAM>(&image)), 0);
    // RDW_UPDATENOW paints before the call returns, so the shot cannot show the dialog as it was
    // without the picture.
    RedrawWindow(m_dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const kvtest::CPixelImage shot = kvtest::SettledShot(m_dialog);
    ASSERT_FALSE(shot.Empty());
    kvtest::SavePng(shot, kvtest::ScratchForCurrentTest().File("picture.png"));
    const POINT o = kvtest::ClientOrigin(m_dialog);
    const int midY = o.y + (image.top + image.bottom) / 2;
    // The picture has one colour per half, so a quarter of the width in from either side is the
    // middle of a half. In a rectangle 80 wide these are columns 20 and 60, well away from the
    // blend at the seam.
    const int quarter = (image.right - image.left) / 4;
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(o.x + image.left + quarter, midY), kPictureLeft, 2))
        << kvtest::ColorText(shot.Color(o.x + image.left + quarter, midY));
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(o.x + image.right - quarter, midY), kPictureRight, 2))
        << kvtest::ColorText(shot.Color(o.x + image.right - quarter, midY));
    // Around it the gradient of that row, as in the column at the right edge.
    const int column = GradientColumn();
    const COLORREF row = shot.Color(column, midY);
    // Just outside the rectangle on the left, on the right and below, the picture must not spill
    // over.
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(o.x + image.left - 2, midY), row, 6));
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(o.x + image.right + 1, midY), row, 6));
    EXPECT_TRUE(kvtest::ColorNear(shot.Color(o.x + image.left + quarter, o.y + image.bottom + 1),
                                  shot.Color(column, o.y + image.bottom + 1), 6));
}

} // namespace

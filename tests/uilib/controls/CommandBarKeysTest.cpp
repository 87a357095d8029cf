// Keyboard access to the menu bar, driven by messages posted into the bar's own loops: the
// first enabled item hot, Left/Right wrapping past the grayed item, Down opening, Escape in a
// popup keeping keyboard mode, Alt+letter, a plain item's command id, and WM_QUIT ending every
// loop with its exit code kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/uilib/controls/CommandBarHost.h"

namespace {

using kvtest::CCommandBarHost;

// Menu positions: 0 "&Locked" (grayed), 1 "&File", 2 "&View", 3 "&Help" (plain).
class CommandBarKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = std::make_unique<CCommandBarHost>();
        ASSERT_TRUE(m_host->Ok());
    }
    void Key(WPARAM key) { PostMessageW(m_host->MenuBar(), WM_KEYDOWN, key, 1); }
    bool PopupOpen() const
    {
        HWND popup = FindWindowW(L"#32768", nullptr);
        return popup && IsWindowVisible(popup);
    }
    // Runs `step` once no popup is open (probes again behind whatever the popup still has queued).
    void AfterPopupCloses(std::function<void()> step)
    {
        m_host->Probe([this, step]() {
            if (PopupOpen())
                AfterPopupCloses(step);
            else
                step();
        });
    }
    // Takes every queued message without waiting; the WM_QUIT code when one was queued, else -1.
    int DrainForQuit()
    {
        MSG msg;
        int code = -1;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                code = int(msg.wParam);
            else
                DispatchMessageW(&msg);
        }
        return code;
    }
    POINT ItemCentre(int item)
    {
        RECT r = {};
        SendMessageW(m_host->MenuBar(), TB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r));
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    std::unique_ptr<CCommandBarHost> m_host;
};

TEST_F(CommandBarKeysTest, AltMakesTheFirstEnabledItemHotAndArrowsWrap)
{
    std::vector<int> hot;
    m_host->Probe([&] {
        hot.push_back(m_host->HotItem());
        Key(VK_LEFT);
        m_host->Probe([&] {
            hot.push_back(m_host->HotItem());
            Key(VK_RIGHT);
            m_host->Probe([&] {
                hot.push_back(m_host->HotItem());
                Key(VK_ESCAPE);
            });
        });
    });
    EXPECT_EQ(m_host->Bar()->OnSysCommand(SC_KEYMENU, 0), 1);
    EXPECT_EQ(hot, (std::vector<int>{1, 3, 1}));
    EXPECT_EQ(m_host->HotItem(), -1);
}

TEST_F(CommandBarKeysTest, DownOpensAndEscapeInThePopupKeepsKeyboardMode)
{
    HMENU file = GetSubMenu(m_host->Menu(), 1);
    int hotAfterEscape = -2;
    bool loopRunning = false;
    m_host->onPopup = [&](HMENU popup) {
        if (popup != file)
            return;
        Key(VK_ESCAPE);
        AfterPopupCloses([&] {
            hotAfterEscape = m_host->HotItem();
            loopRunning = true;  // dispatched by the keyboard loop, which is still running
            Key(VK_ESCAPE);
        });
    };
    m_host->Probe([&] { Key(VK_DOWN); });
    EXPECT_EQ(m_host->Bar()->OnSysCommand(SC_KEYMENU, 0), 1);
    ASSERT_EQ(m_host->popups.size(), 1u);
    EXPECT_EQ(m_host->popups[0], file);
    EXPECT_TRUE(loopRunning);
    EXPECT_EQ(hotAfterEscape, 1);
    EXPECT_TRUE(m_host->commands.empty());
}

TEST_F(CommandBarKeysTest, RightInAnOpenPopupMovesToTheNextItemsPopup)
{
    HMENU file = GetSubMenu(m_host->Menu(), 1), view = GetSubMenu(m_host->Menu(), 2);
    int hotAfterEscape = -2;
    m_host->onPopup = [&](HMENU popup) {
        if (popup == file) {
            Key(VK_RIGHT);
        } else if (popup == view) {
            Key(VK_ESCAPE);
            AfterPopupCloses([&] {
                hotAfterEscape = m_host->HotItem();
                Key(VK_ESCAPE);
            });
        }
    };
    m_host->Probe([&] { Key(VK_DOWN); });
    EXPECT_EQ(m_host->Bar()->OnSysCommand(SC_KEYMENU, 0), 1);
    EXPECT_EQ(m_host->popups, (std::vector<HMENU>{file, view}));
    EXPECT_EQ(hotAfterEscape, 2);
}

TEST_F(CommandBarKeysTest, AltLetterOpensItsItem)
{
    HMENU view = GetSubMenu(m_host->Menu(), 2);
    bool closed = false;
    m_host->onPopup = [&](HMENU) {
        Key(VK_ESCAPE);
        AfterPopupCloses([&] { closed = true; });
    };
    EXPECT_NE(m_host->Bar()->OnSysCommand(SC_KEYMENU, 'v'), 0);
    m_host->PumpUntil([&] { return closed; });
    ASSERT_EQ(m_host->popups.size(), 1u);
    EXPECT_EQ(m_host->popups[0], view);
    EXPECT_EQ(m_host->Bar()->OnMenuChar('q'), 0);  // no item has that letter
}

TEST_F(CommandBarKeysTest, PlainItemPostsItsCommandIdNotItsPosition)
{
    // By keyboard: Left from File wraps to Help; Enter.
    m_host->Probe([&] {
        Key(VK_LEFT);
        Key(VK_RETURN);
    });
    EXPECT_EQ(m_host->Bar()->OnSysCommand(SC_KEYMENU, 0), 1);
    m_host->PumpUntil([&] { return !m_host->commands.empty(); });
    EXPECT_EQ(m_host->commands, (std::vector<UINT>{kvtest::kCmdHelp}));
    // By mouse: press and release over the item.
    m_host->commands.clear();
    const POINT help = ItemCentre(3);
    PostMessageW(m_host->MenuBar(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(help.x, help.y));
    PostMessageW(m_host->MenuBar(), WM_LBUTTONUP, 0, MAKELPARAM(help.x, help.y));
    m_host->PumpUntil([&] { return !m_host->commands.empty(); });
    EXPECT_EQ(m_host->commands, (std::vector<UINT>{kvtest::kCmdHelp}));
    // Down on a plain item does nothing.
    m_host->commands.clear();
    m_host->Probe([&] {
        Key(VK_LEFT);
        Key(VK_DOWN);
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(m_host->Bar()->OnSysCommand(SC_KEYMENU, 0), 1);
    EXPECT_EQ(DrainForQuit(), -1);
    EXPECT_TRUE(m_host->commands.empty());
    EXPECT_EQ(std::count(m_host->commands.begin(), m_host->commands.end(), 1u), 0);
}

TEST_F(CommandBarKeysTest, QuitInsideTheLoopsEndsThemAndKeepsItsExitCode)
{
    // The keyboard loop.
    m_host->Probe([] { PostQuitMessage(2); });
    EXPECT_EQ(m_host->Bar()->OnSysCommand(SC_KEYMENU, 0), 1);
    EXPECT_EQ(DrainForQuit(), 2);
    // The tracking of a pressed plain item.
    const POINT help = ItemCentre(3);
    PostMessageW(m_host->MenuBar(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(help.x, help.y));
    m_host->Probe([] { PostQuitMessage(1); });
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, m_host->MenuBar(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    DispatchMessageW(&msg);  // returns once the press's own loop has ended
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(DrainForQuit(), 1);
    EXPECT_TRUE(m_host->commands.empty());
}

} // namespace

// Popup tracking through IMenu with keys posted before the call: the chosen item's id comes
// back (TPM_RETURNCMD) or reaches the owner as WM_COMMAND, and the owner's procedure is
// restored afterwards.
#include <gtest/gtest.h>

#include "tests/uilib/controls/BarsTestKit.h"
#include "uilib/include/Lacquera.h"

namespace {

// Works popup menus without a user: PostKey queues key messages for the owner, and the menu's
// modal loop takes them from the thread's queue once tracking begins. The fixture gives each test
// a new owner window, a three-item popup and an IMenu object. OwnerProc counts measure requests in
// g_measured, a global because a window procedure cannot reach the fixture.
int g_measured;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_MEASUREITEM)
        ++g_measured;  // the library answers these itself while it tracks
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void PostKey(HWND hwnd, WPARAM key)
{
    PostMessageW(hwnd, WM_KEYDOWN, key, 1);
    PostMessageW(hwnd, WM_KEYUP, key, 0xC0000001);
}

class MenuTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_owner = kvtest::MakeHost(240, 160);
        SetWindowLongPtrW(m_owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerProc));
        SetForegroundWindow(m_owner);
        m_popup = CreatePopupMenu();
        AppendMenuW(m_popup, MF_STRING, 201, L"First");
        AppendMenuW(m_popup, MF_STRING, 202, L"Second");
        AppendMenuW(m_popup, MF_STRING, 203, L"Third");
        m_menu = static_cast<IMenu *>(lqaCreateInstance(IID_IMenu));
        ASSERT_NE(m_menu, nullptr);
        g_measured = 0;
    }
    void TearDown() override
    {
        m_menu->Release();
        DestroyMenu(m_popup);
        DestroyWindow(m_owner);
    }
    IMenu *m_menu = nullptr;
    HMENU m_popup = nullptr;
    HWND m_owner = nullptr;
};

TEST_F(MenuTrackTest, PostedKeysChooseTheItemAndItsIdComesBack)
{
    // With nothing selected, the first Down goes to First (201) and the second to Second (202),
    // which Return chooses.
    PostKey(m_owner, VK_DOWN);
    PostKey(m_owner, VK_DOWN);
    PostKey(m_owner, VK_RETURN);
    const BOOL chosen = m_menu->TrackPopupMenuEx(m_popup, TPM_RETURNCMD, 50, 50, m_owner, nullptr);
    EXPECT_EQ(chosen, 202);
    EXPECT_EQ(g_measured, 0);
    EXPECT_EQ(GetWindowLongPtrW(m_owner, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(OwnerProc));
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(m_popup, 0, TRUE, &info);
    // The items were appended as plain MF_STRING, so the owner-draw type was added by the tracking
    // call.
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
    EXPECT_EQ(m_menu->GetHmenu(), m_popup);
}

TEST_F(MenuTrackTest, TrackPopupMenuSendsTheChoiceToTheOwnerAtTheAlignWindow)
{
    // Up with nothing selected wraps to the last item, 203.
    PostKey(m_owner, VK_UP);
    PostKey(m_owner, VK_RETURN);
    ASSERT_TRUE(m_menu->TrackPopupMenu(m_popup, -1, -1, m_owner, m_owner));
    MSG msg;
    // Without TPM_RETURNCMD the return value only tells success; the id waits in the owner's
    // queue.
    ASSERT_TRUE(PeekMessageW(&msg, m_owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(LOWORD(msg.wParam), 203);
    PostKey(m_owner, VK_ESCAPE);
    EXPECT_FALSE(m_menu->TrackPopupMenuEx(m_popup, TPM_RETURNCMD, 10, 10, m_owner, nullptr));
}

} // namespace

// The menus, accelerators and command texts of the program's resources, as the window
// layers use them.
#include "app/shell/ShellResource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Loads menus, strings and the accelerator table from the running module and checks them through
// Win32 calls. The menu tests read the items directly, while the accelerator test needs a window:
// CommandSink stores the command it receives in g_command and g_notifyCode, and the test reads
// them back after each key. These globals keep their last value, so g_command has to be reset
// before each key.
std::string Text(UINT id)
{
    // Zeroed first, so an id without a string resource comes back as an empty string, which the
    // status text check relies on.
    char buffer[256] = {};
    LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
    return buffer;
}

// Every command item of a menu and its popups.
void CollectCommands(HMENU menu, std::vector<UINT>& ids)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectCommands(sub, ids);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        // Separators report 0 and popups -1; neither is a command to look up.
        if (id != 0 && id != static_cast<UINT>(-1))
            ids.push_back(id);
    }
}

int g_command = -1;
int g_notifyCode = -1;

LRESULT CALLBACK CommandSink(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        g_command = LOWORD(wParam);
        g_notifyCode = HIWORD(wParam);
        return 0;
    }
    // Window creation depends on the default answers to messages such as WM_NCCREATE.
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

TEST(MenusAndTextsTest, EveryMenuCommandButTheLanguageItemHasItsStatusText)
{
    for (UINT menuId : {IDR_MAINFRAME, IDR_TASK_MENU, IDR_PROFILE_MENU}) {
        HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(menuId));
        ASSERT_NE(nullptr, menu) << menuId;
        std::vector<UINT> ids;
        CollectCommands(menu, ids);
        EXPECT_FALSE(ids.empty());
        // The comparison works both ways: the language item must have no text, and the other ids
        // must have one.
        for (UINT id : ids)
            EXPECT_EQ(id != ID_LANGUAGE_ENGLISH, !Text(id).empty()) << "command " << id;
        DestroyMenu(menu);
    }
    EXPECT_EQ("Stop converting", Text(ID_CONVERT_STOP));
    EXPECT_EQ("Add video file(s) to be converted", Text(ID_TASK_ADDFILES));
    EXPECT_EQ("Kinovar", Text(IDR_MAINFRAME));
    EXPECT_EQ("Warning", Text(IDS_WARNING));
}

TEST(MenusAndTextsTest, MenuBarKeepsHelpAtTheRightAndLanguageAsASubmenu)
{
    HMENU bar = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(3, GetMenuItemCount(bar));
    for (int i = 0; i < 3; ++i) {
        char text[32] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        // The call overwrites cch with the length it copied, so the structure is built afresh for
        // each item.
        info.cch = sizeof text;
        ASSERT_TRUE(GetMenuItemInfoA(bar, i, TRUE, &info));
        EXPECT_NE(nullptr, info.hSubMenu);
        // Fails both when Help is not right-justified and when another item is.
        EXPECT_EQ(std::string(text) == "&Help", (info.fType & MFT_RIGHTJUSTIFY) != 0) << text;
    }
    HMENU settings = GetSubMenu(bar, 1);
    HMENU language = GetSubMenu(settings, 0);
    ASSERT_NE(nullptr, language);
    EXPECT_EQ(static_cast<UINT>(ID_LANGUAGE_ENGLISH), GetMenuItemID(language, 0));
    DestroyMenu(bar);
}

TEST(MenusAndTextsTest, AcceleratorsGiveTheirCommandsWithNotificationCodeOne)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CommandSink;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KvAccelSink";
    RegisterClassA(&wc);
    HWND sink = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                                wc.hInstance, nullptr);
    ASSERT_NE(nullptr, sink);
    HACCEL accel = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
    ASSERT_NE(nullptr, accel);

    struct Case {
        WPARAM key;
        bool control;
        int command;
    };
    const Case cases[] = {
        {VK_F5, false, ID_CONVERT_ALL}, {VK_F4, false, ID_CONVERT_STOP}, {'A', true, ID_TASK_ADDFILES},
        {VK_UP, true, ID_TASK_MOVEUP},  {VK_DELETE, true, ID_TASK_REMOVE}, {VK_DELETE, false, -1},
        {'A', false, -1},
    };
    for (const Case& c : cases) {
        BYTE keys[256] = {};
        // TranslateAcceleratorA takes the state of Ctrl from the thread's key state, not from the
        // message. The high bit, 0x80, means the key is down.
        GetKeyboardState(keys);
        keys[VK_CONTROL] = c.control ? 0x80 : 0;
        SetKeyboardState(keys);
        // With no matching entry nothing is sent, so -1 survives: Delete without Ctrl expects
        // exactly that. On a match WM_COMMAND is sent, not posted, so g_command is already set
        // when the call returns.
        g_command = -1;
        MSG msg = {sink, WM_KEYDOWN, c.key, 0, 0, {0, 0}};
        const bool translated = TranslateAcceleratorA(sink, accel, &msg) != 0;
        EXPECT_EQ(c.command != -1, translated) << c.key;
        EXPECT_EQ(c.command, g_command) << c.key;
        if (translated) {
            EXPECT_EQ(1, g_notifyCode);
        }
    }
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    DestroyAcceleratorTable(accel);
    DestroyWindow(sink);
}

} // namespace

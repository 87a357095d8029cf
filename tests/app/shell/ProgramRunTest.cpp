// Kinovar.exe started as the user starts it: exit codes, a second instance, the window
// rectangle and last-used values carried to the next start, and the frame with and without
// the skin files. Each run ends by a command posted to its main window.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/services/AppPaths.h"
#include "app/services/RegistryStore.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "uilib/include/Lacquera.h"

namespace {

std::string BinFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of('\\'));
}

struct EnumData {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindMain(HWND hWnd, LPARAM lParam)
{
    EnumData* data = reinterpret_cast<EnumData*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    char cls[64] = {}, caption[64] = {};
    GetClassNameA(hWnd, cls, sizeof cls);
    GetWindowTextA(hWnd, caption, sizeof caption);
    if (pid == data->pid && std::string(cls) == "#32770" && std::string(caption) == "Kinovar" && IsWindowVisible(hWnd)) {
        data->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

// One running program.
class CProgram {
public:
    explicit CProgram(const std::string& exe, int show = SW_SHOWNORMAL)
    {
        std::string commandLine = "\"" + exe + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(show);
        const std::string folder = exe.substr(0, exe.find_last_of('\\'));
        if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                            &m_pi))
            return;
        WaitForInputIdle(m_pi.hProcess, 60000);
        // The window shows once its initialisation is over; the process ending early fails.
        const DWORD deadline = GetTickCount() + 60000;
        while (!m_main && static_cast<LONG>(deadline - GetTickCount()) > 0) {
            EnumData data = {m_pi.dwProcessId, nullptr};
            EnumWindows(FindMain, reinterpret_cast<LPARAM>(&data));
            m_main = data.found;
            if (!m_main && WaitForSingleObject(m_pi.hProcess, 50) == WAIT_OBJECT_0)
                break;
        }
    }
    ~CProgram()
    {
        if (m_pi.hProcess) {
            if (WaitForSingleObject(m_pi.hProcess, 0) != WAIT_OBJECT_0)
                TerminateProcess(m_pi.hProcess, 99);
            CloseHandle(m_pi.hProcess);
            CloseHandle(m_pi.hThread);
        }
    }
    HWND Main() const { return m_main; }
    // Posts the command and waits for the process to end; its exit code, or -1.
    int Close(WORD command)
    {
        PostMessageA(m_main, WM_COMMAND, command, 0);
        if (WaitForSingleObject(m_pi.hProcess, 60000) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_pi.hProcess, &code);
        return static_cast<int>(code);
    }

private:
    PROCESS_INFORMATION m_pi = {};
    HWND m_main = nullptr;
};

std::string ProgramExe()
{
    return BinFolder() + "\\Kinovar.exe";
}

// Empties the profiles folder, so the program starts on its default profiles whatever
// another test left there.
void ClearProfiles()
{
    const std::string folder = MakeDataPath("\\profiles");
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((folder + "\\*.cpf").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
        DeleteFileA((folder + "\\" + fd.cFileName).c_str());
    while (FindNextFileA(find, &fd));
    FindClose(find);
}

void ClearWindowRect()
{
    CRegistryStore options(kOptionsKeyPath);
    for (const char* name : {"mw_left", "mw_top", "mw_right", "mw_bottom"})
        options.WriteDWORD(name, 0);
}

RECT SavedRect()
{
    CRegistryStore options(kOptionsKeyPath);
    RECT rc;
    rc.left = static_cast<LONG>(options.ReadDWORD("mw_left", 0));
    rc.top = static_cast<LONG>(options.ReadDWORD("mw_top", 0));
    rc.right = static_cast<LONG>(options.ReadDWORD("mw_right", 0));
    rc.bottom = static_cast<LONG>(options.ReadDWORD("mw_bottom", 0));
    return rc;
}

void DeleteWidthOptions()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptionsKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (int i = 0; i < 6; ++i)
        RegDeleteValueA(key, ("tlcolw_" + std::to_string(i)).c_str());
    RegCloseKey(key);
}

std::vector<DWORD> WidthOptions()
{
    CRegistryStore options(kOptionsKeyPath);
    std::vector<DWORD> widths;
    for (int i = 0; i < 6; ++i)
        widths.push_back(options.ReadDWORD(("tlcolw_" + std::to_string(i)).c_str(), 0));
    return widths;
}

std::string RectText(const RECT& rc)
{
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom);
}

std::string WindowRectText(HWND hWnd)
{
    RECT rc = {};
    GetWindowRect(hWnd, &rc);
    return RectText(rc);
}

std::string ItemText(HWND dlg, int id)
{
    char text[MAX_PATH] = {};
    GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

// One pass over four starts: exit codes, a second instance, the window rectangle (also
// after closing minimised), the output folder and profile, and the skinned picture.
TEST(ProgramRun, ExitCodesInstancesAndLastUsedValues)
{
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok());
    ClearWindowRect();
    ClearProfiles();
    CRegistryStore mru(kMruKeyPath);
    mru.WriteString("DefaultOutputFolder", scratch.Path().c_str());
    mru.WriteString("DefaultProfile", "MKV File");
    DeleteWidthOptions();
    std::string chosen;
    {
        CProgram first(ProgramExe());
        ASSERT_TRUE(first.Main());
        // Centred at the template size, which is also the smallest size.
        RECT rc;
        GetWindowRect(first.Main(), &rc);
        EXPECT_GT(rc.right - rc.left, 516);
        EXPECT_EQ(scratch.Path(), ItemText(first.Main(), 1020));
        EXPECT_EQ("MKV File", ItemText(first.Main(), 1018));

        // A second instance runs beside the first and quits by Cancel with 2.
        {
            CProgram second(ProgramExe());
            ASSERT_TRUE(second.Main());
            EXPECT_NE(first.Main(), second.Main());
            EXPECT_EQ(2, second.Close(IDCANCEL));
        }

        // The user picks another profile and moves the window.
        HWND combo = GetDlgItem(first.Main(), 1018);
        const LRESULT now = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        SendMessageA(combo, CB_SETCURSEL, now == 0 ? 1 : 0, 0);
        SendMessageA(first.Main(), WM_COMMAND, MAKEWPARAM(1018, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        chosen = ItemText(first.Main(), 1018);
        EXPECT_NE("MKV File", chosen);
        ASSERT_TRUE(SetWindowPos(first.Main(), nullptr, 40, 30, 1000, 700, SWP_NOZORDER | SWP_NOACTIVATE));
        EXPECT_EQ(1, first.Close(32009));
    }
    EXPECT_EQ(scratch.Path(), mru.ReadString("DefaultOutputFolder", ""));
    EXPECT_EQ(chosen, mru.ReadString("DefaultProfile", ""));
    EXPECT_EQ((std::vector<DWORD>{20, 140, 130, 60, 145, 55}), WidthOptions());
    // A width the user changed last time is the one the list comes back with.
    CRegistryStore(kOptionsKeyPath).WriteDWORD("tlcolw_1", 233);
    EXPECT_EQ(RectText({40, 30, 1040, 730}), RectText(SavedRect()));
    {
        CProgram run(ProgramExe());
        ASSERT_TRUE(run.Main());
        EXPECT_EQ(RectText({40, 30, 1040, 730}), WindowRectText(run.Main()));
        EXPECT_EQ(chosen, ItemText(run.Main(), 1018));
        // Exit while a task is being analysed: the analysis is left or finished, no crash.
        PostMessageA(run.Main(), WM_COMMAND, 32027, 0);
        ShowWindow(run.Main(), SW_MINIMIZE);
        EXPECT_TRUE(IsIconic(run.Main()));
        EXPECT_EQ(2, run.Close(IDCANCEL));
    }
    EXPECT_EQ(233u, CRegistryStore(kOptionsKeyPath).ReadDWORD("tlcolw_1", 0));
    EXPECT_EQ(RectText({40, 30, 1040, 730}), RectText(SavedRect())) << "a minimised window's position is not its place";
    {
        CProgram run(ProgramExe());
        ASSERT_TRUE(run.Main());
        EXPECT_EQ(RectText({40, 30, 1040, 730}), WindowRectText(run.Main())) << "reopens on screen";

        // The skinned frame paints the theme's background gradient from its start colour.
        EXPECT_NE(nullptr, GetPropA(run.Main(), "SkinFrameData"));
        LoadColorScheme((BinFolder() + "\\Skin\\Lacquera.thm").c_str(), 0);
        const COLORREF start = g_Colors.rgb[LQA_CLR_APP_BKGND_START];
        const kvtest::CPixelImage shot = kvtest::CaptureWindow(run.Main());
        ASSERT_FALSE(shot.Empty());
        kvtest::SavePng(shot, scratch.File("main_window.png"));
        const POINT origin = kvtest::ClientOrigin(run.Main());
        RECT client;
        GetClientRect(run.Main(), &client);
        // Left of the task list, halfway down: the gradient's first columns.
        const COLORREF seen = shot.Color(origin.x + 2, origin.y + client.bottom / 2);
        EXPECT_TRUE(kvtest::ColorNear(start, seen, 8)) << kvtest::ColorText(start) << " vs " << kvtest::ColorText(seen);
        EXPECT_EQ(2, run.Close(IDCANCEL));
    }
    ClearWindowRect();
    DeleteWidthOptions();
    mru.WriteString("DefaultOutputFolder", "");
    mru.WriteString("DefaultProfile", "AVI");
}

// A copy of the program in a folder of its own, with or without usable skin files.
std::string CopyProgram(const kvtest::CScratchDir& scratch, const char* skinInf)
{
    const std::string bin = BinFolder();
    const std::string exe = scratch.File("Kinovar.exe");
    CopyFileA((bin + "\\Kinovar.exe").c_str(), exe.c_str(), FALSE);
    CopyFileA((bin + "\\Lacquera.dll").c_str(), scratch.File("Lacquera.dll").c_str(), FALSE);
    if (skinInf) {
        CreateDirectoryA(scratch.File("Skin").c_str(), nullptr);
        std::ofstream(scratch.File("Skin\\Skin.inf"), std::ios::binary) << skinInf;
    }
    return exe;
}

std::string ReadLog()
{
    std::ifstream in(MakeDataPath("\\LOG\\Kinovar.log"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProgramRun, WithoutUsableSkinFilesItStartsUnskinnedAndLogsTheFile)
{
    CRegistryStore options(kOptionsKeyPath);
    options.WriteDWORD("recordLog", 1);
    struct Case {
        const char* what;
        const char* skinInf;  // null: no Skin folder at all
    } cases[] = {
        {"no Skin folder", nullptr},
        {"garbage Skin.inf", "\x01\x02garbage [[[ no sections\r\n=\r\n"},
    };
    for (const Case& c : cases) {
        kvtest::CScratchDir scratch("ProgramRun", std::string("Unskinned_") + (c.skinInf ? "garbage" : "none"));
        ASSERT_TRUE(scratch.Ok());
        const std::string exe = CopyProgram(scratch, c.skinInf);
        CProgram run(exe);
        ASSERT_TRUE(run.Main()) << c.what;
        EXPECT_EQ(nullptr, GetPropA(run.Main(), "SkinFrameData")) << c.what;
        // The frame is the system's: the caption bar is there.
        EXPECT_TRUE(GetWindowLongA(run.Main(), GWL_STYLE) & WS_CAPTION) << c.what;
        EXPECT_EQ(2, run.Close(IDCANCEL)) << c.what;
        const std::string log = ReadLog();
        EXPECT_NE(std::string::npos, log.find(scratch.File("Skin\\Skin.inf"))) << c.what << "\n" << log;
    }
    options.WriteDWORD("recordLog", 0);
}

} // namespace

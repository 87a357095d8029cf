// The main window driven in-process: what it shows at start, adding tasks through the file
// dialog, a drop and the analysis, the task commands and their refusals, the profile
// commands, the parameter edits and the command texts.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MainWindowHarness.h"
#include "app/engine/graph/BoundedRender.h"
#include "app/engine/model/CnvProfile.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/AppPaths.h"
#include "app/services/RegistryStore.h"
#include "app/shell/dialogs/ParamListCtrl.h"
#include "platform/atl/PathText.h"
#include "platform/atl/TrayIcon.h"
#include "tests/support/AviWriter.h"
#include "tests/support/DvdNavigatorServer.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "uilib/include/Lacquera.h"
#include "tests/support/TaskTestAccess.h"

namespace {

using kvtest::CMainWindowFixture;
using kvtest::PumpProgramUntil;

// The profiles folder holding exactly these profiles (name, file type); none: the defaults.
void SetProfiles(const std::vector<std::pair<std::string, int32_t>>& profiles)
{
    kvtest::ClearProfilesFolder();
    const std::string folder = GetProfilesFolder();
    int n = 0;
    for (const auto& p : profiles) {
        CCnvProfile profile;
        profile.SetDefaults(p.second);
        profile.Save((folder + "\\test" + std::to_string(n++) + ".cpf").c_str(), p.first.c_str());
    }
}

std::string SelectedProfileName(CMainDlg& dlg)
{
    CCnvProfile* profile = dlg.GetSelectedProfile();
    return profile ? profile->GetName() : std::string("<none>");
}

std::vector<char> MultiSelection(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<char> buffer(folder.begin(), folder.end());
    buffer.push_back('\0');
    for (const std::string& name : names) {
        buffer.insert(buffer.end(), name.begin(), name.end());
        buffer.push_back('\0');
    }
    buffer.push_back('\0');
    return buffer;
}

std::vector<char> SingleSelection(const std::string& path)
{
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    buffer.push_back('\0');
    return buffer;
}

bool AllSettled()
{
    for (const auto& task : g_TaskList)
        if (task->IsParseRunning() || task->GetState() == TaskParsing)
            return false;
    return true;
}

std::vector<std::string> Sources()
{
    std::vector<std::string> out;
    for (const auto& task : g_TaskList)
        out.push_back(task->GetSourceFile());
    return out;
}

// Ready tasks without an analysis, straight into the list and rows.
std::vector<CCnvTask*> AddReadyTasks(CMainDlg& dlg, int count)
{
    std::vector<CCnvTask*> tasks;
    CCnvProfile* profile = dlg.GetSelectedProfile();
    for (int i = 0; i < count; ++i)
        tasks.push_back(g_TaskList.AddTask(profile, ("C:\\clip" + std::to_string(i) + ".avi").c_str(), "C:\\"));
    dlg.GetTaskList().ReloadRows();
    return tasks;
}

void SelectRows(CMainDlg& dlg, const std::vector<int>& rows)
{
    dlg.GetTaskList().ClearSelection();
    for (int row : rows)
        dlg.GetTaskList().SelectItem(row, false);
    kvtest::PumpProgramPending();
}

void Command(CMainDlg& dlg, WORD id, WORD code = 0)
{
    SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), 0);
}

// One window for the whole suite (a window costs seconds to make and destroy under Wine);
// each test starts from a clean profiles folder, no tasks and a fresh desktop record.
class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetProfiles({});
        GetMruStore()->WriteString("DefaultProfile", "AVI");
        GetMruStore()->WriteString("DefaultOutputFolder", "");
        s_window = new CMainWindowFixture;
        ASSERT_TRUE(s_window->Open());
        s_initialStatus = s_window->StatusText();
        char panel[1024] = {};
        GetWindowTextA(GetDlgItem(s_window->Dlg().m_hWnd, 1033), panel, sizeof panel);
        s_initialPanel = panel;
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
        SetProfiles({});  // the next test of the data folder finds the defaults written again
    }
    void SetUp() override
    {
        ASSERT_NE(nullptr, s_window);
        ASSERT_NE(nullptr, s_window->Dlg().m_hWnd);
        ASSERT_TRUE(m_navigator.Ok());
        s_window->Reset();
        SetProfiles({});
        GetMruStore()->WriteString("DefaultProfile", "AVI");
        SendMessageA(GetDlgItem(Dlg().m_hWnd, 1018), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        Dlg().FillProfileCombo();
    }
    CMainDlg& Dlg() { return s_window->Dlg(); }
    kvtest::CFakeShell& Shell() { return s_window->Shell(); }

    // The prefix's navigator class is set here, not trusted from a test before.
    kvtest::CDvdNavigatorServer m_navigator{kvtest::CDvdNavigatorServer::StandIn};
    static CMainWindowFixture* s_window;
    static std::string s_initialStatus;  // status part 0 right after the window was made
    static std::string s_initialPanel;   // the information panel then
    struct CStatus {
        std::string StatusText() const { return s_window->StatusText(); }
    } m_window;
};

CMainWindowFixture* MainWindowTest::s_window = nullptr;
std::string MainWindowTest::s_initialStatus;
std::string MainWindowTest::s_initialPanel;

TEST_F(MainWindowTest, StartsWithItsStatusTextDefaultProfilesAndSkinAnswer)
{
    EXPECT_EQ("Please add files or DVD to convert", s_initialStatus);
    char caption[64] = {};
    GetWindowTextA(Dlg().m_hWnd, caption, sizeof caption);
    EXPECT_STREQ("Kinovar", caption);
    // A clean profiles folder gets the 17 defaults, all in the box.
    EXPECT_EQ(17, SendMessageA(GetDlgItem(Dlg().m_hWnd, 1018), CB_GETCOUNT, 0, 0));
    EXPECT_EQ(17u, g_ProfileList.GetCount());

    DWORD record[4] = {0, 7, 7, 7};
    SendMessageA(Dlg().m_hWnd, GSDM_QUERYSKIN, 0, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(1u, record[0]);
    EXPECT_EQ(7u, record[1]);

    // The welcome link is the fixed https address.
    EXPECT_NE(std::string::npos, s_initialPanel.find("href=\"https://")) << s_initialPanel;
}

TEST_F(MainWindowTest, TaskStateOfARemovedTaskDoesNothing)
{
    std::vector<CCnvTask*> tasks = AddReadyTasks(Dlg(), 1);
    const WPARAM address = reinterpret_cast<WPARAM>(tasks[0]);
    const LPARAM id = static_cast<LPARAM>(tasks[0]->GetId());
    ASSERT_TRUE(g_TaskList.RemoveAt(0));
    Dlg().GetTaskList().ReloadRows();
    // A new task may even sit at the old address; the id tells them apart.
    AddReadyTasks(Dlg(), 1);
    tasks[0] = g_TaskList.GetAt(0);
    CCnvTaskTestAccess::SetState(*tasks[0], TaskParseFailed);
    SendMessageA(Dlg().m_hWnd, WM_TASKSTATE, address, id);
    EXPECT_TRUE(Shell().boxes.empty());
    EXPECT_EQ(1u, g_TaskList.GetCount());
    CCnvTaskTestAccess::SetState(*tasks[0], TaskReady);
}

TEST_F(MainWindowTest, FilesFromTheDialogAreAddedInOrderAndAnalysed)
{
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok());
    kvtest::AviParams avi;
    avi.durationMs = 400;
    for (const char* name : {"a.avi", "b.avi", "c.avi"})
        ASSERT_TRUE(kvtest::WriteAvi(scratch.File(name), avi));
    // A file without an extension is a file, not a folder.
    ASSERT_TRUE(kvtest::WriteAvi(scratch.File("noext"), avi));
    std::ofstream(scratch.File("garbage.avi"), std::ios::binary) << "RIFF????AVI garbage that is no movie at all";

    Shell().openAnswers.push_back(MultiSelection(scratch.Path(), {"a.avi", "b.avi", "c.avi"}));
    Command(Dlg(), ID_TASK_ADDFILES);
    const std::vector<std::string> expected = {scratch.File("a.avi"), scratch.File("b.avi"), scratch.File("c.avi")};
    EXPECT_EQ(expected, Sources());
    // Rows start grey while parsing, the last added one selected.
    ASSERT_EQ(3, Dlg().GetTaskList().GetItemCount());
    EXPECT_EQ(std::vector<int>{2}, Dlg().GetTaskList().GetSelectedItems());
    EXPECT_EQ(scratch.Path(), GetMruStore()->ReadString("LastOpenFolder", ""));

    ASSERT_TRUE(PumpProgramUntil(AllSettled));
    for (const auto& task : g_TaskList)
        EXPECT_EQ(TaskReady, task->GetState()) << task->GetSourceFile();
    EXPECT_EQ(" - ", Dlg().GetTaskList().GetItemText(0, TLC_STATUS));
    EXPECT_EQ("Settings", Dlg().GetTaskList().GetItemText(0, TLC_ACTION));

    Shell().openAnswers.push_back(SingleSelection(scratch.File("noext")));
    Command(Dlg(), ID_TASK_ADDFILES);
    ASSERT_EQ(4u, g_TaskList.GetCount());
    EXPECT_EQ(scratch.File("noext"), g_TaskList.GetAt(3)->GetSourceFile());
    EXPECT_EQ(scratch.Path(), GetMruStore()->ReadString("LastOpenFolder", ""));

    // A file that cannot be read: the analysis-failure text, and its row goes. It is held
    // open without sharing, so the graph cannot open it: content no splitter can type would
    // now and then never come back from Wine's GStreamer splitter, and the process would then
    // crash at exit (tests/platform/wine/RenderHangAtExit.cpp).
    std::unique_ptr<void, decltype(&CloseHandle)> held(
        CreateFileA(scratch.File("garbage.avi").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                    nullptr),
        &CloseHandle);
    ASSERT_NE(INVALID_HANDLE_VALUE, held.get());
    Shell().openAnswers.push_back(SingleSelection(scratch.File("garbage.avi")));
    Command(Dlg(), ID_TASK_ADDFILES);
    ASSERT_TRUE(PumpProgramUntil([&] { return !Shell().boxes.empty() && g_TaskList.GetCount() == 4; }));
    EXPECT_NE(std::string::npos, Shell().boxes[0].text.find("A problem occurred while reading \"" +
                                                           scratch.File("garbage.avi") + "\""))
        << Shell().boxes[0].text;
    EXPECT_EQ("Error", Shell().boxes[0].caption);
    // The code once, with words: not a second copy of the number standing in for a text.
    const std::string& text = Shell().boxes[0].text;
    const size_t code = text.find("<font color=red> 0x");
    ASSERT_NE(std::string::npos, code) << text;
    EXPECT_EQ(std::string::npos, text.find("0x", code + 19)) << text;
    EXPECT_EQ(std::string::npos, text.find("Unknown Error.")) << text;
    EXPECT_EQ(4, Dlg().GetTaskList().GetItemCount());
    ASSERT_TRUE(PumpProgramUntil(AllSettled));
    EXPECT_EQ(0, GetAbandonedRenders()) << "an analysis gave up a render that never returned";
}

TEST_F(MainWindowTest, TwoFilesTypedIntoTheSystemOpenDialogAreAddedInOrder)
{
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok());
    kvtest::AviParams avi;
    avi.durationMs = 400;
    for (const char* name : {"first.avi", "second.avi"})
        ASSERT_TRUE(kvtest::WriteAvi(scratch.File(name), avi));
    // The same files in their folder and at the root of a drive, where the dialog's folder
    // already ends in a backslash.
    kvtest::CDriveMapping drives;
    ASSERT_TRUE(drives.Map('M', kvtest::HostPathOf(scratch.Path())));
    struct Case {
        std::string start, folder, prefix;
    } cases[] = {
        {scratch.Path(), scratch.Path(), scratch.Path() + "\\"},
        {"M:\\", "M:\\", "M:\\"},
    };
    for (const Case& c : cases) {
        s_window->Reset();
        GetMruStore()->WriteString("LastOpenFolder", c.start.c_str());
        {
            kvtest::CSystemDesktop desktop(Shell());
            kvtest::CDialogAnswerer answers;
            answers.Expect("Add Video files", kvtest::TypeIntoFileDialog("\"second.avi\" \"first.avi\""));
            Command(Dlg(), ID_TASK_ADDFILES);
            EXPECT_EQ(0u, answers.Pending()) << c.start;
        }
        // In the order typed, the last one selected.
        const std::vector<std::string> expected = {c.prefix + "second.avi", c.prefix + "first.avi"};
        EXPECT_EQ(expected, Sources());
        EXPECT_EQ(std::vector<int>{1}, Dlg().GetTaskList().GetSelectedItems()) << c.start;
        EXPECT_EQ(c.folder, GetMruStore()->ReadString("LastOpenFolder", ""));
        ASSERT_TRUE(PumpProgramUntil(AllSettled));
        for (const auto& task : g_TaskList)
            EXPECT_EQ(TaskReady, task->GetState()) << task->GetSourceFile();
    }
}

TEST_F(MainWindowTest, DropOnTheListAddsDropOutsideDoesNot)
{
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok());
    kvtest::AviParams avi;
    avi.durationMs = 400;
    ASSERT_TRUE(kvtest::WriteAvi(scratch.File("dropped.avi"), avi));
    auto makeDrop = [&](POINT pt) {
        const std::string path = scratch.File("dropped.avi");
        HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + path.size() + 2);
        DROPFILES* df = static_cast<DROPFILES*>(GlobalLock(mem));
        df->pFiles = sizeof(DROPFILES);
        df->pt = pt;
        memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), path.c_str(), path.size());
        GlobalUnlock(mem);
        return reinterpret_cast<WPARAM>(mem);
    };
    HWND list = GetDlgItem(Dlg().m_hWnd, 1024);
    PostMessageA(list, WM_DROPFILES, makeDrop({20, 40}), 0);
    ASSERT_TRUE(PumpProgramUntil([] { return g_TaskList.GetCount() == 1; }));
    EXPECT_EQ(scratch.File("dropped.avi"), g_TaskList.GetAt(0)->GetSourceFile());
    // Far outside the main window's client area.
    PostMessageA(list, WM_DROPFILES, makeDrop({-3000, -3000}), 0);
    kvtest::PumpProgramPending();
    EXPECT_EQ(1u, g_TaskList.GetCount());
    ASSERT_TRUE(PumpProgramUntil(AllSettled));
}

// Names the system code page cannot spell, from the system's open dialog and from a drop:
// the tasks hold them whole, the analysis reads the files and the rows show the names.
TEST_F(MainWindowTest, NamesBeyondTheCodePageFromTheSystemDialogAndADrop)
{
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok());
    const std::string typed = "\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE.avi";   // Cyrillic
    const std::string dropped = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.avi";     // Japanese
    kvtest::AviParams avi;
    avi.durationMs = 400;
    for (const std::string& name : {typed, dropped}) {
        ASSERT_TRUE(kvtest::WriteAvi(scratch.File("plain.avi"), avi));
        ASSERT_TRUE(MoveFileW(WideFromPath(scratch.File("plain.avi")).c_str(), WideFromPath(scratch.File(name)).c_str()));
    }

    GetMruStore()->WriteString("LastOpenFolder", scratch.Path().c_str());
    {
        kvtest::CSystemDesktop desktop(Shell());
        kvtest::CDialogAnswerer answers;
        answers.Expect("Add Video files", kvtest::TypeIntoFileDialog(typed));
        Command(Dlg(), ID_TASK_ADDFILES);
        EXPECT_EQ(0u, answers.Pending());
    }
    ASSERT_EQ(std::vector<std::string>{scratch.File(typed)}, Sources());

    const std::wstring wide = WideFromPath(scratch.File(dropped));
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t));
    DROPFILES* df = static_cast<DROPFILES*>(GlobalLock(mem));
    df->pFiles = sizeof(DROPFILES);
    df->pt = POINT{20, 40};
    df->fWide = TRUE;
    memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), wide.c_str(), wide.size() * sizeof(wchar_t));
    GlobalUnlock(mem);
    PostMessageA(GetDlgItem(Dlg().m_hWnd, 1024), WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
    ASSERT_TRUE(PumpProgramUntil([] { return g_TaskList.GetCount() == 2; }));
    const std::vector<std::string> expected = {scratch.File(typed), scratch.File(dropped)};
    EXPECT_EQ(expected, Sources());

    ASSERT_TRUE(PumpProgramUntil(AllSettled));
    for (const auto& task : g_TaskList)
        EXPECT_EQ(TaskReady, task->GetState()) << task->GetSourceFile() << std::hex << " 0x" << task->GetError();
    EXPECT_EQ(typed, Dlg().GetTaskList().GetItemText(0, TLC_SOURCE));
    EXPECT_EQ(dropped, Dlg().GetTaskList().GetItemText(1, TLC_SOURCE));
}

TEST_F(MainWindowTest, MoveRemoveAndResetKeepToTheirRules)
{
    std::vector<CCnvTask*> t = AddReadyTasks(Dlg(), 4);
    SelectRows(Dlg(), {1, 2});
    Command(Dlg(), ID_TASK_MOVEUP);
    EXPECT_EQ(t[1], g_TaskList.GetAt(0));
    EXPECT_EQ(t[2], g_TaskList.GetAt(1));
    EXPECT_EQ(t[0], g_TaskList.GetAt(2));
    EXPECT_EQ(t[3], g_TaskList.GetAt(3));
    EXPECT_EQ((std::vector<int>{0, 1}), Dlg().GetTaskList().GetSelectedItems());
    EXPECT_EQ(0, Shell().beeps);
    // Row 0 cannot go up: only a beep.
    Command(Dlg(), ID_TASK_MOVEUP);
    EXPECT_EQ(1, Shell().beeps);
    EXPECT_EQ(t[1], g_TaskList.GetAt(0));

    // Reset leaves ready and parsing tasks alone, from the menu and from the tray.
    CCnvTaskTestAccess::SetState(*t[1], TaskParsing);
    SelectRows(Dlg(), {0});
    Command(Dlg(), ID_TASK_RESET);
    SendMessageA(Dlg().m_hWnd, CTrayIconImpl::CallbackMessage(), 229, WM_LBUTTONDBLCLK);
    EXPECT_EQ(TaskParsing, t[1]->GetState());
    SelectRows(Dlg(), {1});
    SendMessageA(Dlg().m_hWnd, CTrayIconImpl::CallbackMessage(), 229, WM_LBUTTONDBLCLK);
    kvtest::PumpProgramPending();
    EXPECT_EQ(TaskReady, t[2]->GetState());
    // A done task goes back to waiting.
    CCnvTaskTestAccess::SetState(*t[2], TaskDone);
    SendMessageA(Dlg().m_hWnd, CTrayIconImpl::CallbackMessage(), 229, WM_LBUTTONDBLCLK);
    kvtest::PumpProgramPending();
    EXPECT_EQ(TaskReady, t[2]->GetState());

    // Remove with a parsing and a ready task selected: the ready one goes, one beep.
    const int beeps = Shell().beeps;
    SelectRows(Dlg(), {0, 1});
    Command(Dlg(), ID_TASK_REMOVE);
    EXPECT_EQ(beeps + 1, Shell().beeps);
    EXPECT_EQ(3u, g_TaskList.GetCount());
    EXPECT_EQ(t[1], g_TaskList.GetAt(0));
    EXPECT_EQ(-1, g_TaskList.IndexOf(t[2]));
    CCnvTaskTestAccess::SetState(*t[1], TaskReady);
}

TEST_F(MainWindowTest, AddDvdWithoutADiscSaysSo)
{
    Command(Dlg(), ID_TASK_ADDDVD);
    ASSERT_EQ(1u, Shell().boxes.size());
    EXPECT_EQ("No DVD video disc could be found!", Shell().boxes[0].text);
    EXPECT_EQ("Error", Shell().boxes[0].caption);
    EXPECT_EQ(0u, g_TaskList.GetCount());
}

TEST_F(MainWindowTest, AddDvdTakesTheFirstDriveWithAVideoFolderOnly)
{
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok());
    // D: holds the authored disc, E: another video folder.
    const std::string discD = scratch.File("d"), discE = scratch.File("e");
    ASSERT_TRUE(CreateDirectoryA(discD.c_str(), nullptr));
    ASSERT_TRUE(CreateFolderTree(discE + "\\VIDEO_TS"));
    const kvtest::HostCommandResult authored =
        kvtest::RunHostCommand({"/bin/bash", KV_DVD_FIXTURE_SCRIPT, kvtest::HostPathOf(discD)});
    ASSERT_TRUE(authored.started && authored.exitCode == 0) << authored.output;
    kvtest::CDriveMapping drives;
    ASSERT_TRUE(drives.Map('D', kvtest::HostPathOf(discD)));
    ASSERT_TRUE(drives.Map('E', kvtest::HostPathOf(discE)));
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("E:\\VIDEO_TS"));

    Command(Dlg(), ID_TASK_ADDDVD);
    ASSERT_EQ(1u, g_TaskList.GetCount());
    EXPECT_EQ("D:\\VIDEO_TS", g_TaskList.GetAt(0)->GetSourceFile());
    EXPECT_EQ(TaskKindDvd, g_TaskList.GetAt(0)->GetKind());
    ASSERT_EQ(1, Dlg().GetTaskList().GetItemCount());
    EXPECT_EQ("DVD Video (D:)", Dlg().GetTaskList().GetItemText(0, TLC_SOURCE));
    EXPECT_TRUE(Shell().boxes.empty());
    // The disc is analysed before the drives go back.
    ASSERT_TRUE(PumpProgramUntil(AllSettled));
    EXPECT_EQ(TaskReady, g_TaskList.GetAt(0)->GetState());
    EXPECT_TRUE(Shell().boxes.empty());
}

TEST_F(MainWindowTest, ProfileBoxPicksTheLastUsedByPrefix)
{
    struct Case {
        std::vector<std::pair<std::string, int32_t>> profiles;
        const char* lastUsed;
        const char* picked;
    } cases[] = {
        {{{"AVI", CNV_FILE_AVI}, {"General AVI", CNV_FILE_AVI}, {"MP4", CNV_FILE_MP4}}, "AVI", "AVI"},
        {{{"General AVI", CNV_FILE_AVI}, {"AVI 2", CNV_FILE_AVI}}, "avi", "AVI 2"},
        {{{"General AVI", CNV_FILE_AVI}, {"MP4", CNV_FILE_MP4}}, "Nothing like it", "<first>"},
    };
    for (const Case& c : cases) {
        SetProfiles(c.profiles);
        // The box remembers its own selection first; clear it so the last-used value rules.
        SendMessageA(GetDlgItem(Dlg().m_hWnd, 1018), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        GetMruStore()->WriteString("DefaultProfile", c.lastUsed);
        Dlg().FillProfileCombo();
        const std::string expected = std::string(c.picked) == "<first>" ? g_ProfileList.GetAt(0)->GetName() : c.picked;
        EXPECT_EQ(expected, SelectedProfileName(Dlg())) << c.lastUsed;
    }
}

TEST_F(MainWindowTest, SaveAsRenameAndDelete)
{
    SetProfiles({{"AVI", CNV_FILE_AVI}, {"MP4", CNV_FILE_MP4}});
    GetMruStore()->WriteString("DefaultProfile", "AVI");
    SendMessageA(GetDlgItem(Dlg().m_hWnd, 1018), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Dlg().FillProfileCombo();
    ASSERT_EQ("AVI", SelectedProfileName(Dlg()));
    const std::string original = Dlg().GetSelectedProfile()->GetPath();

    // The same name warns and asks again; a new name goes to a new file beside the original.
    kvtest::CDialogAnswerer answers;
    answers.Expect("Input", kvtest::AnswerInput("AVI"));
    answers.Expect("Input", kvtest::AnswerInput("AVI copy"));
    const std::string copyPath = GetProfilesFolder() + "\\AVI copy.cpf";
    Shell().saveAnswers.push_back(copyPath);
    Command(Dlg(), ID_PROFILE_SAVEAS);
    EXPECT_EQ(0u, answers.Pending());
    ASSERT_EQ(1u, Shell().boxes.size());
    EXPECT_EQ("This profile name has already been used, please select another one!", Shell().boxes[0].text);
    EXPECT_EQ("Warning", Shell().boxes[0].caption);
    EXPECT_EQ(UINT(MB_ICONEXCLAMATION), Shell().boxes[0].style);
    ASSERT_EQ(1u, Shell().saveStarts.size());
    EXPECT_EQ(copyPath, Shell().saveStarts[0]) << "starts on a new file in the profiles folder";
    EXPECT_EQ("Profile saved", m_window.StatusText());
    ASSERT_NE(nullptr, g_ProfileList.FindByName("AVI copy"));
    ASSERT_NE(nullptr, g_ProfileList.FindByName("AVI"));
    CCnvProfile reread;
    ASSERT_TRUE(reread.Load(original.c_str()));
    EXPECT_EQ("AVI", reread.GetName());

    // Rename writes the profile's own file.
    SendMessageA(GetDlgItem(Dlg().m_hWnd, 1018), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>("MP4"));
    answers.Expect("Input", kvtest::AnswerInput("Phone MP4"));
    Command(Dlg(), ID_PROFILE_RENAME);
    EXPECT_EQ("Profile renamed", m_window.StatusText());
    ASSERT_NE(nullptr, g_ProfileList.FindByName("Phone MP4"));
    EXPECT_EQ(nullptr, g_ProfileList.FindByName("MP4"));

    // Delete asks; Cancel keeps the file, OK removes it.
    SendMessageA(GetDlgItem(Dlg().m_hWnd, 1018), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>("AVI copy"));
    Shell().boxAnswers = {IDCANCEL};
    Command(Dlg(), ID_PROFILE_DELETE);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(copyPath.c_str()));
    Shell().boxAnswers = {IDOK};
    Command(Dlg(), ID_PROFILE_DELETE);
    EXPECT_EQ("Confirm", Shell().boxes.back().caption);
    EXPECT_EQ("Are you sure to delete this profile?", Shell().boxes.back().text);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(copyPath.c_str()));
    EXPECT_EQ("Profile deleted", m_window.StatusText());
    EXPECT_EQ(nullptr, g_ProfileList.FindByName("AVI copy"));
}

TEST_F(MainWindowTest, SaveAsThroughTheSystemSaveDialogWritesTheProposedFile)
{
    SetProfiles({{"AVI", CNV_FILE_AVI}});
    SendMessageA(GetDlgItem(Dlg().m_hWnd, 1018), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Dlg().FillProfileCombo();
    ASSERT_EQ("AVI", SelectedProfileName(Dlg()));
    const std::string copyPath = GetProfilesFolder() + "\\Phone AVI.cpf";
    {
        kvtest::CSystemDesktop desktop(Shell());
        kvtest::CDialogAnswerer answers;
        answers.Expect("Input", kvtest::AnswerInput("Phone AVI"));
        // Save as it stands: the dialog starts on the new file's name.
        answers.Expect("Save As", kvtest::TypeIntoFileDialog(""));
        Command(Dlg(), ID_PROFILE_SAVEAS);
        EXPECT_EQ(0u, answers.Pending());
    }
    EXPECT_EQ("Profile saved", m_window.StatusText());
    CCnvProfile reread;
    ASSERT_TRUE(reread.Load(copyPath.c_str()));
    EXPECT_EQ("Phone AVI", reread.GetName());
    EXPECT_NE(nullptr, g_ProfileList.FindByName("Phone AVI"));
}

TEST_F(MainWindowTest, AProfileThatCannotBeWrittenIsNotReportedSaved)
{
    SetProfiles({{"AVI", CNV_FILE_AVI}});
    Dlg().FillProfileCombo();
    SetSkinSbPartText(Dlg().m_hWnd, 0, "before");
    // The chosen name is taken by a folder: nothing can be written there.
    const std::string blocked = GetProfilesFolder() + "\\blocked.cpf";
    CreateDirectoryA(blocked.c_str(), nullptr);
    kvtest::CDialogAnswerer answers;
    answers.Expect("Input", kvtest::AnswerInput("Blocked"));
    Shell().saveAnswers.push_back(blocked);
    Command(Dlg(), ID_PROFILE_SAVEAS);
    EXPECT_EQ("before", m_window.StatusText());
    ASSERT_EQ(1u, Shell().boxes.size());
    EXPECT_EQ("Error", Shell().boxes[0].caption);
    RemoveDirectoryA(blocked.c_str());
}

TEST_F(MainWindowTest, ParameterEditsGoToTheSelectedTaskOrTheProfile)
{
    SetProfiles({{"AVI", CNV_FILE_AVI}});
    Dlg().FillProfileCombo();
    CCnvProfile* profile = Dlg().GetSelectedProfile();
    ASSERT_NE(nullptr, profile);
    CParamListCtrl& params = Dlg().GetParamList();
    CPropertyItem* bitrate = params.FindByData(PID_VIDEO_BITRATE);
    ASSERT_NE(nullptr, bitrate);
    auto edit = [&](int value) {
        params.SetItemValue(PID_VIDEO_BITRATE, CPropValue::FromInt(value));
        NMPROPERTYITEM nm = {};
        nm.hdr.hwndFrom = params.m_hWnd;
        nm.hdr.idFrom = 1022;
        nm.hdr.code = static_cast<UINT>(PIN_ITEMCHANGED);
        nm.prop = bitrate;
        SendMessageA(Dlg().m_hWnd, WM_NOTIFY, 1022, reinterpret_cast<LPARAM>(&nm));
    };
    // No task: the profile; Save writes it to its file.
    edit(777000);
    EXPECT_EQ(777000, profile->Params().videoBitrate);
    const std::string path = profile->GetPath();
    Command(Dlg(), ID_PROFILE_SAVE);
    EXPECT_EQ("Profile saved", m_window.StatusText());
    CCnvProfile reread;
    ASSERT_TRUE(reread.Load(path.c_str()));
    EXPECT_EQ(777000, reread.Params().videoBitrate);

    // With a task selected the edit changes that task only.
    std::vector<CCnvTask*> t = AddReadyTasks(Dlg(), 2);
    SelectRows(Dlg(), {1});
    profile = Dlg().GetSelectedProfile();
    const int32_t profileRate = profile->Params().videoBitrate;
    edit(640000);
    EXPECT_EQ(640000, t[1]->Params().videoBitrate);
    EXPECT_NE(640000, t[0]->Params().videoBitrate);
    EXPECT_EQ(profileRate, profile->Params().videoBitrate);
}

TEST_F(MainWindowTest, CommandTextsInTheStatusBarAndTooltips)
{
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(128));
    SendMessageA(Dlg().m_hWnd, WM_MENUSELECT, MAKEWPARAM(32007, MF_HILITE), reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ("Stop converting", m_window.StatusText());
    SendMessageA(Dlg().m_hWnd, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP | MF_HILITE), reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ("", m_window.StatusText());
    SendMessageA(Dlg().m_hWnd, WM_MENUSELECT, MAKEWPARAM(32007, MF_HILITE), reinterpret_cast<LPARAM>(menu));
    SendMessageA(Dlg().m_hWnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ("", m_window.StatusText());
    DestroyMenu(menu);

    NMTTDISPINFOA a = {};
    a.hdr.hwndFrom = Dlg().GetToolBarWindow();
    a.hdr.idFrom = 32001;
    a.hdr.code = TTN_GETDISPINFOA;
    SendMessageA(Dlg().m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&a));
    EXPECT_STREQ("Add video file(s) to be converted", a.lpszText);
    NMTTDISPINFOW w = {};
    w.hdr.hwndFrom = Dlg().GetToolBarWindow();
    w.hdr.idFrom = 32001;
    w.hdr.code = TTN_GETDISPINFOW;
    SendMessageA(Dlg().m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&w));
    EXPECT_STREQ(L"Add video file(s) to be converted", w.lpszText);

    // F5 with nothing ready: the accelerator's command is disabled and swallowed.
    EXPECT_FALSE(Dlg().UIIsEnabled(32006));
    MSG key = {Dlg().m_hWnd, WM_KEYDOWN, VK_F5, 0x003F0001, 0, {}};
    EXPECT_TRUE(Dlg().PreTranslateMessage(&key));
}

// The File menu opened from the menu bar as Alt+F opens it, followed through the main
// window's own messages: its WM_INITMENUPOPUP queues a look at the shown popup, which takes
// the picture and moves the mouse onto "&Stop\tF4"; the look after that move reads the status
// bar and closes the menu.
struct CFileMenuProbe {
    static constexpr UINT kLook = WM_APP + 0x120;
    static constexpr UINT kAfterHover = WM_APP + 0x121;
    static constexpr int kMaxLooks = 200;

    WNDPROC oldProc = nullptr;
    HMENU file = nullptr;
    HWND popup = nullptr;
    RECT shotRect = {};
    kvtest::CPixelImage shot;
    std::vector<RECT> items;  // screen rectangles of the popup's items
    std::string hoverText;
    int looks = 0;
    bool done = false;
    std::string failure;

    static CFileMenuProbe* s_probe;

    static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        CFileMenuProbe& p = *s_probe;
        if (msg == WM_INITMENUPOPUP) {
            const LRESULT result = CallWindowProcA(p.oldProc, hWnd, msg, wParam, lParam);
            HMENU menu = reinterpret_cast<HMENU>(wParam);
            if (!p.file && GetMenuItemID(menu, 10) == ID_CONVERT_STOP) {
                p.file = menu;
                PostMessageA(hWnd, kLook, 0, 0);
            }
            return result;
        }
        if (msg == kLook) {
            p.Look(hWnd);
            return 0;
        }
        if (msg == kAfterHover) {
            char text[256] = {};
            GetSkinSbPartText(hWnd, 0, text, sizeof text);
            p.hoverText = text;
            p.done = true;
            EndMenu();
            return 0;
        }
        return CallWindowProcA(p.oldProc, hWnd, msg, wParam, lParam);
    }

    void Look(HWND main)
    {
        HWND found = FindWindowA("#32768", nullptr);
        if (!found || !IsWindowVisible(found)) {
            if (++looks < kMaxLooks) {
                PostMessageA(main, kLook, 0, 0);
            } else {
                failure = "the File popup never showed";
                done = true;
                EndMenu();
            }
            return;
        }
        popup = found;
        RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        GdiFlush();
        RECT mainRect, popupRect;
        GetWindowRect(main, &mainRect);
        GetWindowRect(popup, &popupRect);
        UnionRect(&shotRect, &mainRect, &popupRect);
        shot = kvtest::CaptureScreen(shotRect);
        for (int i = 0; i < GetMenuItemCount(file); ++i) {
            RECT r = {};
            GetMenuItemRect(nullptr, file, static_cast<UINT>(i), &r);
            items.push_back(r);
        }
        // The mouse comes to rest on Stop, as the menu loop reads a move: screen coordinates.
        const RECT& stop = items.at(10);
        const POINT pt = {(stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2};
        SetCursorPos(pt.x, pt.y);
        PostMessageA(popup, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        PostMessageA(main, kAfterHover, 0, 0);
    }
};

CFileMenuProbe* CFileMenuProbe::s_probe = nullptr;

// Pixels of the item's inner area far from its own background colour (taken at its right end).
int InkInItem(const kvtest::CPixelImage& shot, const RECT& item, const RECT& shotRect)
{
    const int top = item.top - shotRect.top, bottom = item.bottom - shotRect.top;
    const int left = item.left - shotRect.left, right = item.right - shotRect.left;
    const COLORREF background = shot.Color(right - 3, (top + bottom) / 2);
    int ink = 0;
    for (int y = top + 1; y < bottom - 1; ++y)
        for (int x = left + 1; x < right - 3; ++x)
            if (!kvtest::ColorNear(shot.Color(x, y), background, 60))
                ++ink;
    return ink;
}

TEST_F(MainWindowTest, FileMenuOpenScreenshotAndHoverTextOfStop)
{
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok());
    ASSERT_FALSE(kvtest::CaptureWindow(Dlg().m_hWnd).Empty());  // on top and painted
    SetSkinSbPartText(Dlg().m_hWnd, 0, "before");

    CFileMenuProbe probe;
    CFileMenuProbe::s_probe = &probe;
    probe.oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(Dlg().m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CFileMenuProbe::Proc)));
    // Alt+F: the menu bar opens File and runs the menu until it closes.
    SendMessageA(Dlg().m_hWnd, WM_SYSCOMMAND, SC_KEYMENU, 'f');
    kvtest::PumpProgramPending();
    SetWindowLongPtrA(Dlg().m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(probe.oldProc));
    CFileMenuProbe::s_probe = nullptr;

    ASSERT_TRUE(probe.done) << "the File menu never opened";
    ASSERT_EQ("", probe.failure);
    ASSERT_FALSE(probe.shot.Empty());
    EXPECT_TRUE(kvtest::SavePng(probe.shot, scratch.File("file_menu_open.png")));
    // Hovering Stop shows its command text; the closed menu leaves the status part empty.
    EXPECT_EQ("Stop converting", probe.hoverText);
    EXPECT_EQ("", m_window.StatusText());

    // The popup is drawn with its thirteen items: text on each, a line for each separator.
    ASSERT_EQ(13u, probe.items.size());
    for (size_t i = 0; i < probe.items.size(); ++i) {
        const RECT& r = probe.items[i];
        ASSERT_TRUE(r.right > r.left && r.bottom > r.top) << "item " << i;
        ASSERT_TRUE(r.left >= probe.shotRect.left && r.right <= probe.shotRect.right &&
                    r.top >= probe.shotRect.top && r.bottom <= probe.shotRect.bottom)
            << "item " << i << " outside the picture";
        const bool separator = GetMenuItemID(probe.file, static_cast<int>(i)) == 0;
        const int ink = InkInItem(probe.shot, r, probe.shotRect);
        if (separator)
            EXPECT_GT(ink, (r.right - r.left) / 3) << "separator " << i;
        else
            EXPECT_GT(ink, 20) << "item " << i << " shows no text";
    }
    // Items sit one under the other, below the menu bar.
    for (size_t i = 1; i < probe.items.size(); ++i)
        EXPECT_GE(probe.items[i].top, probe.items[i - 1].bottom - 1) << "item " << i;
}

TEST_F(MainWindowTest, ScreenshotWithTasksInThreeStates)
{
    std::vector<CCnvTask*> t = AddReadyTasks(Dlg(), 3);
    CCnvTaskTestAccess::SetState(*t[0], TaskParsing);
    CCnvTaskTestAccess::SetState(*t[2], TaskDone);
    for (int row = 0; row < 3; ++row)
        Dlg().GetTaskList().UpdateTaskRow(row, true);
    SelectRows(Dlg(), {1});
    kvtest::PumpProgramPending();
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    const kvtest::CPixelImage shot = kvtest::CaptureWindow(Dlg().m_hWnd);
    ASSERT_FALSE(shot.Empty());
    kvtest::SavePng(shot, scratch.File("three_states.png"));
    EXPECT_EQ("Parsing video...", Dlg().GetTaskList().GetItemText(0, TLC_STATUS));
    EXPECT_EQ("Done", Dlg().GetTaskList().GetItemText(2, TLC_STATUS));
    // The information panel shows the selected ready task with its estimate.
    char panel[2048] = {};
    GetWindowTextA(GetDlgItem(Dlg().m_hWnd, 1033), panel, sizeof panel);
    EXPECT_NE(nullptr, strstr(panel, "Output file size estimation")) << panel;
    CCnvTaskTestAccess::SetState(*t[0], TaskReady);
}

} // namespace

// A DVD task converted from the main window: the authored disc on a drive of the prefix,
// added and analysed, its second title chosen in the titles dialog that Convert all opens,
// and that title written, judged by ffprobe.
#include "tests/app/shell/convert/ConvertTestKit.h"

#include "app/shell/dialogs/DvdTitlesDlg.h"
#include "tests/support/DvdNavigatorServer.h"
#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"

namespace {

using namespace kvtest;

// The authored disc on drive K: for the test's length.
class DvdFromWindow : public CConvertWindowTest {
protected:
    void SetUp() override
    {
        CConvertWindowTest::SetUp();
        ASSERT_TRUE(m_navigator.Ok());
        const std::string disc = m_scratch.File("disc");
        ASSERT_TRUE(CreateDirectoryA(disc.c_str(), nullptr));
        const HostCommandResult authored = RunHostCommand({"/bin/bash", KV_DVD_FIXTURE_SCRIPT, HostPathOf(disc)});
        ASSERT_TRUE(authored.started && authored.exitCode == 0) << authored.output;
        ASSERT_TRUE(m_drives.Map('K', HostPathOf(disc)));
    }

    // The prefix's navigator class is set here, not trusted from a test before.
    CDvdNavigatorServer m_navigator{CDvdNavigatorServer::StandIn};
    CDriveMapping m_drives;
};

TEST_F(DvdFromWindow, TheTitleChosenInTheDialogIsConverted)
{

    CCnvTask* task = Dlg().AddTask("K:\\VIDEO_TS");
    ASSERT_NE(nullptr, task);
    ASSERT_EQ(TaskKindDvd, task->GetKind());
    ASSERT_TRUE(StepUntil([&] { return task->GetState() != TaskParsing && !task->IsParseRunning(); }));
    ASSERT_EQ(TaskReady, task->GetState());
    ASSERT_EQ(2u, task->GetDvdInfo().titles.size());

    // Cancel first: the task stays ready, without a title, and nothing is current.
    CDialogAnswerer answerer;
    answerer.Expect("DVD Titles", [](HWND h) { PostMessageA(h, WM_COMMAND, IDCANCEL, 0); });
    Command(Dlg(), ID_CONVERT_ALL);
    EXPECT_EQ(0u, answerer.Pending());
    EXPECT_EQ(TaskReady, task->GetState());
    EXPECT_EQ(0, task->GetDvdTitle());
    EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask());

    answerer.Expect("DVD Titles", [](HWND h) {
        // The native page (no HTML engine here): the second title, all of it.
        HWND list = GetDlgItem(h, IDC_DVD_TITLES);
        SendMessageA(list, LB_SETCURSEL, 1, 0);
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_DVD_TITLES, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        PostMessageA(h, WM_COMMAND, IDOK, 0);
    });
    Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_EQ(0u, answerer.Pending()) << "no titles dialog";
    EXPECT_EQ(2, task->GetDvdTitle());
    EXPECT_EQ(0, task->GetDvdChapter());
    EXPECT_NE(std::string::npos, task->GetOutputFile().find("DVD_Title2")) << task->GetOutputFile();
    ASSERT_TRUE(WaitAllFinished(180000));
    EXPECT_EQ(TaskDone, task->GetState()) << Status();
    EXPECT_TRUE(task->GetSucceeded());

    const ProbeResult probe = ProbeFile(task->GetOutputFile());
    ASSERT_TRUE(probe.Ok()) << task->GetOutputFile() << ": " << probe.errors;
    ASSERT_NE(nullptr, probe.Video());
    // Title 2 is four seconds long (title 1 six).
    EXPECT_NEAR(4.0, probe.duration, 0.6);
}

TEST_F(DvdFromWindow, TitleWithoutLengthTakesItFromTheRunningConversion)
{
    CCnvTask* task = Dlg().AddTask("K:\\VIDEO_TS");
    ASSERT_NE(nullptr, task);
    ASSERT_TRUE(StepUntil([&] { return task->GetState() != TaskParsing && !task->IsParseRunning(); }));
    ASSERT_EQ(TaskReady, task->GetState());
    ASSERT_EQ(2u, task->GetDvdInfo().titles.size());
    const std::string sourceCell = CellText(Dlg(), task, TLC_SOURCE);

    // A title chosen before whose tables gave no length: the row learns it from the
    // navigator once the title plays.
    task->SetDvdTitle(2);
    task->SetDvdChapter(0);
    CnvMediaInfo info = task->GetMediaInfo();
    info.duration = 0;
    task->SetMediaInfo(info);
    Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_EQ(g_TaskList.Driver().GetCurrentTask(), task) << Status();
    const bool shown = StepUntil([&] {
        return task->GetState() != TaskConverting || CellText(Dlg(), task, TLC_SOURCE) != sourceCell;
    });
    ASSERT_TRUE(shown) << "the row never changed while converting";
    EXPECT_EQ("DVD Title - 2/2", CellText(Dlg(), task, TLC_SOURCE));
    // Title 2 of the authored disc lasts four seconds.
    EXPECT_EQ("00:00:04", CellText(Dlg(), task, TLC_DURATION));
    EXPECT_NEAR(4.0, task->GetMediaInfo().duration / 1e7, 0.5);
    ASSERT_TRUE(WaitAllFinished(180000));
    EXPECT_EQ(TaskDone, task->GetState()) << Status();
    EXPECT_TRUE(task->GetSucceeded());
}

TEST_F(DvdFromWindow, SettingsLinkAsksForTheTitleFirst)
{

    CCnvTask* task = Dlg().AddTask("K:\\VIDEO_TS");
    ASSERT_NE(nullptr, task);
    ASSERT_TRUE(StepUntil([&] { return task->GetState() != TaskParsing && !task->IsParseRunning(); }));
    ASSERT_EQ(TaskReady, task->GetState());
    const std::string before = task->GetOutputFile();

    auto clickLink = [&] {
        NMLISTCTRL nm = {};
        nm.hdr.hwndFrom = GetDlgItem(Dlg().m_hWnd, IDC_MAIN_TASKS);
        nm.hdr.idFrom = IDC_MAIN_TASKS;
        nm.hdr.code = static_cast<UINT>(LCN_HYPERLINK);
        nm.iSubItem = TLC_ACTION;
        SendMessageA(Dlg().m_hWnd, WM_NOTIFY, IDC_MAIN_TASKS, reinterpret_cast<LPARAM>(&nm));
    };
    Dlg().GetTaskList().SelectItem(0, true);
    PumpProgramPending();

    // Turning the title down ends there: no settings dialog, the output name unchanged.
    CDialogAnswerer answerer;
    answerer.Expect("DVD Titles", [](HWND h) { PostMessageA(h, WM_COMMAND, IDCANCEL, 0); });
    answerer.Expect("Video Settings", [](HWND h) { PostMessageA(h, WM_COMMAND, IDCANCEL, 0); });
    clickLink();
    EXPECT_EQ(1u, answerer.Pending());
    EXPECT_EQ(before, task->GetOutputFile());
    EXPECT_EQ(0, task->GetDvdTitle());

    // A chosen title names the output, then the settings dialog opens.
    CDialogAnswerer chosen;
    chosen.Expect("DVD Titles", [](HWND h) {
        HWND list = GetDlgItem(h, IDC_DVD_TITLES);
        SendMessageA(list, LB_SETCURSEL, 1, 0);
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_DVD_TITLES, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        PostMessageA(h, WM_COMMAND, IDOK, 0);
    });
    chosen.Expect("Video Settings", [](HWND h) { PostMessageA(h, WM_COMMAND, IDCANCEL, 0); });
    clickLink();
    EXPECT_EQ(0u, chosen.Pending());
    EXPECT_EQ(2, task->GetDvdTitle());
    EXPECT_NE(std::string::npos, task->GetOutputFile().find("DVD_Title2")) << task->GetOutputFile();
    EXPECT_EQ(TaskReady, task->GetState());
}

}  // namespace

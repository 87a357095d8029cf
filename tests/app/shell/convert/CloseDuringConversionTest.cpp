// Closing the main window while a conversion runs: Esc (the dialog's Cancel), the close box
// and Exit all ask first; No keeps converting, Yes cancels the conversion as the Cancel link
// does and removes its unfinished output. Each case has a window of its own, since Yes
// closes it. The conversion runs its real graph under a recording manager, which keeps the
// graph's end from the window: it is still running whenever the test looks.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ConvertTestKit.h"
#include "RecordingManager.h"
#include "tests/support/TestScratch.h"

namespace {

struct CloseRoute {
    const char* what;
    std::function<void(HWND)> close;
};

const CloseRoute kRoutes[] = {
    {"Esc", [](HWND dlg) { SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); }},
    {"close box", [](HWND dlg) { SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"Exit", [](HWND dlg) { SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(ID_APP_EXIT_CMD, 0), 0); }},
};

TEST(CloseDuringConversion, EveryRouteAsksNoKeepsConvertingYesRemovesThePartialOutput)
{
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    kvtest::CRecordingFactory factory;
    int n = 0;
    for (const CloseRoute& route : kRoutes) {
        kvtest::CMainWindowFixture window;
        ASSERT_TRUE(window.Open());
        CMainDlg& dlg = window.Dlg();
        kvtest::ChooseGeneralAvi(dlg);
        SetDlgItemTextA(dlg.m_hWnd, IDC_MAIN_OUTFOLDER, scratch.Path().c_str());
        const std::string source = kvtest::MakeSource(scratch, "clip" + std::to_string(n++) + ".avi", 1000);
        ASSERT_FALSE(source.empty());
        CCnvTask* task = kvtest::AddReady(dlg, source, scratch.Path());
        ASSERT_NE(nullptr, task);
        kvtest::Command(dlg, ID_CONVERT_ALL);
        ASSERT_EQ(task, g_TaskList.Driver().GetCurrentTask()) << route.what;
        const std::string output = task->GetOutputFile();
        ASSERT_TRUE(kvtest::FileExists(output)) << route.what;

        window.Shell().boxAnswers.push_back(IDNO);
        route.close(dlg.m_hWnd);
        kvtest::PumpProgramPending();  // the close box's WM_CLOSE posts the dialog's Cancel
        ASSERT_EQ(1u, window.Shell().boxes.size()) << route.what;
        EXPECT_EQ("Confirm", window.Shell().boxes[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), window.Shell().boxes[0].style);
        EXPECT_TRUE(dlg.IsWindow()) << route.what;
        EXPECT_EQ(task, g_TaskList.Driver().GetCurrentTask()) << route.what;
        EXPECT_EQ(TaskConverting, task->GetState()) << route.what;

        window.Shell().boxAnswers.push_back(IDYES);
        route.close(dlg.m_hWnd);
        kvtest::PumpProgramPending();
        EXPECT_EQ(2u, window.Shell().boxes.size()) << route.what;
        EXPECT_FALSE(dlg.IsWindow()) << route.what;
        EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask()) << route.what;
        EXPECT_EQ(nullptr, g_TaskList.Driver().GetManagerForTest()) << route.what;
        EXPECT_EQ(TaskFailed, task->GetState()) << route.what;
        EXPECT_EQ(1223, task->GetError()) << route.what;
        EXPECT_FALSE(kvtest::FileExists(output)) << route.what;
        EXPECT_TRUE(window.Shell().shutdowns.empty()) << route.what;
        kvtest::PumpProgramPending();
    }
}

}  // namespace

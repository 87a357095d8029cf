// The conversion driver against a recording manager (made through the task list's factory
// seam): the start seek, the progress ticks, the time used, the end codes, the shutdown
// command after the last task and the question every route asks first.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConvertTestKit.h"
#include "RecordingManager.h"
#include "app/services/RegistryStore.h"
#include "tests/support/TestScratch.h"

namespace {

// The box's text is compared whole with this string, so a changed word or question mark in the
// window's message fails the test.
const char kShutdownQuestion[] = "Are you sure to shutdown your PC after conversion?";

// Builds the command line that the window must hand to the shell, byte for byte. The system folder
// is asked of Windows because it differs between machines: with C:\Windows\System32 the text
// begins with "C:\Windows\System32\shutdown.exe" in quotes, then the switches. The line breaks
// inside the message belong to the expected text.
std::string ExpectedShutdownCommand()
{
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    return std::string("\"") + system + "\\shutdown.exe\" -s -t 60 -c \"\n\n\rYour PC is shutting down by Kinovar!\" -f";
}

class RecordingDriverTest : public kvtest::CConvertWindowTest {
protected:
    void SetUp() override
    {
        // The window is reset first; the factory goes in last, and its constructor clears the
        // record, so runs and seeks count from zero for the test.
        CConvertWindowTest::SetUp();
        m_factory.reset(new kvtest::CRecordingFactory);
    }
    void TearDown() override
    {
        CConvertWindowTest::TearDown();
        // Puts back the factory that was installed before the test. It goes after the base class's
        // clean-up, which therefore still runs with the recording factory in place.
        m_factory.reset();
        // The option store is not part of the fixture: a 1 left here by a shutdown test could make
        // a later conversion stop at the question.
        GetOptionStore()->SetDWORD("autoShutDown", 0);
    }

    // Makes rec0.avi, rec1.avi and so on, one second each, and adds them without analysis. A
    // failed source leaves a null entry instead of being skipped, so the result has count entries
    // and tasks[i] stays in range; the tests assert on the entry before using it.
    std::vector<CCnvTask*> AddSources(int count)
    {
        std::vector<CCnvTask*> tasks;
        for (int i = 0; i < count; ++i) {
            const std::string source = kvtest::MakeSource(m_scratch, "rec" + std::to_string(i) + ".avi", 1000);
            CCnvTask* task = source.empty() ? nullptr : kvtest::AddReady(Dlg(), source, m_out);
            EXPECT_NE(nullptr, task);
            tasks.push_back(task);
        }
        return tasks;
    }

    // Ends the current conversion with the code and lets the posted next one start.
    void EndCurrent(long code, LONG_PTR param1 = 0)
    {
        // Looked up anew at each call, because the next task of a run gets a manager of its own.
        kvtest::CRecordingManager* manager = kvtest::CurrentRecordingManager();
        // A failed assertion returns from this helper but not from the test, whose own checks then
        // still run.
        ASSERT_NE(nullptr, manager);
        manager->End(code, param1);
        kvtest::PumpProgramPending();
    }

    std::unique_ptr<kvtest::CRecordingFactory> m_factory;
};

TEST_F(RecordingDriverTest, StartTimeSeeksInHundredNanosecondsPastThirtyTwoBits)
{
    std::vector<CCnvTask*> tasks = AddSources(1);
    ASSERT_TRUE(tasks[0]);
    // In seconds: 500 * 10,000,000 = 5,000,000,000 units of 100 ns. That is above 4,294,967,295,
    // so a product kept in 32 bits would wrap to 705,032,704. The source lasts one second, which
    // does not matter as the recording manager just notes the position.
    tasks[0]->Params().startTime = 500;
    kvtest::Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_EQ(tasks[0], g_TaskList.Driver().GetCurrentTask());
    // Comparing the whole vector also proves that there was exactly one seek.
    EXPECT_EQ((std::vector<REFERENCE_TIME>{5000000000LL}), kvtest::ManagerRecord().seeks);
    EXPECT_EQ(1, kvtest::ManagerRecord().runs);
}

TEST_F(RecordingDriverTest, TicksShowProgressAndTheEndShowsTheTimeUsed)
{
    std::vector<CCnvTask*> tasks = AddSources(1);
    ASSERT_TRUE(tasks[0]);
    // The clock must be fixed before the command, since the time used is counted from the
    // conversion's start.
    Shell().fakeClock = true;
    Shell().clock = 1000;
    kvtest::ManagerRecord().percent = 0;
    kvtest::Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_EQ(tasks[0], g_TaskList.Driver().GetCurrentTask());
    EXPECT_EQ(TaskConverting, tasks[0]->GetState());
    EXPECT_EQ("Cancel", kvtest::CellText(Dlg(), tasks[0], TLC_ACTION));

    // Sent rather than waited for: the tick has been handled when the call returns, so the cells
    // can be read at once.
    SendMessageA(Dlg().m_hWnd, WM_TIMER, 1, 0);
    const int row = Dlg().GetTaskList().FindTaskRow(tasks[0]);
    // The cell holds the percentage plus one: 0 gives "1" here and 40 gives "41" below. The
    // tooltip has the plain figure.
    EXPECT_EQ("1", Dlg().GetTaskList().GetItemText(row, TLC_STATUS));
    EXPECT_EQ("Converting, please wait...", Status());
    // At 0 percent the waiting text stands in for both the tooltip's figure and the media time,
    // although the record already has a progress text.
    EXPECT_EQ("Converting, please wait...", Dlg().GetTaskList().GetCell(row, TLC_STATUS)->tooltip);
    const int firstIcon = Dlg().GetTaskList().GetCell(row, TLC_STATE)->image;

    kvtest::ManagerRecord().percent = 40;
    kvtest::ManagerRecord().progressText = "00:00:04 / 00:00:10";
    SendMessageA(Dlg().m_hWnd, WM_TIMER, 1, 0);
    EXPECT_EQ("41", Dlg().GetTaskList().GetItemText(row, TLC_STATUS));
    EXPECT_EQ("40%", Dlg().GetTaskList().GetCell(row, TLC_STATUS)->tooltip);
    EXPECT_EQ("Media time: 00:00:04 / 00:00:10", Status());
    // The running row's icon alternates between the two converting pictures.
    const int secondIcon = Dlg().GetTaskList().GetCell(row, TLC_STATE)->image;
    EXPECT_NE(firstIcon, secondIcon);
    // Either picture may come first; the test fixes just that two ticks in a row show different
    // ones.
    EXPECT_TRUE((firstIcon == TLI_CONVERTING && secondIcon == TLI_CONVERTING2) ||
                (firstIcon == TLI_CONVERTING2 && secondIcon == TLI_CONVERTING));

    // 3,725,400 ms = 3,600,000 + 2 * 60,000 + 5,400, shown as 1h 2m 5s: the remaining 400 ms are
    // dropped, while GetElapsedMs keeps them.
    Shell().clock += 3725400;
    EndCurrent(EC_COMPLETE);
    EXPECT_EQ(TaskDone, tasks[0]->GetState());
    EXPECT_EQ(1, tasks[0]->GetSucceeded());
    EXPECT_EQ(3725400u, tasks[0]->GetElapsedMs());
    EXPECT_EQ(tasks[0]->GetSourceFile() + " convert finished! Time used: 1h 2m 5s.", Status());
}

TEST_F(RecordingDriverTest, EndCodesDecideTheResult)
{
    const struct {
        const char* what;
        long code;
        LONG_PTR param1;
        CnvTaskState state;
        int succeeded;
        HRESULT error;
    } cases[] = {
        {"complete", EC_COMPLETE, 0, TaskDone, 1, S_OK},
        // Outside a Stop, an abort is the range's stop reached.
        {"range end", EC_USERABORT, 0, TaskDone, 1, S_OK},
        {"error", EC_ERRORABORT, static_cast<LONG_PTR>(E_OUTOFMEMORY), TaskFailed, 0, E_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        // Clears the previous case's finished task away, so the new one is alone in the list.
        s_window->Reset();
        std::vector<CCnvTask*> tasks = AddSources(1);
        ASSERT_TRUE(tasks[0]);
        kvtest::Command(Dlg(), ID_CONVERT_ALL);
        ASSERT_EQ(tasks[0], g_TaskList.Driver().GetCurrentTask()) << c.what;
        EndCurrent(c.code, c.param1);
        EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask()) << c.what;
        EXPECT_EQ(c.state, tasks[0]->GetState()) << c.what;
        EXPECT_EQ(c.succeeded, tasks[0]->GetSucceeded()) << c.what;
        // The error is compared for failed tasks alone, so the S_OK in the other rows is not
        // checked.
        if (c.state == TaskFailed) {
            EXPECT_EQ(c.error, tasks[0]->GetError()) << c.what;
        }
    }
}

TEST_F(RecordingDriverTest, EveryStartingRouteAsksAboutTheShutdownAndItRunsOnceAfterTheLastTask)
{
    const struct {
        const char* what;
        std::function<void(CMainDlg&, CCnvTask*)> start;
        int converted;  // tasks the route goes through (the selected-only ones stop after one)
    } routes[] = {
        {"Convert all", [](CMainDlg& dlg, CCnvTask*) { kvtest::Command(dlg, ID_CONVERT_ALL); }, 2},
        {"Convert selected",
         [](CMainDlg& dlg, CCnvTask* task) {
             kvtest::SelectTask(dlg, task);
             kvtest::Command(dlg, ID_CONVERT_SELECTED);
         },
         1},
        {"double click",
         [](CMainDlg& dlg, CCnvTask* task) {
             kvtest::SelectTask(dlg, task);
             kvtest::NotifyFromList(dlg, LCN_DBLCLICK);
             kvtest::PumpProgramPending();  // the double-click posts its start
         },
         1},
    };
    for (const auto& route : routes) {
        for (const bool yes : {false, true}) {
            s_window->Reset();
            GetOptionStore()->SetDWORD("autoShutDown", 1);
            std::vector<CCnvTask*> tasks = AddSources(2);
            ASSERT_TRUE(tasks[0] && tasks[1]);
            // Queued before the start, because the question is asked while the route runs and
            // needs its answer then.
            Shell().boxAnswers.push_back(yes ? IDYES : IDNO);
            route.start(Dlg(), tasks[0]);
            // An assertion, since boxes[0] is read next. One box per round also relies on the
            // reset having emptied the shell's records.
            ASSERT_EQ(1u, Shell().boxes.size()) << route.what;
            EXPECT_EQ(kShutdownQuestion, Shell().boxes[0].text);
            EXPECT_EQ("Confirm", Shell().boxes[0].caption);
            EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), Shell().boxes[0].style);
            // After a No nothing may have begun: no current task, the first one still ready and no
            // shutdown.
            if (!yes) {
                EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask()) << route.what;
                EXPECT_EQ(TaskReady, tasks[0]->GetState()) << route.what;
                EXPECT_TRUE(Shell().shutdowns.empty()) << route.what;
                continue;
            }
            // For "Convert all" the first pass ends task 0 and pumps, which starts task 1 for the
            // second pass. The check ahead of each end shows that the shutdown does not come
            // early.
            for (int i = 0; i < route.converted; ++i) {
                EXPECT_TRUE(Shell().shutdowns.empty()) << route.what;
                EndCurrent(EC_COMPLETE);
            }
            EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask()) << route.what;
            if (route.converted == 1) {
                // A ready task is left, so this was not the last one.
                EXPECT_TRUE(Shell().shutdowns.empty()) << route.what;
                kvtest::SelectTask(Dlg(), tasks[1]);
                // The second start asks again and needs its own answer.
                Shell().boxAnswers.push_back(IDYES);
                kvtest::Command(Dlg(), ID_CONVERT_SELECTED);
                EndCurrent(EC_COMPLETE);
            }
            ASSERT_EQ(1u, Shell().shutdowns.size()) << route.what;
            EXPECT_EQ(ExpectedShutdownCommand(), Shell().shutdowns[0]);
            EXPECT_EQ(TaskDone, tasks[1]->GetState());
        }
    }
}

TEST_F(RecordingDriverTest, StopCountsAsNotSucceededAndTheShutdownStillFollowsTheLastTask)
{
    GetOptionStore()->SetDWORD("autoShutDown", 1);
    std::vector<CCnvTask*> tasks = AddSources(1);
    ASSERT_TRUE(tasks[0]);
    Shell().boxAnswers.push_back(IDYES);
    kvtest::Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_EQ(tasks[0], g_TaskList.Driver().GetCurrentTask());
    // A stop before any picture reached the file fails the task: stop one under way.
    ASSERT_TRUE(kvtest::StepUntil([] { return kvtest::ResizerDelivered() > 0; }, 30000));
    kvtest::Command(Dlg(), ID_CONVERT_STOP);
    // Stopped counts as done but not succeeded, unlike an EC_USERABORT outside a Stop. Nothing is
    // pumped after the command, so the state and the shutdown must be settled when it returns.
    EXPECT_EQ(TaskDone, tasks[0]->GetState());
    EXPECT_EQ(0, tasks[0]->GetSucceeded());
    EXPECT_EQ(1u, Shell().shutdowns.size());
}

}  // namespace

// Conversions started from the main window with the real engine: generated AVIs converted
// with the "General AVI" profile and read back by ffprobe; Stop, the Cancel link and failed
// preparations.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ConvertTestKit.h"
#include "app/engine/conversion/CnvManagerBase.h"
#include "app/services/RegistryStore.h"
#include "tests/support/FfProbe.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WavWriter.h"

namespace {

// Every test here works on the suite's one main window, which the base class resets before and
// after each test. The scratch folder and its empty "out" subfolder belong to the single test, so
// the first output name wanted is free unless the test itself takes it.
class ConvertFromWindowTest : public kvtest::CConvertWindowTest {
protected:
    // Sources of the given lengths in this order, added as the user adds them (analysed) or
    // straight as ready tasks.
    std::vector<CCnvTask*> AddSources(const std::vector<uint32_t>& durationsMs, bool analysed = false)
    {
        // One entry is stored per duration, null where the source or its task could not be made,
        // so that index i stays the clip with the i-th length. The EXPECT below does not stop the
        // test, which is why callers assert the pointers before using them. The list keeps
        // ownership of the tasks.
        std::vector<CCnvTask*> tasks;
        for (size_t i = 0; i < durationsMs.size(); ++i) {
            const std::string source = kvtest::MakeSource(m_scratch, "clip" + std::to_string(i) + ".avi", durationsMs[i]);
            CCnvTask* task = nullptr;
            if (!source.empty())
                task = analysed ? kvtest::AddAnalysed(Dlg(), source) : kvtest::AddReady(Dlg(), source, m_out);
            EXPECT_NE(nullptr, task) << source;
            tasks.push_back(task);
        }
        return tasks;
    }

    // The output holds MPEG-4 video of the source's size and MP3 audio, of the given length
    // (a range may run its tenth of a second of grace over, within a frame).
    static void ExpectConverted(const std::string& path, double seconds, bool range = false)
    {
        // An ASSERT in this helper ends only the helper: the calling test is marked failed but
        // runs on.
        const kvtest::ProbeResult probe = kvtest::ProbeFile(path);
        ASSERT_TRUE(probe.Ok()) << path << ": " << probe.errors;
        EXPECT_EQ("avi", probe.formatName);
        ASSERT_NE(nullptr, probe.Video());
        EXPECT_EQ("mpeg4", probe.Video()->codecName);
        EXPECT_EQ(176, probe.Video()->width);
        EXPECT_EQ(144, probe.Video()->height);
        const double frames = static_cast<double>(probe.Video()->readFrames);
        // The sources run at 25 pictures a second. For 2.0 seconds, 49 to 51 pictures pass, or 49
        // to 55 for a range; the length may lie between 1.95 and 2.1 seconds, or 2.2 for a range.
        EXPECT_GE(frames, seconds * 25.0 - 1.0) << path;
        EXPECT_LE(frames, seconds * 25.0 + (range ? 5.0 : 1.0)) << path;
        ASSERT_NE(nullptr, probe.Audio());
        EXPECT_EQ("mp3", probe.Audio()->codecName);
        EXPECT_GE(probe.duration, seconds - 0.05) << path;
        EXPECT_LE(probe.duration, seconds + (range ? 0.2 : 0.1)) << path;
    }
};

TEST_F(ConvertFromWindowTest, ConvertAllConvertsEveryReadyTaskInListOrder)
{
    std::vector<CCnvTask*> tasks = AddSources({2000, 2000}, true);
    ASSERT_EQ(2u, tasks.size());
    ASSERT_TRUE(tasks[0] && tasks[1]);
    // Something has meanwhile taken the second task's output name: the conversion claims
    // the next free one, and the task follows it.
    const std::string planned = tasks[1]->GetOutputFile();
    {
        // The inner block closes the file before the conversion starts, so its bytes are on disk
        // when the name is tried. The setup has turned "Overwrite" off, and this test depends on
        // that.
        std::ofstream taken(planned, std::ios::binary);
        taken << "not ours";
    }

    // Each conversion in turn, with the progress ticks read as they come.
    std::vector<CCnvTask*> order;
    std::vector<std::string> ticks;
    kvtest::Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_TRUE(kvtest::StepUntil(
        [&] {
            // StepUntil calls this before each single message, so a new current task is noticed
            // soon after it starts. Comparing with the last entry records a task once, however
            // many messages its conversion takes. The timer message is sent by hand, so the cell
            // and the status bar are refreshed before they are read.
            CCnvTask* current = g_TaskList.Driver().GetCurrentTask();
            if (current && (order.empty() || order.back() != current)) {
                order.push_back(current);
                SendMessageA(Dlg().m_hWnd, WM_TIMER, 1, 0);
                ticks.push_back(kvtest::CellText(Dlg(), current, TLC_STATUS) + "|" + Status());
            }
            // An empty current task could also be seen between the two conversions, so the last
            // task must be done as well. If it failed instead, the wait would run into its time
            // limit and the assertion would report it.
            return !g_TaskList.Driver().GetCurrentTask() && tasks[1]->GetState() == TaskDone;
        }));
    kvtest::PumpProgramPending();  // the rows follow the tasks' state messages
    ASSERT_EQ((std::vector<CCnvTask*>{tasks[0], tasks[1]}), order);
    // Each first tick shows the percentage + 1, with the waiting text before 1 %.
    for (const std::string& tick : ticks) {
        // A tick has the form "cell|status" and is split at the first bar. atoi reads the leading
        // digits and ignores what follows them; a cell without leading digits gives 0 and fails
        // the lower bound.
        const std::string cell = tick.substr(0, tick.find('|'));
        const std::string status = tick.substr(tick.find('|') + 1);
        const int shown = atoi(cell.c_str());
        EXPECT_GE(shown, 1) << tick;
        EXPECT_LE(shown, 101) << tick;
        // Comparing the two truth values checks both directions: a shown 1 needs the waiting text,
        // and the waiting text is wrong beside any higher number.
        EXPECT_EQ(shown == 1, status == "Converting, please wait...") << tick;
        if (shown > 1) {
            EXPECT_EQ(0u, status.find("Media time: ")) << tick;
        }
    }

    for (CCnvTask* task : tasks) {
        EXPECT_EQ(TaskDone, task->GetState());
        EXPECT_EQ(1, task->GetSucceeded());
        EXPECT_EQ("Done", kvtest::CellText(Dlg(), task, TLC_STATUS));
        ExpectConverted(task->GetOutputFile(), 2.0);
    }
    EXPECT_NE(planned, tasks[1]->GetOutputFile());
    // The name is compared in full: clip1 was taken, so the number goes before the extension. The
    // check after it shows that the file in the way was left alone.
    EXPECT_EQ(m_out + "\\clip1(1).AVI", tasks[1]->GetOutputFile());
    EXPECT_EQ("not ours", kvtest::ReadFileBytes(planned));

    const std::string prefix = tasks[1]->GetSourceFile() + " convert finished! Time used: ";
    // The time used differs from run to run, so only the start of the message and its closing full
    // stop are fixed.
    EXPECT_EQ(0u, Status().find(prefix)) << Status();
    EXPECT_EQ('.', Status().back());
    EXPECT_TRUE(Shell().boxes.empty());
    EXPECT_TRUE(Shell().shutdowns.empty());
}

TEST_F(ConvertFromWindowTest, WithoutAutoConvertOnlyTheFirstTaskConverts)
{
    std::vector<CCnvTask*> tasks = AddSources({1000, 1000});
    ASSERT_TRUE(tasks[0] && tasks[1]);
    // Changed after the setup, which puts this option back to 1 for every test, so the 0 does not
    // reach the next one.
    GetOptionStore()->SetDWORD("AutoCnv", 0);
    kvtest::Command(Dlg(), ID_CONVERT_ALL);
    // Waiting for both tasks would never end here, since the second has to stay ready. The pump
    // afterwards gives a wrongly continued conversion the chance to show itself before the checks.
    ASSERT_TRUE(kvtest::PumpProgramUntil([&] { return !g_TaskList.Driver().GetCurrentTask() && tasks[0]->GetState() == TaskDone; }));
    kvtest::PumpProgramPending();
    EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask());
    EXPECT_EQ(TaskReady, tasks[1]->GetState());
    EXPECT_FALSE(kvtest::FileExists(tasks[1]->GetOutputFile()));
    ExpectConverted(tasks[0]->GetOutputFile(), 1.0);
}

TEST_F(ConvertFromWindowTest, ConvertSelectedConvertsThatTaskAndNeverContinues)
{
    std::vector<CCnvTask*> tasks = AddSources({1000, 1000});
    ASSERT_TRUE(tasks[0] && tasks[1]);
    // "AutoCnv" is still 1 from the setup, so the first task staying ready shows that the option
    // does not apply to a selected conversion. Choosing the second row also tells this command
    // apart from one that starts at the top of the list.
    kvtest::SelectTask(Dlg(), tasks[1]);
    kvtest::Command(Dlg(), ID_CONVERT_SELECTED);
    EXPECT_EQ(tasks[1], g_TaskList.Driver().GetCurrentTask());
    ASSERT_TRUE(kvtest::PumpProgramUntil([&] { return !g_TaskList.Driver().GetCurrentTask() && tasks[1]->GetState() == TaskDone; }));
    kvtest::PumpProgramPending();
    EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask());
    EXPECT_EQ(TaskReady, tasks[0]->GetState());
    EXPECT_EQ(1, tasks[1]->GetSucceeded());
    ExpectConverted(tasks[1]->GetOutputFile(), 1.0);
}

TEST_F(ConvertFromWindowTest, StartAndDurationConvertThatRangeAndCountAsSucceeded)
{
    std::vector<CCnvTask*> tasks = AddSources({4000});
    ASSERT_TRUE(tasks[0]);
    // Set on the task before the start: from second 1 for 2 seconds, out of 4. A conversion that
    // ignored the duration would give about 3 or 4 seconds, well above the 2.2 allowed.
    tasks[0]->Params().startTime = 1;
    tasks[0]->Params().duration = 2;
    kvtest::Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_TRUE(kvtest::WaitAllFinished());
    EXPECT_EQ(TaskDone, tasks[0]->GetState());
    EXPECT_EQ(1, tasks[0]->GetSucceeded());
    ExpectConverted(tasks[0]->GetOutputFile(), 2.0, true);
}

TEST_F(ConvertFromWindowTest, StopKeepsAFinishedFileOfWhatWasConvertedAndStartsNoOther)
{
    // Six seconds make 150 pictures, which leaves room to stop after 25 and is the upper limit for
    // the picture count at the end.
    std::vector<CCnvTask*> tasks = AddSources({6000, 1000});
    ASSERT_TRUE(tasks[0] && tasks[1]);
    kvtest::Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_EQ(tasks[0], g_TaskList.Driver().GetCurrentTask());
    ASSERT_EQ(TaskConverting, tasks[0]->GetState());
    // Stopped in the middle, once a second of pictures has gone on towards the file.
    ASSERT_TRUE(kvtest::StepUntil([&] { return !g_TaskList.Driver().GetCurrentTask() || kvtest::ResizerDelivered() >= 25; }));
    // The wait also ends when the conversion is over, so this tells a conversion that was too
    // quick for the test from a real fault in stopping.
    ASSERT_EQ(tasks[0], g_TaskList.Driver().GetCurrentTask()) << "the conversion ended before the stop";
    // Read just before the command as a lower limit: more pictures may pass until the graph has
    // really stopped, but none of those counted may be lacking in the file.
    const LONGLONG before = kvtest::ResizerDelivered();
    kvtest::Command(Dlg(), ID_CONVERT_STOP);
    // The stop notification finished the task before the command returned.
    EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask());
    EXPECT_EQ(TaskDone, tasks[0]->GetState());
    // Done and succeeded are separate: a stopped task ends in the same state as a complete one,
    // and only this value tells them apart.
    EXPECT_EQ(0, tasks[0]->GetSucceeded());
    EXPECT_EQ(0u, Status().find(tasks[0]->GetSourceFile() + " convert finished! Time used: ")) << Status();
    kvtest::PumpProgramPending();
    EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask());
    EXPECT_EQ(TaskReady, tasks[1]->GetState());

    // Done, but not in the colour of a success; its link opens what was converted.
    EXPECT_EQ("Done", kvtest::CellText(Dlg(), tasks[0], TLC_STATUS));
    const CListCell* status = Dlg().GetTaskList().GetCell(Dlg().GetTaskList().FindTaskRow(tasks[0]), TLC_STATUS);
    ASSERT_TRUE(status);
    EXPECT_NE(RGB(0, 150, 0), status->textColor);
    EXPECT_EQ("Open", kvtest::CellText(Dlg(), tasks[0], TLC_ACTION));
    ASSERT_TRUE(kvtest::FileExists(tasks[0]->GetOutputFile())) << tasks[0]->GetOutputFile();
    kvtest::SelectTask(Dlg(), tasks[0]);
    kvtest::NotifyFromList(Dlg(), LCN_HYPERLINK);
    ASSERT_FALSE(Shell().opened.empty());
    EXPECT_EQ("select:" + tasks[0]->GetOutputFile(), Shell().opened.back());

    // A whole file: read to its end without complaint, every picture passed on before the
    // stop in it, and shorter than the source.
    const kvtest::ProbeResult probe = kvtest::ProbeFile(tasks[0]->GetOutputFile());
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_TRUE(probe.errors.empty()) << probe.errors;
    EXPECT_EQ("avi", probe.formatName);
    ASSERT_NE(nullptr, probe.Video());
    ASSERT_NE(nullptr, probe.Audio());
    EXPECT_GE(probe.Video()->readFrames, before);
    EXPECT_LT(probe.Video()->readFrames, 150);
    EXPECT_LT(probe.duration, 5.9);
}

TEST_F(ConvertFromWindowTest, CancelLinkDeletesTheOutputFailsTheTaskAndTheNextConverts)
{
    std::vector<CCnvTask*> tasks = AddSources({6000, 1000});
    ASSERT_TRUE(tasks[0] && tasks[1]);
    kvtest::Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_EQ(tasks[0], g_TaskList.Driver().GetCurrentTask());
    // Read after the start, because starting may move the task to another free name, and kept
    // because the file is looked for again after the task has failed.
    const std::string output = tasks[0]->GetOutputFile();
    ASSERT_TRUE(kvtest::FileExists(output)) << output;
    EXPECT_EQ("Cancel", kvtest::CellText(Dlg(), tasks[0], TLC_ACTION));

    kvtest::SelectTask(Dlg(), tasks[0]);
    // The link's action depends on the task's state: on a converting row it cancels. The checks
    // follow without pumping, so the file must be gone and the task failed by the time the
    // notification returns.
    kvtest::NotifyFromList(Dlg(), LCN_HYPERLINK);
    EXPECT_FALSE(kvtest::FileExists(output));
    EXPECT_EQ(TaskFailed, tasks[0]->GetState());
    EXPECT_EQ(1223, tasks[0]->GetError());

    // Automatic continuation goes on with the other task, whose output stays.
    ASSERT_TRUE(kvtest::WaitAllFinished());
    EXPECT_EQ(TaskFailed, tasks[0]->GetState());
    EXPECT_EQ("Failed", kvtest::CellText(Dlg(), tasks[0], TLC_STATUS));
    EXPECT_EQ(TaskDone, tasks[1]->GetState());
    EXPECT_EQ(1, tasks[1]->GetSucceeded());
    ExpectConverted(tasks[1]->GetOutputFile(), 1.0);
    EXPECT_FALSE(kvtest::FileExists(output));
}

TEST_F(ConvertFromWindowTest, SourceThatTurnedToGarbageFailsQuietlyAndTheNextConverts)
{
    std::vector<CCnvTask*> tasks = AddSources({1000, 1000}, true);
    ASSERT_TRUE(tasks[0] && tasks[1]);
    {
        // Overwritten after the analysis, so the task is already ready and the damage is met only
        // when its conversion is prepared. The file is closed at the end of the block, before the
        // command.
        std::ofstream garbage(tasks[0]->GetSourceFile(), std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 4096; ++i)
            garbage.put(static_cast<char>((i * 37) ^ 0x5A));
    }
    kvtest::Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_TRUE(kvtest::WaitAllFinished());
    // Under Convert all a failure must not hold up the rest with a message box; the box counted
    // further down comes from the link alone.
    EXPECT_TRUE(Shell().boxes.empty());
    EXPECT_EQ(TaskFailed, tasks[0]->GetState());
    EXPECT_TRUE(FAILED(tasks[0]->GetError())) << std::hex << tasks[0]->GetError();
    EXPECT_EQ("Failed", kvtest::CellText(Dlg(), tasks[0], TLC_STATUS));
    EXPECT_FALSE(kvtest::FileExists(tasks[0]->GetOutputFile()));
    EXPECT_EQ(TaskDone, tasks[1]->GetState());
    ExpectConverted(tasks[1]->GetOutputFile(), 1.0);

    // The failed row's link shows the error.
    kvtest::SelectTask(Dlg(), tasks[0]);
    kvtest::NotifyFromList(Dlg(), LCN_HYPERLINK);
    ASSERT_EQ(1u, Shell().boxes.size());
    EXPECT_EQ("Error", Shell().boxes[0].caption);
    EXPECT_EQ(0u, Shell().boxes[0].text.find("A problem occurred while converting this file!<br><br>Error: <font color=red>"))
        << Shell().boxes[0].text;
}

// Sound alone under a video profile: the status bar names the failure once, with words.
TEST_F(ConvertFromWindowTest, FailureOfASoundOnlySourceUnderAVideoProfileIsWordedInTheStatusBar)
{
    kvtest::WavParams wav;
    const std::string source = m_scratch.File("tone.wav");
    ASSERT_TRUE(kvtest::WriteWav(source, wav));
    // Analysis accepts a source with sound only, so the task becomes ready and the missing video
    // counts only at conversion.
    CCnvTask* task = kvtest::AddAnalysed(Dlg(), source);
    ASSERT_TRUE(task);
    kvtest::Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_TRUE(kvtest::WaitAllFinished());
    EXPECT_EQ(TaskFailed, task->GetState());
    EXPECT_EQ(VFW_E_UNSUPPORTED_VIDEO, task->GetError()) << std::hex << task->GetError();
    // The whole text is compared, including the two spaces before the code, so words added twice
    // or a missing explanation would fail.
    EXPECT_EQ(source + " convert failed! Error:  0x8004025D - The source has no video that can be converted.", Status());
}

TEST_F(ConvertFromWindowTest, FailureOfASelectedConversionShowsTheErrorBox)
{
    std::vector<CCnvTask*> tasks = AddSources({1000});
    ASSERT_TRUE(tasks[0]);
    {
        // 2048 equal letters hold no media header, and the task was added as ready without
        // analysis, so nothing notices before the conversion starts.
        std::ofstream garbage(tasks[0]->GetSourceFile(), std::ios::binary | std::ios::trunc);
        garbage << std::string(2048, 'x');
    }
    kvtest::SelectTask(Dlg(), tasks[0]);
    kvtest::Command(Dlg(), ID_CONVERT_SELECTED);
    // Checked without pumping: the box must have been asked for before the command returned. This
    // is the opposite of Convert all, where the same failure stays quiet.
    ASSERT_EQ(1u, Shell().boxes.size());
    EXPECT_EQ("Error", Shell().boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), Shell().boxes[0].style);
    EXPECT_EQ(TaskFailed, tasks[0]->GetState());
    EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask());
    // A failure is no "convert finished".
    EXPECT_EQ(0u, Status().find(tasks[0]->GetSourceFile() + " convert failed!")) << Status();
}

}  // namespace

// Tasks through their parse threads: WM_TASKSTATE to a real window with the state already
// set, one analysis at a time, removal refused while a thread writes the task, failures kept
// with their code, and messages about tasks that have left the list.
#include <gtest/gtest.h>

#include <dshow.h>

#include <algorithm>

#include "app/engine/dvd/DvdCnvManager.h"
#include "app/engine/capture/DevCnvManager.h"
#include "app/engine/tasks/ParseThread.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/AviWriter.h"
#include "tests/support/DvdNavigatorServer.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WavWriter.h"

namespace {

// Upper limit for the waits on parse threads, 30 s; passing it counts as a failure.
constexpr DWORD kParseDeadlineMs = 30000;

class TaskLifecycleTest : public ::testing::Test {
protected:
    // The log is restarted last, so that the tests which count its lines or compare their
    // positions see only what they caused themselves.
    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(m_navigator.Ok());
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        ASSERT_NE(nullptr, m_window.Handle());
        m_profile.SetDefaults(CNV_FILE_AVI);
        kvtest::RestartLog();
    }
    // Runs before the members are destroyed, so no parse thread is still at work when the window,
    // the list and the scratch folder go. This also covers a test that stopped at an ASSERT.
    void TearDown() override { EXPECT_TRUE(m_list.WaitForParseThreads(kParseDeadlineMs)); }

    // The tests tell the analyses apart by width and sound, so each clip can be given its own mix
    // of the two.
    std::string WriteAvi(const char* name, int width, bool audio)
    {
        kvtest::AviParams params;
        params.width = width;
        params.audio = audio;
        const std::string path = m_scratch.File(name);
        EXPECT_TRUE(kvtest::WriteAvi(path, params));
        return path;
    }

    // Settled means that no thread works on these tasks any more. Their last messages may still be
    // waiting, so tests that read the window's notes pump again afterwards. Returns false when the
    // deadline passes first.
    bool WaitUntilSettled(const std::vector<CCnvTask*>& tasks)
    {
        return kvtest::PumpUntil(
            [&] {
                return std::none_of(tasks.begin(), tasks.end(), [](CCnvTask* t) { return t->IsParseRunning(); });
            },
            kParseDeadlineMs);
    }

    // Members are destroyed in reverse order, so the COM apartment, declared first, outlives
    // everything below it.
    kvtest::CComApartment m_com;
    // The prefix's navigator class is set here, not trusted from a test before.
    kvtest::CDvdNavigatorServer m_navigator{kvtest::CDvdNavigatorServer::StandIn};
    kvtest::CScratchDir m_scratch = kvtest::ScratchForCurrentTest();
    CCnvTaskList m_list;
    // Looks up tasks in m_list when a message arrives, so it is declared after the list and
    // destroyed before it.
    kvtest::CTaskStateWindow m_window{&m_list};
    CCnvProfile m_profile;
};

TEST_F(TaskLifecycleTest, TwoTasksAddedAtOnceAreAnalysedOneAfterTheOther)
{
    const std::string first = WriteAvi("first.avi", 160, true);
    const std::string second = WriteAvi("second.avi", 320, false);
    // Both are started before either is waited for, so the second analysis has to queue behind the
    // first.
    CCnvTask* a = kvtest::AddAndStartTask(m_list, m_profile, first, "", m_window.Handle());
    CCnvTask* b = kvtest::AddAndStartTask(m_list, m_profile, second, "", m_window.Handle());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(TaskParsing, a->GetState());
    ASSERT_TRUE(WaitUntilSettled({a, b}));
    // The result is not checked here: if a message is missing, the count of notes below fails and
    // says so.
    kvtest::PumpUntil([&] { return m_window.NotesFor(b->GetId()).size() >= 2; }, 2000);

    EXPECT_EQ(TaskReady, a->GetState());
    EXPECT_EQ(TaskReady, b->GetState());
    const CnvMediaInfo infoA = a->GetMediaInfo();
    const CnvMediaInfo infoB = b->GetMediaInfo();
    // The two clips differ in width and sound, so results stored in the wrong task would show. The
    // silent clip must report a sample rate of 0, not the other's 44100.
    EXPECT_EQ(160, infoA.width);
    EXPECT_EQ(1, infoA.hasAudio);
    EXPECT_EQ(44100u, infoA.sampleRate);
    EXPECT_EQ(320, infoB.width);
    EXPECT_EQ(0, infoB.hasAudio);
    EXPECT_EQ(0u, infoB.sampleRate);

    // Each task posted twice (parsing, then its result); the last message already finds the
    // final state and no thread at work.
    for (CCnvTask* task : {a, b}) {
        const std::vector<kvtest::TaskStateNote> notes = m_window.NotesFor(task->GetId());
        ASSERT_EQ(2u, notes.size());
        // The message carries the task's address; the window looks it up in the list on arrival
        // and notes the state it finds at that moment.
        EXPECT_EQ(reinterpret_cast<WPARAM>(task), notes[1].wParam);
        EXPECT_TRUE(notes[1].found);
        EXPECT_EQ(TaskReady, notes[1].state);
        EXPECT_FALSE(notes[1].parseRunning);
    }

    // The log shows each analysis ending before the next begins.
    const std::string log = kvtest::ReadLogText();
    std::vector<size_t> starts, ends;
    // Each search starts one character past the last hit; starting at the hit itself would find it
    // again for ever.
    for (size_t at = log.find("ParseVideoFile - Parsing"); at != std::string::npos;
         at = log.find("ParseVideoFile - Parsing", at + 1))
        starts.push_back(at);
    for (size_t at = log.find("Parse done!"); at != std::string::npos; at = log.find("Parse done!", at + 1))
        ends.push_back(at);
    ASSERT_EQ(2u, starts.size()) << log;
    ASSERT_EQ(2u, ends.size()) << log;
    // Together these demand start, end, start, end. Overlapping analyses would put the second
    // start before the first end.
    EXPECT_LT(starts[0], ends[0]);
    EXPECT_LT(ends[0], starts[1]);
    EXPECT_LT(starts[1], ends[1]);
}

TEST_F(TaskLifecycleTest, RemovingAParsingTaskIsRefusedEvenAfterItsProfileChanged)
{
    const std::string path = WriteAvi("clip.avi", 160, true);
    // Held lock: the thread waits, so the task is certainly still being analysed below.
    g_ParseLock.Lock();
    CCnvTask* task = kvtest::AddAndStartTask(m_list, m_profile, path, "", m_window.Handle());
    ASSERT_NE(nullptr, task);
    EXPECT_TRUE(task->IsParseRunning());
    // Refused because the thread will still write its result into the task.
    EXPECT_FALSE(m_list.RemoveAt(0));

    CCnvProfile mp4;
    mp4.SetDefaults(CNV_FILE_MP4);
    // On an idle task this sets the state back to ready. Here only the parameters change, so the
    // removal below must still be refused: it may not depend on what the profile did.
    task->ApplyProfile(mp4);
    EXPECT_EQ(TaskParsing, task->GetState());  // the thread still owns the state
    EXPECT_EQ(CNV_FILE_MP4, task->Params().fileType);
    EXPECT_FALSE(m_list.RemoveAt(0));
    // No converter is made for a task under analysis, and the refused call leaves no manager
    // behind.
    EXPECT_EQ(VFW_E_WRONG_STATE, m_list.Driver().CreateConverter(task));
    EXPECT_EQ(nullptr, m_list.Driver().GetManagerForTest());
    EXPECT_EQ(1u, m_list.GetCount());
    // Has to come before the wait below: the thread cannot end without this lock.
    g_ParseLock.Unlock();

    ASSERT_TRUE(WaitUntilSettled({task}));
    EXPECT_EQ(TaskReady, task->GetState());
    // The analysis describes the source, so its result arrives although the profile changed in the
    // meantime.
    EXPECT_EQ(160, task->GetMediaInfo().width);
    EXPECT_TRUE(m_list.RemoveAt(0));
    EXPECT_EQ(0u, m_list.GetCount());
}

TEST_F(TaskLifecycleTest, FailedAnalysesKeepTheirCodeBeforeTheMessageArrives)
{
    const std::string oneByte = m_scratch.File("one.avi");
    ASSERT_TRUE(kvtest::WriteFileBytes(oneByte, {0x52}));
    // Fixed bytes, the same on each run: 7, 138, then 269 cut to 13, and so on. As 131 is odd, the
    // pattern takes all 256 byte values before it repeats.
    std::vector<uint8_t> garbage(3000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 131u + 7u);
    const std::string junk = m_scratch.File("junk.mpg");
    ASSERT_TRUE(kvtest::WriteFileBytes(junk, garbage));

    CCnvTask* a = kvtest::AddAndStartTask(m_list, m_profile, oneByte, "", m_window.Handle());
    CCnvTask* b = kvtest::AddAndStartTask(m_list, m_profile, junk, "", m_window.Handle());
    CCnvTask* dvd = kvtest::AddAndStartTask(m_list, m_profile, std::string("Z:\\VIDEO_TS"), "", m_window.Handle());
    ASSERT_TRUE(a && b && dvd);
    ASSERT_TRUE(WaitUntilSettled({a, b, dvd}));
    // Three tasks with two messages each, parsing and then the failure, make six.
    kvtest::PumpUntil([&] { return m_window.Notes().size() >= 6; }, 2000);

    const std::string log = kvtest::ReadLogText();
    for (CCnvTask* task : {a, b, dvd}) {
        EXPECT_EQ(TaskParseFailed, task->GetState());
        EXPECT_TRUE(FAILED(task->GetError()));
        const std::vector<kvtest::TaskStateNote> notes = m_window.NotesFor(task->GetId());
        ASSERT_EQ(2u, notes.size());
        EXPECT_EQ(TaskParseFailed, notes[1].state);
        // The window read the code when the message arrived. Equality shows that the thread had
        // stored it before posting.
        EXPECT_EQ(task->GetError(), notes[1].error);
        EXPECT_TRUE(m_list.CanRemove(task));
    }
    // The prefix's DVD navigator finds no disc there.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), dvd->GetError());
    // The logged code must be the very one the task keeps, written as eight hex digits.
    char line[160];
    snprintf(line, sizeof line, "[ m_pGraph->RenderFile(CT2W(szFileName), NULL) ] - Failed: 0x%08X",
             static_cast<unsigned>(a->GetError()));
    EXPECT_NE(std::string::npos, log.find(line)) << log;
    snprintf(line, sizeof line, "[ m_pGraph->RenderFile(CT2W(szFileName), NULL) ] - Failed: 0x%08X",
             static_cast<unsigned>(b->GetError()));
    EXPECT_NE(std::string::npos, log.find(line)) << log;
    // The shell removes failed tasks on the message.
    EXPECT_TRUE(m_list.RemoveAt(0));
    // Index 0 again, because each removal moves the remaining tasks down by one.
    EXPECT_TRUE(m_list.RemoveAt(0));
    EXPECT_TRUE(m_list.RemoveAt(0));
}

// Takes the place of the thread start and fails as CreateThread does: a null handle, with the
// reason left in the thread's last error.
HANDLE RefuseThread(LPTHREAD_START_ROUTINE, void*)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

TEST_F(TaskLifecycleTest, ThreadThatCannotStartFailsTheAnalysisAtOnce)
{
    // The count is compared with its value before the start, so a failed start that still counted
    // its thread would show.
    const long runningBefore = GetRunningParseThreads();
    // Added by hand and not through AddAndStartTask, because the start below needs its own thread
    // function.
    CCnvTask* task = m_list.AddTask(&m_profile, WriteAvi("clip.avi", 160, true).c_str(), "");
    ASSERT_NE(nullptr, task);
    // Set before the state, so that the parsing message reaches the window as the first of the two
    // expected notes.
    task->SetNotifyWindow(m_window.Handle());
    task->SetState(TaskParsing);
    EXPECT_FALSE(task->StartParseThread(RefuseThread));
    EXPECT_EQ(TaskParseFailed, task->GetState());
    // The last error becomes the task's code: error 8 turns into 0x80070008.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), task->GetError());
    // A task left marked as running could not be removed at the end of this test.
    EXPECT_FALSE(task->IsParseRunning());
    EXPECT_EQ(runningBefore, GetRunningParseThreads());
    kvtest::PumpUntil([&] { return m_window.NotesFor(task->GetId()).size() >= 2; }, 2000);
    const std::vector<kvtest::TaskStateNote> notes = m_window.NotesFor(task->GetId());
    ASSERT_EQ(2u, notes.size());
    EXPECT_EQ(TaskParseFailed, notes[1].state);
    EXPECT_NE(std::string::npos, kvtest::ReadLogText().find("CCnvTask::StartParseThread [ CreateThread("));
    EXPECT_TRUE(m_list.RemoveAt(0));
}

TEST_F(TaskLifecycleTest, CaptureTaskBecomesReadyWithoutAnalysis)
{
    // Started the same way as a file task, and it ends up ready all the same.
    CCnvTask* task = kvtest::AddAndStartTask(m_list, m_profile, "Capture Source", m_scratch.Path(), m_window.Handle());
    ASSERT_NE(nullptr, task);
    ASSERT_TRUE(WaitUntilSettled({task}));
    EXPECT_EQ(TaskReady, task->GetState());
    const CnvMediaInfo info = task->GetMediaInfo();
    const CnvMediaInfo zero = {};
    // The media info stays all zero, since no source was analysed to fill it.
    EXPECT_EQ(0, memcmp(&zero, &info, sizeof info));
    EXPECT_EQ(0, kvtest::CountOf(kvtest::ReadLogText(), "ParseVideoFile - Parsing"));
}

TEST_F(TaskLifecycleTest, MessagesAboutTasksThatLeftTheListFindNothing)
{
    // No analysis is started here, so neither file has to exist.
    CCnvTask* task = m_list.AddTask(&m_profile, m_scratch.File("a.avi").c_str(), "");
    CCnvTask* other = m_list.AddTask(&m_profile, m_scratch.File("b.avi").c_str(), "");
    ASSERT_TRUE(task && other);
    EXPECT_NE(task->GetId(), other->GetId());
    const WPARAM address = reinterpret_cast<WPARAM>(task);
    const LPARAM id = static_cast<LPARAM>(task->GetId());
    task->SetNotifyWindow(m_window.Handle());
    // Posts a message that waits in the queue. Nothing pumps until the task has been removed, so
    // it arrives too late on purpose.
    task->SetState(TaskReady);
    // Address and id must both match for the task to be found.
    EXPECT_EQ(task, m_list.FindNotifiedTask(address, id));
    // The address with another task's id, as after the address was reused.
    EXPECT_EQ(nullptr, m_list.FindNotifiedTask(address, static_cast<LPARAM>(other->GetId())));
    ASSERT_TRUE(m_list.RemoveAt(0));
    EXPECT_EQ(nullptr, m_list.FindNotifiedTask(address, id));
    kvtest::PumpUntil([&] { return !m_window.Notes().empty(); }, 2000);
    // Just one note: only this task was given the window, and its state was set once.
    ASSERT_EQ(1u, m_window.Notes().size());
    EXPECT_FALSE(m_window.Notes()[0].found);
}

TEST_F(TaskLifecycleTest, DvdKindGetsItsManager)
{
    // AddTask leaves the task ready without an analysis, so the converter can be asked for at
    // once.
    CCnvTask* dvd = m_list.AddTask(&m_profile, "E:\\VIDEO_TS", "");
    ASSERT_TRUE(dvd);
    EXPECT_EQ(S_OK, m_list.Driver().CreateConverter(dvd));
    // The cast gives null for a manager of another class as well as for none, so this checks the
    // exact choice made from the task's kind.
    EXPECT_NE(nullptr, dynamic_cast<CDvdCnvManager*>(m_list.Driver().GetManagerForTest()));
    EXPECT_EQ(dvd, m_list.Driver().GetCurrentTask());
    // Gives up the manager and the current task before the fixture destroys the list.
    m_list.Driver().ReleaseCurrent();
}

TEST_F(TaskLifecycleTest, CaptureKindGetsTheCaptureManager)
{
    CCnvTask* capture = m_list.AddTask(&m_profile, "Capture Source", "");
    ASSERT_TRUE(capture);
    EXPECT_EQ(S_OK, m_list.Driver().CreateConverter(capture));
    // The source text alone led here: it made the task a capture task, and the driver chose the
    // manager by that kind.
    EXPECT_NE(nullptr, dynamic_cast<CDevCnvManager*>(m_list.Driver().GetManagerForTest()));
    EXPECT_EQ(capture, m_list.Driver().GetCurrentTask());
    m_list.Driver().ReleaseCurrent();
}

}  // namespace

// A task list destroyed while analyses run: waiting analyses give up, the list waits for its
// threads (bounded), and a task whose thread outlives the wait is left alive, not freed under
// the thread.
#include <gtest/gtest.h>

#include <thread>

#include "app/engine/tasks/ParseThread.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TestScratch.h"

namespace {

// Holds the parse lock on a thread of its own until told to let go.
class CParseLockHolder {
public:
    CParseLockHolder()
    {
        m_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this, held] {
            g_ParseLock.Lock();
            SetEvent(held);
            WaitForSingleObject(m_release, INFINITE);
            g_ParseLock.Unlock();
        });
        WaitForSingleObject(held, INFINITE);
        CloseHandle(held);
    }
    ~CParseLockHolder()
    {
        Release();
        m_thread.join();
        CloseHandle(m_release);
    }
    void Release() { SetEvent(m_release); }
    void ReleaseAfter(DWORD ms)
    {
        m_timer = std::thread([this, ms] {
            Sleep(ms);
            Release();
        });
        m_timer.detach();
    }

private:
    HANDLE m_release = nullptr;
    std::thread m_thread;
    std::thread m_timer;
};

class TaskExitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        m_profile.SetDefaults(CNV_FILE_AVI);
        m_path = m_scratch.File("clip.avi");
        ASSERT_TRUE(kvtest::WriteAvi(m_path, kvtest::AviParams()));
        kvtest::RestartLog();
    }

    static bool WaitForNoParseThreads()
    {
        return kvtest::PumpUntil([] { return GetRunningParseThreads() == 0; }, 30000);
    }

    kvtest::CComApartment m_com;
    kvtest::CScratchDir m_scratch = kvtest::ScratchForCurrentTest();
    CCnvProfile m_profile;
    std::string m_path;
};

TEST_F(TaskExitTest, WaitingAnalysesGiveUpAndTheListWaitsForThem)
{
    kvtest::CTaskStateWindow window(nullptr);
    std::vector<uint32_t> ids;
    {
        CParseLockHolder holder;
        CCnvTaskList* list = new CCnvTaskList();
        for (int i = 0; i < 3; ++i) {
            CCnvTask* task = kvtest::AddAndStartTask(*list, m_profile, m_path, "", window.Handle());
            ASSERT_NE(nullptr, task);
            ids.push_back(task->GetId());
        }
        EXPECT_EQ(3, GetRunningParseThreads());
        // Let go 200 ms into the list's delete: nothing marks the moment its wait begins.
        holder.ReleaseAfter(200);
        delete list;  // returns only when no thread writes a task any more
    }
    EXPECT_TRUE(WaitForNoParseThreads());
    // None of them analysed anything, and each said so (to a list that no longer knows it).
    EXPECT_EQ(0, kvtest::CountOf(kvtest::ReadLogText(), "ParseVideoFile - Parsing"));
    kvtest::PumpUntil([&] { return window.Notes().size() >= 6; }, 2000);
    for (uint32_t id : ids)
        EXPECT_EQ(2u, window.NotesFor(id).size());
}

TEST_F(TaskExitTest, TaskWhoseThreadOutlivesTheWaitIsLeftAlive)
{
    CCnvTask* task = nullptr;
    {
        CParseLockHolder holder;
        CCnvTaskList* list = new CCnvTaskList();
        list->SetExitWaitLimit(100);
        task = kvtest::AddAndStartTask(*list, m_profile, m_path, "", nullptr);
        ASSERT_NE(nullptr, task);
        delete list;
        // The thread still waits for the lock, and its task is still there for it.
        EXPECT_EQ(1, GetRunningParseThreads());
        EXPECT_TRUE(task->IsParseRunning());
    }
    ASSERT_TRUE(WaitForNoParseThreads());
    EXPECT_FALSE(task->IsParseRunning());
    EXPECT_EQ(TaskParseFailed, task->GetState());
    EXPECT_EQ(E_ABORT, task->GetError());
    EXPECT_NE(std::string::npos, kvtest::ReadLogText().find("parse threads still running"));
    delete task;  // the list gave it up
}

TEST_F(TaskExitTest, RunningAnalysisIsWaitedForToItsEnd)
{
    CCnvTaskList* list = new CCnvTaskList();
    // What is shown is that the list waits for the analysis, not how fast this machine
    // analyses: a loaded machine may take longer than the program's own exit wait.
    list->SetExitWaitLimit(120000);
    CCnvTask* task = kvtest::AddAndStartTask(*list, m_profile, m_path, "", nullptr);
    ASSERT_NE(nullptr, task);
    // Let it get under way, then end the list at once.
    ASSERT_TRUE(kvtest::PumpUntil([] { return kvtest::CountOf(kvtest::ReadLogText(), "ParseVideoFile - Parsing") > 0; }, 60000));
    delete list;
    EXPECT_EQ(1, kvtest::CountOf(kvtest::ReadLogText(), "Parse done!"));
    EXPECT_TRUE(WaitForNoParseThreads());
}

}  // namespace

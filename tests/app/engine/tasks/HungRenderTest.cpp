// A render that never returns, put in through the render seam: the analysis and the
// conversion's preparation fail with the logged time-out, the task list goes on, and the
// list's end (the program's exit) is not held by the render.
#include <gtest/gtest.h>

#include <memory>

#include "app/engine/graph/BoundedRender.h"
#include "app/engine/conversion/CnvManager.h"
#include "app/engine/tasks/ParseThread.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TestScratch.h"

namespace {

HANDLE g_renderEntered = nullptr;
HANDLE g_renderRelease = nullptr;

// Stands in for Wine's graph stuck on a damaged header: returns only when the test lets it.
HRESULT HangingRender(IGraphBuilder*, LPCWSTR)
{
    SetEvent(g_renderEntered);
    WaitForSingleObject(g_renderRelease, INFINITE);
    return VFW_E_CANNOT_RENDER;
}

class HungRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        g_renderEntered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_renderRelease = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_profile.SetDefaults(CNV_FILE_AVI);
        m_path = m_scratch.File("clip.avi");
        ASSERT_TRUE(kvtest::WriteAvi(m_path, kvtest::AviParams()));
        kvtest::RestartLog();
        m_deadline = GetRenderDeadline();
        SetRenderFileCall(HangingRender);
    }

    void TearDown() override
    {
        SetRenderFileCall(nullptr);
        SetRenderDeadline(m_deadline);
        // The abandoned graphs go once their renders return.
        SetEvent(g_renderRelease);
        EXPECT_TRUE(kvtest::PumpUntil([] { return GetAbandonedRenders() == 0; }, 30000));
        CloseHandle(g_renderEntered);
        CloseHandle(g_renderRelease);
    }

    kvtest::CComApartment m_com;
    kvtest::CScratchDir m_scratch = kvtest::ScratchForCurrentTest();
    CCnvProfile m_profile;
    std::string m_path;
    DWORD m_deadline = 0;
};

TEST_F(HungRenderTest, AnalysisFailsWithTheTimeOutAndTheNextTaskIsAnalysed)
{
    // Only the render that never returns can end this way, however slow the machine.
    SetRenderDeadline(200);
    CCnvTaskList list;
    kvtest::CTaskStateWindow window(&list);
    CCnvTask* hung = kvtest::AddAndStartTask(list, m_profile, m_path, m_scratch.Path(), window.Handle());
    ASSERT_NE(nullptr, hung);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !hung->IsParseRunning(); }, 60000));
    EXPECT_EQ(TaskParseFailed, hung->GetState());
    EXPECT_EQ(kRenderTimedOut, hung->GetError());
    EXPECT_EQ(1, GetAbandonedRenders());
    const std::string log = kvtest::ReadLogText();
    EXPECT_EQ(1, kvtest::CountOf(log, "\nCVideoParser::ParseVideoFile [ m_pGraph->RenderFile(CT2W(szFileName), NULL) ] - Failed: 0x" +
                                          kvtest::HexCode(kRenderTimedOut)))
        << log;

    // The parse lock is free again: the next source is analysed while the first render hangs.
    SetRenderFileCall(nullptr);
    SetRenderDeadline(m_deadline);
    CCnvTask* next = kvtest::AddAndStartTask(list, m_profile, m_path, m_scratch.Path(), window.Handle());
    ASSERT_NE(nullptr, next);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !next->IsParseRunning(); }, 60000));
    EXPECT_EQ(TaskReady, next->GetState());
    EXPECT_EQ(1, GetAbandonedRenders());
    EXPECT_TRUE(list.RemoveAt(0));
}

TEST_F(HungRenderTest, TheListsEndIsNotHeldByAHungRender)
{
    SetRenderDeadline(200);
    {
        auto list = std::make_unique<CCnvTaskList>();
        // Without the deadline this list would wait for the analysis for ever.
        list->SetExitWaitLimit(INFINITE - 1);
        CCnvTask* task = kvtest::AddAndStartTask(*list, m_profile, m_path, m_scratch.Path(), nullptr);
        ASSERT_NE(nullptr, task);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_renderEntered, 60000));
        list.reset();
    }
    EXPECT_EQ(0, GetRunningParseThreads());
    EXPECT_EQ(1, GetAbandonedRenders());
}

TEST_F(HungRenderTest, PreparationFailsWithTheTimeOutAndTheManagerClosesAtOnce)
{
    SetRenderDeadline(200);
    CCnvManager manager;
    manager.Params() = m_profile.Params();
    const std::string dst = m_scratch.File("out.AVI");
    EXPECT_EQ(kRenderTimedOut, manager.PrepareFileConvert(m_path.c_str(), dst.c_str()));
    EXPECT_FALSE(manager.m_pGraph);
    const std::string log = kvtest::ReadLogText();
    EXPECT_EQ(1, kvtest::CountOf(log, "\nCCnvManager::PrepareFileGraph [ m_pGraph->RenderFile(srcFile, NULL) ] - Failed: 0x" +
                                          kvtest::HexCode(kRenderTimedOut)))
        << log;
    // As the shell fails the task: cancel, close; neither calls the graph.
    manager.Cancel();
    manager.Close();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dst.c_str()));
    EXPECT_EQ(1, GetAbandonedRenders());

    // The manager prepares a new graph afterwards as if nothing had happened.
    SetRenderFileCall(nullptr);
    SetRenderDeadline(m_deadline);
    EXPECT_EQ(S_OK, manager.PrepareFileConvert(m_path.c_str(), dst.c_str()));
    manager.Close();
}

}  // namespace

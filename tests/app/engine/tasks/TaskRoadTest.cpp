// The whole road of a file task without the shell, driven through g_TaskList as the main
// window drives it: add, analyse, make current with its manager, prepare, run, pump the graph
// events until the end, finish; the output is read back by ffprobe.
#include <gtest/gtest.h>

#include "app/engine/CnvManager.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FfProbe.h"
#include "tests/support/TestScratch.h"

namespace {

TEST(TaskRoad, FileTaskFromAddingToAFileThatFfprobeReads)
{
    kvtest::CComApartment com;
    ASSERT_TRUE(com.Ok());
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    kvtest::RestartLog();
    GetOptionStore()->SetDWORD("Overwrite", 0);

    kvtest::AviParams params;
    params.width = 176;
    params.height = 144;
    params.durationMs = 2000;
    const std::string source = scratch.File("road.avi");
    ASSERT_TRUE(kvtest::WriteAvi(source, params));
    const std::string outFolder = scratch.File("out");
    ASSERT_TRUE(CreateDirectoryA(outFolder.c_str(), nullptr));

    CCnvProfile profile;
    profile.SetDefaults(CNV_FILE_AVI);
    kvtest::CTaskStateWindow window(&g_TaskList);
    g_TaskList.Cleanup();

    CCnvTask* task = kvtest::AddAndStartTask(g_TaskList, profile, source, outFolder, window.Handle());
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(outFolder + "\\road.AVI", task->m_dstFile);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !window.Notes().empty() && window.Notes().back().state != TaskParsing; },
                                  30000));
    const kvtest::TaskStateNote last = window.Notes().back();
    ASSERT_TRUE(last.found);
    ASSERT_EQ(TaskReady, last.state);

    // Convert: the next ready task becomes current with a manager of its kind.
    CCnvTask* next = g_TaskList.FindTaskByState(TaskReady);
    ASSERT_EQ(task, next);
    ASSERT_EQ(S_OK, g_TaskList.CreateConverter(next));
    ASSERT_EQ(task, g_TaskList.m_pCurrentTask);
    CCnvManager* manager = dynamic_cast<CCnvManager*>(g_TaskList.m_pConverter);
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(176, manager->m_mediaInfo.width);
    EXPECT_EQ(144, manager->m_mediaInfo.height);
    EXPECT_EQ(CNV_FILE_AVI, manager->m_cnvParams.fileType);

    kvtest::CEventRecorder handler;  // stands in for the main window's handler
    manager->SetEventHandler(&handler);
    ASSERT_EQ(S_OK, manager->PrepareFileConvert(task->m_srcFile.c_str(), task->m_dstFile.c_str()));
    manager->SeekToStart();
    manager->ApplyFilterSettings(true);
    ASSERT_TRUE(SUCCEEDED(manager->Run()));
    task->m_state = TaskConverting;
    EXPECT_FALSE(g_TaskList.RemoveAt(0));
    ASSERT_TRUE(kvtest::PumpUntil([&] { return handler.EndCode() != 0; }, 60000));

    // As the main window finishes a task.
    manager->Close();
    task->m_succeeded = handler.EndCode() == EC_COMPLETE ? 1 : 0;
    task->SetState(TaskDone);
    g_TaskList.m_pCurrentTask = nullptr;
    g_TaskList.DeleteConverter();
    EXPECT_EQ(nullptr, g_TaskList.m_pConverter);
    EXPECT_TRUE(handler.EndCode() == EC_COMPLETE || handler.EndCode() == EC_USERABORT) << handler.EndCode();

    const kvtest::ProbeResult probe = kvtest::ProbeFile(task->m_dstFile);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_EQ("avi", probe.formatName);
    ASSERT_NE(nullptr, probe.Video());
    EXPECT_EQ("mpeg4", probe.Video()->codecName);
    EXPECT_EQ(176, probe.Video()->width);
    EXPECT_EQ(144, probe.Video()->height);
    EXPECT_NEAR(50.0, static_cast<double>(probe.Video()->readFrames), 2.0);
    ASSERT_NE(nullptr, probe.Audio());
    EXPECT_EQ("mp3", probe.Audio()->codecName);
    EXPECT_EQ(44100, probe.Audio()->sampleRate);
    EXPECT_EQ(2, probe.Audio()->channels);

    ASSERT_TRUE(g_TaskList.RemoveAt(static_cast<size_t>(g_TaskList.IndexOf(task))));
}

}  // namespace

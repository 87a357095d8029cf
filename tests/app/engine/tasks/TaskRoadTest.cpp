// The whole road of a file task without the shell, driven through g_TaskList as the main
// window drives it: add, analyse, make current with its manager, prepare, run, pump the graph
// events until the end, finish; the output is read back by ffprobe.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/engine/CnvManager.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"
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

// Names the system code page cannot spell ("?????" in it) go whole from the task through the
// analysis, the graph and the File Writer to an output that keeps the letters on disk.
TEST(TaskRoad, NamesBeyondTheCodePageReachTheGraphAndTheOutputName)
{
    ASSERT_TRUE(kvtest::HostCommandAvailable());
    kvtest::CComApartment com;
    ASSERT_TRUE(com.Ok());
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    kvtest::RestartLog();
    GetOptionStore()->SetDWORD("Overwrite", 0);
    const std::string outFolder = scratch.File("out");
    ASSERT_TRUE(CreateDirectoryA(outFolder.c_str(), nullptr));
    const std::string hostFolder = kvtest::HostPathOf(scratch.Path());
    ASSERT_FALSE(hostFolder.empty());

    struct Case {
        const char* source;  // UTF-8
        const char* output;
        std::vector<std::string> codecArgs;
    } cases[] = {
        {"\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE.mp4", "\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE.AVI",
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
        {"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.avi", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.AVI",
         {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"}},
    };
    CCnvProfile profile;
    profile.SetDefaults(CNV_FILE_AVI);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error", "-y",
                                         "-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2",
                                         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                         "-ac", "2"};
        argv.insert(argv.end(), c.codecArgs.begin(), c.codecArgs.end());
        argv.push_back(hostFolder + "/" + c.source);
        const kvtest::HostCommandResult made = kvtest::RunHostCommand(argv);
        ASSERT_TRUE(made.started && made.exitCode == 0) << made.output << made.error;
        const std::string source = scratch.File(c.source);

        kvtest::CTaskStateWindow window(&g_TaskList);
        g_TaskList.Cleanup();
        CCnvTask* task = kvtest::AddAndStartTask(g_TaskList, profile, source, outFolder, window.Handle());
        ASSERT_NE(nullptr, task);
        EXPECT_EQ(source, task->m_srcFile);
        EXPECT_EQ(outFolder + "\\" + c.output, task->m_dstFile);
        ASSERT_TRUE(kvtest::PumpUntil(
            [&] { return !window.Notes().empty() && window.Notes().back().state != TaskParsing; }, 30000));
        ASSERT_EQ(TaskReady, window.Notes().back().state) << std::hex << window.Notes().back().error;
        EXPECT_EQ(176, task->GetMediaInfo().width);

        ASSERT_EQ(S_OK, g_TaskList.CreateConverter(task));
        CCnvManager* manager = dynamic_cast<CCnvManager*>(g_TaskList.m_pConverter);
        ASSERT_NE(nullptr, manager);
        kvtest::CEventRecorder handler;
        manager->SetEventHandler(&handler);
        ASSERT_EQ(S_OK, manager->PrepareFileConvert(task->m_srcFile.c_str(), task->m_dstFile.c_str()));
        manager->SeekToStart();
        manager->ApplyFilterSettings(true);
        ASSERT_TRUE(SUCCEEDED(manager->Run()));
        task->m_state = TaskConverting;
        ASSERT_TRUE(kvtest::PumpUntil([&] { return handler.EndCode() != 0; }, 60000));
        manager->Close();
        task->SetState(TaskDone);
        g_TaskList.m_pCurrentTask = nullptr;
        g_TaskList.DeleteConverter();
        EXPECT_EQ(EC_COMPLETE, handler.EndCode());

        // The output under its own name on the host, read there by ffprobe.
        const kvtest::HostCommandResult probe = kvtest::RunHostCommand(
            {"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
             "stream=codec_type,codec_name,width,nb_read_frames", "-of", "csv=p=0",
             hostFolder + "/out/" + c.output});
        ASSERT_TRUE(probe.started && probe.exitCode == 0) << probe.output << probe.error;
        EXPECT_NE(std::string::npos, probe.output.find("mpeg4,video,176,50")) << probe.output;
        EXPECT_NE(std::string::npos, probe.output.find("mp3,audio")) << probe.output;

        ASSERT_TRUE(g_TaskList.RemoveAt(static_cast<size_t>(g_TaskList.IndexOf(task))));
    }
}

}  // namespace

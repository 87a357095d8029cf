// The whole road of a file task without the shell, driven through g_TaskList and its driver
// as the main window drives them: add, analyse, start (manager, preparation, run), pump the
// graph events until the end, close, finish, and what follows; the output is read back by
// ffprobe.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/engine/conversion/CnvManager.h"
#include "app/engine/tasks/CnvPrepareHost.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"

namespace {

// A file task asks the user nothing while it is prepared.
class CNoChoices : public ICnvPrepareHost {
public:
    bool ChooseDvdTitle(CCnvTask&) override
    {
        ++asked;
        return false;
    }
    bool ChooseCaptureDevices(CDevCnvManager&) override
    {
        ++asked;
        return false;
    }
    int asked = 0;
};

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
    EXPECT_EQ(outFolder + "\\road.AVI", task->GetOutputFile());
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !window.Notes().empty() && window.Notes().back().state != TaskParsing; },
                                  30000));
    const kvtest::TaskStateNote last = window.Notes().back();
    ASSERT_TRUE(last.found);
    ASSERT_EQ(TaskReady, last.state);

    // A second task waits behind the first.
    CCnvTask* second = kvtest::AddAndStartTask(g_TaskList, profile, source, outFolder, window.Handle());
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return second->GetState() != TaskParsing; }, 30000));
    ASSERT_EQ(TaskReady, second->GetState());

    // Convert: the first ready task becomes current with a manager of its kind, and runs.
    CCnvDriver& driver = g_TaskList.Driver();
    ASSERT_EQ(task, driver.PickTask(nullptr));
    kvtest::CEventRecorder handler;  // stands in for the main window's handler
    CNoChoices choices;
    ASSERT_EQ(S_OK, driver.Start(task, &handler, nullptr, choices));
    EXPECT_EQ(0, choices.asked);
    ASSERT_EQ(task, driver.GetCurrentTask());
    EXPECT_EQ(TaskConverting, task->GetState());
    const CCnvManager* manager = dynamic_cast<const CCnvManager*>(driver.GetManagerForTest());
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(176, manager->m_mediaInfo.width);
    EXPECT_EQ(144, manager->m_mediaInfo.height);
    EXPECT_EQ(CNV_FILE_AVI, manager->Params().fileType);
    // A running task stays in the list and keeps the driver busy.
    EXPECT_FALSE(g_TaskList.RemoveAt(0));
    EXPECT_TRUE(driver.IsBusy());
    ASSERT_TRUE(kvtest::PumpUntil([&] { return handler.EndCode() != 0; }, 60000));

    // As the main window finishes a task: the second one follows on its own.
    GetOptionStore()->SetDWORD("AutoCnv", 1);
    driver.CloseGraph();
    driver.FinishTask(task, S_OK, handler.EndCode() == EC_COMPLETE, 1234);
    EXPECT_EQ(nullptr, driver.GetCurrentTask());
    EXPECT_EQ(TaskDone, task->GetState());
    EXPECT_EQ(1234u, task->GetElapsedMs());
    EXPECT_EQ(CnvNextStep::StartNext, driver.NextStep(false));
    EXPECT_EQ(CnvNextStep::Wait, driver.NextStep(true));
    EXPECT_EQ(second, driver.PickTask(task));
    // A task that failed to be prepared ends failed with its code, without becoming current.
    driver.FinishTask(second, E_ABORT, false, 0);
    EXPECT_EQ(TaskFailed, second->GetState());
    EXPECT_EQ(E_ABORT, second->GetError());
    EXPECT_EQ(CnvNextStep::AllDone, driver.NextStep(false));
    driver.ReleaseCurrent();
    EXPECT_EQ(nullptr, driver.GetManagerForTest());
    EXPECT_TRUE(handler.EndCode() == EC_COMPLETE || handler.EndCode() == EC_USERABORT) << handler.EndCode();

    const kvtest::ProbeResult probe = kvtest::ProbeFile(task->GetOutputFile());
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

    ASSERT_TRUE(g_TaskList.RemoveAt(static_cast<size_t>(g_TaskList.IndexOf(second))));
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
        EXPECT_EQ(source, task->GetSourceFile());
        EXPECT_EQ(outFolder + "\\" + c.output, task->GetOutputFile());
        ASSERT_TRUE(kvtest::PumpUntil(
            [&] { return !window.Notes().empty() && window.Notes().back().state != TaskParsing; }, 30000));
        ASSERT_EQ(TaskReady, window.Notes().back().state) << std::hex << window.Notes().back().error;
        EXPECT_EQ(176, task->GetMediaInfo().width);

        kvtest::CEventRecorder handler;
        CNoChoices choices;
        ASSERT_EQ(S_OK, g_TaskList.Driver().Start(task, &handler, nullptr, choices));
        ASSERT_TRUE(kvtest::PumpUntil([&] { return handler.EndCode() != 0; }, 60000));
        g_TaskList.Driver().CloseGraph();
        g_TaskList.Driver().FinishTask(task, S_OK, true, 0);
        g_TaskList.Driver().ReleaseCurrent();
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

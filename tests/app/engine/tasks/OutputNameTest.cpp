// Output names of tasks: numbering unless Overwrite, the folder fallbacks, the base name by
// kind, and what applying a profile keeps.
#include <gtest/gtest.h>

#include <fstream>

#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/RegistryStore.h"
#include "tests/app/services/ScratchRegistry.h"
#include "tests/support/TestScratch.h"
#include "tests/support/TaskTestAccess.h"

namespace {

// Writes one byte so that the name exists on disk; the stream is a temporary, so the file is
// closed again by the end of the statement.
void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

class OutputNameTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp at that line, so Overwrite is only written once the scratch
    // registry is known to be in place.
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.Ok());
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        GetOptionStore()->SetDWORD("Overwrite", 0);
        m_avi.SetDefaults(CNV_FILE_AVI);
        m_mp4.SetDefaults(CNV_FILE_MP4);
        // A task reports its profile's name as its own; the append test reads this one back from
        // its second task.
        m_mp4.SetName("General MP4");
    }
    // Runs after a test that stopped at an ASSERT as well, so an Overwrite of 1 does not reach the
    // next test.
    void TearDown() override { GetOptionStore()->SetDWORD("Overwrite", 0); }

    CScratchHklm m_registry{"tasks_output_names"};
    kvtest::CScratchDir m_scratch = kvtest::ScratchForCurrentTest();
    CCnvProfile m_avi;
    CCnvProfile m_mp4;
    CCnvTaskList m_list;
};

TEST_F(OutputNameTest, TakenNamesAreNumberedUnlessOverwrite)
{
    const std::string folder = m_scratch.Path();
    Touch(m_scratch.File("clip.AVI"));
    Touch(m_scratch.File("clip(1).AVI"));
    // The lowest free number is taken: clip.AVI and clip(1).AVI exist, so 2 is the first that
    // fits. With overwriting on, the plain name comes back although its file exists.
    EXPECT_EQ(m_scratch.File("clip(2).AVI"), MakeOutputFileName(CNV_FILE_AVI, folder.c_str(), "clip", false));
    EXPECT_EQ(m_scratch.File("clip.AVI"), MakeOutputFileName(CNV_FILE_AVI, folder.c_str(), "clip", true));
    // Another type's extension is free.
    EXPECT_EQ(m_scratch.File("clip.MP4"), MakeOutputFileName(CNV_FILE_MP4, folder.c_str(), "clip", false));
    // A folder written with its closing backslash gets no second one.
    EXPECT_EQ(m_scratch.File("clip(2).AVI"), MakeOutputFileName(CNV_FILE_AVI, (folder + "\\").c_str(), "clip", false));

    CCnvTask* task = m_list.AddTask(&m_avi, m_scratch.File("clip.avi").c_str(), folder.c_str());
    ASSERT_NE(nullptr, task);
    // The task takes its folder from the third argument and its base name from the source, then
    // passes through the same numbering as the direct calls above.
    EXPECT_EQ(m_scratch.File("clip(2).AVI"), task->GetOutputFile());
    // The option is read anew when a profile is applied: the same task, with the same profile,
    // moves from clip(2).AVI to clip.AVI.
    GetOptionStore()->SetDWORD("Overwrite", 1);
    task->ApplyProfile(m_avi);
    EXPECT_EQ(m_scratch.File("clip.AVI"), task->GetOutputFile());
}

TEST_F(OutputNameTest, FolderFallsBackToTheSourcesAndThenToTheRootOfC)
{
    const std::string sourceFolder = m_scratch.Path();
    const std::string source = m_scratch.File("holiday.mpg");
    struct Case {
        std::string outFolder;
        std::string source;
        std::string expectedFolder;
        std::string expectedFile;
    };
    // An output folder that cannot be used gives way to the source's folder. In the last two rows
    // the task keeps an empty folder, and only the finished file name shows the root of C:.
    const Case cases[] = {
        {"", source, sourceFolder, m_scratch.File("holiday.MP4")},
        {m_scratch.File("missing"), source, sourceFolder, m_scratch.File("holiday.MP4")},
        {source, source, sourceFolder, m_scratch.File("holiday.MP4")},  // a file, no folder
        // Neither the output nor the source names a folder: the root of drive C:.
        {"", "Capture Source", "", "C:\\Recorded.MP4"},
        {"", "holiday.mpg", "", "C:\\holiday.MP4"},
    };
    GetOptionStore()->SetDWORD("Overwrite", 1);  // the root of C: may hold anything
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outFolder + " | " + c.source);
        CCnvTask* task = m_list.AddTask(&m_mp4, c.source.c_str(), c.outFolder.c_str());
        ASSERT_NE(nullptr, task);
        EXPECT_EQ(c.expectedFolder, task->GetOutputFolder());
        EXPECT_EQ(c.expectedFile, task->GetOutputFile());
    }
}

TEST_F(OutputNameTest, BaseNameByKindAndTheDvdTitleNames)
{
    GetOptionStore()->SetDWORD("Overwrite", 1);
    const std::string folder = m_scratch.Path();
    // A disc or capture source has no file name worth keeping, so fixed base names stand in: DVD
    // and Recorded. The third source merely contains the capture text within a path, so it stays a
    // file and keeps its own name.
    CCnvTask* dvd = m_list.AddTask(&m_avi, "D:\\VIDEO_TS", folder.c_str());
    CCnvTask* capture = m_list.AddTask(&m_avi, "capture source", folder.c_str());
    CCnvTask* file = m_list.AddTask(&m_avi, "C:\\clips\\Capture Source.avi", folder.c_str());
    ASSERT_TRUE(dvd && capture && file);
    EXPECT_EQ(TaskKindDvd, dvd->GetKind());
    EXPECT_EQ(TaskKindCapture, capture->GetKind());
    EXPECT_EQ(TaskKindFile, file->GetKind());
    EXPECT_EQ(m_scratch.File("DVD.AVI"), dvd->GetOutputFile());
    EXPECT_EQ(m_scratch.File("Recorded.AVI"), capture->GetOutputFile());
    EXPECT_EQ(m_scratch.File("Capture Source.AVI"), file->GetOutputFile());
    // Replaces the base name only; the folder and the extension of the task's type stay.
    dvd->BuildOutputPath("DVD_Title3_Chapter2");
    EXPECT_EQ(m_scratch.File("DVD_Title3_Chapter2.AVI"), dvd->GetOutputFile());
}

TEST_F(OutputNameTest, AddTaskRefusesNullArgumentsAndAppendsReadyTasks)
{
    // Each argument is null in turn. An empty output folder is accepted, as the calls below show;
    // a null one is not.
    EXPECT_EQ(nullptr, m_list.AddTask(nullptr, "a.avi", ""));
    EXPECT_EQ(nullptr, m_list.AddTask(&m_avi, nullptr, ""));
    EXPECT_EQ(nullptr, m_list.AddTask(&m_avi, "a.avi", nullptr));
    EXPECT_EQ(0u, m_list.GetCount());

    CCnvTask* first = m_list.AddTask(&m_avi, m_scratch.File("a.avi").c_str(), "");
    CCnvTask* second = m_list.AddTask(&m_mp4, m_scratch.File("b.avi").c_str(), "");
    ASSERT_EQ(2u, m_list.GetCount());
    EXPECT_EQ(first, m_list.GetAt(0));
    EXPECT_EQ(second, m_list.GetAt(1));
    EXPECT_EQ(nullptr, m_list.GetAt(2));
    EXPECT_EQ(TaskReady, first->GetState());
    EXPECT_EQ("General MP4", second->GetName());
    EXPECT_EQ(2, m_list.CountTasksByState(TaskReady));
    EXPECT_EQ(first, m_list.FindTaskByState(TaskReady));
    EXPECT_EQ(nullptr, m_list.FindTaskByState(TaskDone));
    // The order is now second, first, which is why index 1 below removes the first task. With two
    // tasks, index 2 is out of range and the swap is refused.
    EXPECT_TRUE(m_list.Swap(0, 1));
    EXPECT_EQ(second, m_list.GetAt(0));
    EXPECT_FALSE(m_list.Swap(0, 2));
    EXPECT_EQ(1, m_list.IndexOf(first));
    EXPECT_TRUE(m_list.RemoveAt(1));
    // After the removal the pointer is only compared as an address, never read through.
    EXPECT_EQ(-1, m_list.IndexOf(first));
    EXPECT_EQ(1u, m_list.GetCount());
}

TEST_F(OutputNameTest, ApplyingAProfileToADoneTaskKeepsItsRangeAndClearsItsResult)
{
    CCnvTask* task = m_list.AddTask(&m_avi, m_scratch.File("clip.avi").c_str(), "");
    ASSERT_NE(nullptr, task);
    // The range belongs to the task and not to the profile, so it has to survive the new
    // parameters.
    task->Params().startTime = 30;
    task->Params().duration = 45;
    CCnvTaskTestAccess::SetState(*task, TaskDone);
    task->SetSucceeded(1);
    task->SetElapsedMs(5000);
    // Besides resetting the task to ready, this changes the type from AVI to MP4, so the output
    // name is built again with the new extension.
    task->ApplyProfile(m_mp4);
    EXPECT_EQ(TaskReady, task->GetState());
    EXPECT_EQ(0, task->GetSucceeded());
    EXPECT_EQ(0u, task->GetElapsedMs());
    EXPECT_EQ(30u, task->Params().startTime);
    EXPECT_EQ(45u, task->Params().duration);
    EXPECT_EQ(CNV_FILE_MP4, task->Params().fileType);
    EXPECT_EQ(m_scratch.File("clip.MP4"), task->GetOutputFile());
}

}  // namespace

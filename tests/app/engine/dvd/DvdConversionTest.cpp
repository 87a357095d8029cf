// A DVD task from end to end with the prefix's DVD navigator (kvdvdnav.ax) and the decoder
// stand-ins, on the disc authored with ffmpeg and dvdauthor and mapped to drive K: of the
// prefix, so its path is "K:\VIDEO_TS" as a disc's is: the task's parse thread learns the
// authored titles, chapters, languages and lengths; title 1 chapter 2 converts with the
// "General AVI" profile into an AVI that ffprobe reads with the chapter's length; damaged and
// partly copied copies of the disc fail their analysis, and the program reads the intact
// disc after them.
#include <gtest/gtest.h>

#include <dvdevcod.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "KvDvdRead.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "app/engine/dvd/DvdCnvManager.h"
#include "app/engine/graph/GraphEventHandler.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/dvd/AuthoredDisc.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/DvdDamage.h"
#include "tests/support/DvdNavigatorServer.h"
#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"

namespace {

// Lower case because this is the name of the link in the prefix's dosdevices folder, where Wine
// keeps drive letters in lower case. Paths may still write the drive as K:.
const char kDrive[] = "k:";
const char kDiscPath[] = "K:\\VIDEO_TS";

// Drive letters of the prefix pointed at host folders, removed again at the end.
class CDriveLinks {
public:
    // Runs as well when a fatal assertion leaves the test early, so no drive letter stays behind
    // in the prefix.
    ~CDriveLinks()
    {
        for (const std::string& link : m_links)
            kvtest::RunHostCommand({"/bin/rm", "-f", link});
    }
    // Returns false when the prefix isn't known or the link can't be made. A letter that is
    // already mapped is pointed at the new folder.
    bool Map(char letter, const std::string& hostFolder)
    {
        char prefix[1024] = {};
        const DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
        // GetEnvironmentVariableA returns 0 for a missing variable and the needed size when the
        // buffer is too small; in both cases the buffer holds no usable path.
        if (length == 0 || length >= sizeof(prefix))
            return false;
        const std::string link = std::string(prefix) + "/dosdevices/" + char(tolower(letter)) + ":";
        // Noted before the link is made, so the destructor also clears up after an attempt that
        // failed; `rm -f` accepts a link that isn't there.
        m_links.push_back(link);
        // The `n` keeps `ln` from following an existing link to a folder and placing the new link
        // inside that folder.
        const kvtest::HostCommandResult mapped = kvtest::RunHostCommand({"/bin/ln", "-sfn", hostFolder, link});
        return mapped.started && mapped.exitCode == 0;
    }

private:
    std::vector<std::string> m_links;
};

// The shell's part: every event is noted; all but the three ends go to the manager's hook.
class CShellHandler : public CDSGraphEventHandler {
public:
    // The handler only borrows the manager, which has to outlive it; the test therefore declares
    // the manager first.
    explicit CShellHandler(CDvdCnvManager* manager) : m_pManager(manager) {}
    void OnGraphEvent(long code, LONG_PTR param1, LONG_PTR param2) override
    {
        if (code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT) {
            // The first end is kept, so a later one can't hide how the conversion really ended. 0
            // means that none has come yet.
            if (!m_endCode)
                m_endCode = code;
            return;
        }
        m_pManager->OnDvdEvent(code, param1, param2);
    }
    long EndCode() const { return m_endCode; }

private:
    CDvdCnvManager* m_pManager;
    long m_endCode = 0;
};

// Authoring a disc is slow, so the suite does it once and all tests read the same one. A test that
// needs a changed disc works on a copy. COM and the navigator's registration are set up anew for
// each test.
class DvdEndToEnd : public ::testing::Test {
protected:
    // Authors the disc once and maps it to K: in the prefix's dosdevices.
    static void SetUpTestSuite()
    {
        s_scratch = new kvtest::CScratchDir("DvdEndToEnd", "disc");
        const std::string hostDisc = kvtest::HostPathOf(s_scratch->Path());
        const kvtest::HostCommandResult authored =
            kvtest::RunHostCommand({"/bin/bash", KV_DVD_FIXTURE_SCRIPT, hostDisc});
        char prefix[1024] = {};
        const DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
        // Leaves `s_ready` false, and SetUp then fails each test with a message instead of letting
        // it run without a disc.
        if (!authored.started || authored.exitCode != 0 || length == 0 || length >= sizeof(prefix))
            return;
        // Set before the link is made, so TearDownTestSuite removes it even if mapping fails
        // halfway.
        s_driveLink = std::string(prefix) + "/dosdevices/" + kDrive;
        const kvtest::HostCommandResult mapped = kvtest::RunHostCommand({"/bin/ln", "-sfn", hostDisc, s_driveLink});
        s_ready = mapped.started && mapped.exitCode == 0;
    }
    static void TearDownTestSuite()
    {
        // Empty when the setup gave up before naming the link. The link goes before the scratch
        // folder object it depends on.
        if (!s_driveLink.empty())
            kvtest::RunHostCommand({"/bin/rm", "-f", s_driveLink});
        delete s_scratch;
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(s_ready) << "the disc is not authored or not mapped to " << kDrive;
        ASSERT_TRUE(m_server.Ok());
        kvtest::RestartLog();
    }

    static kvtest::CScratchDir* s_scratch;
    static std::string s_driveLink;
    static bool s_ready;
    kvtest::CComApartment m_com;
    // Declared after the apartment, so the navigator's registration is undone while COM is still
    // initialised.
    kvtest::CDvdNavigatorServer m_server{kvtest::CDvdNavigatorServer::StandIn};
};

kvtest::CScratchDir* DvdEndToEnd::s_scratch = nullptr;
std::string DvdEndToEnd::s_driveLink;
bool DvdEndToEnd::s_ready = false;

TEST_F(DvdEndToEnd, TheParseThreadLearnsTheAuthoredDisc)
{
    CCnvTaskList list;
    kvtest::CTaskStateWindow window(&list);
    CCnvProfile profile;
    CCnvTask* task = kvtest::AddAndStartTask(list, profile, kDiscPath, "", window.Handle());
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(TaskKindDvd, task->GetKind());
    // Fatal, because the task's state and DVD data may only be read once its parse thread has
    // finished with them.
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !task->IsParseRunning(); }, 60000));
    EXPECT_TRUE(list.WaitForParseThreads(10000));
    ASSERT_EQ(TaskReady, task->GetState()) << std::hex << task->GetError() << "\n" << kvtest::ReadLogText();

    // The same expectations as in the scripted navigator's test of the authored disc, so both
    // navigators have to report it alike.
    kvtest::ExpectAuthoredDisc(task->GetDvdInfo());
    EXPECT_STREQ(L"K:\\VIDEO_TS", task->GetDvdInfo().dvdDirectory);
    const std::string log = kvtest::ReadLogText();
    EXPECT_NE(std::string::npos, log.find("CDVDParser::ParseDVD - Has video"));
    EXPECT_NE(std::string::npos, log.find("CDVDParser::ParseDVD - Parse done!"));
}

// Each damaged copy on a drive of its own (a disc's "X:\VIDEO_TS" path): the task's analysis
// fails with ERROR_FILE_CORRUPT from the navigator, where libdvdread used to take this process
// down or ask for gigabytes; then the intact disc is learned by the same process.
TEST_F(DvdEndToEnd, DamagedCopiesFailTheirAnalysisAndTheProgramGoesOn)
{
    const std::string intact = s_scratch->Path() + "\\VIDEO_TS";
    const std::vector<kvtest::DvdDamageCase>& cases = kvtest::DvdDamageCases();
    const char letters[] = "QRSTUVW";
    // One letter for each case; `sizeof letters - 1` leaves out the terminator, so seven cases
    // fit. An eighth needs another letter here.
    ASSERT_LE(cases.size(), sizeof letters - 1);
    // Lives outside the loop, so the links stay until the test ends, and no case reuses the letter
    // of an earlier one.
    CDriveLinks drives;
    for (size_t i = 0; i < cases.size(); ++i) {
        const kvtest::DvdDamageCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const kvtest::CScratchDir copy("DvdEndToEnd", std::string("damaged-") + c.name);
        ASSERT_TRUE(copy.Ok()) << copy.Error();
        const std::string folder = copy.File("VIDEO_TS");
        // Copying the folder into the scratch directory creates VIDEO_TS below it, which is the
        // path `folder` already names.
        const kvtest::HostCommandResult copied = kvtest::RunHostCommand(
            {"/bin/cp", "-r", kvtest::HostPathOf(intact), kvtest::HostPathOf(copy.Path())});
        ASSERT_TRUE(copied.started && copied.exitCode == 0) << copied.error;
        std::vector<uint8_t> vmg, vts;
        ASSERT_TRUE(kvtest::ReadDvdFile(folder + "\\VIDEO_TS.IFO", &vmg));
        ASSERT_TRUE(kvtest::ReadDvdFile(folder + "\\VTS_01_0.IFO", &vts));
        // Works on the bytes in memory; the files are written back afterwards. An emptied `vts`
        // stands for a title set whose information file is to be missing.
        ASSERT_TRUE(kvtest::DamageDvdFiles(c.damage, &vmg, &vts));
        ASSERT_TRUE(kvtest::WriteDvdFile(folder + "\\VIDEO_TS.IFO", vmg));
        if (vts.empty()) {
            ASSERT_TRUE(DeleteFileA((folder + "\\VTS_01_0.IFO").c_str()));
            // The backup has to go as well, since libdvdread turns to the BUP file when the IFO
            // can't be opened, and the case would then find its data after all.
            ASSERT_TRUE(DeleteFileA((folder + "\\VTS_01_0.BUP").c_str()));
        } else {
            ASSERT_TRUE(kvtest::WriteDvdFile(folder + "\\VTS_01_0.IFO", vts));
        }
        ASSERT_TRUE(drives.Map(letters[i], kvtest::HostPathOf(copy.Path())));

        // Restarted for every case; otherwise the failure line of an earlier copy would satisfy
        // the search below.
        kvtest::RestartLog();
        CCnvTaskList list;
        kvtest::CTaskStateWindow window(&list);
        CCnvProfile profile;
        const std::string path = std::string(1, letters[i]) + ":\\VIDEO_TS";
        CCnvTask* task = kvtest::AddAndStartTask(list, profile, path.c_str(), "", window.Handle());
        ASSERT_NE(nullptr, task);
        ASSERT_EQ(TaskKindDvd, task->GetKind());
        ASSERT_TRUE(kvtest::PumpUntil([&] { return !task->IsParseRunning(); }, 60000));
        EXPECT_TRUE(list.WaitForParseThreads(10000));
        EXPECT_EQ(TaskParseFailed, task->GetState());
        // ERROR_FILE_CORRUPT is 1392, or 0x570, so the HRESULT is the 0x80070570 that the log line
        // shows.
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), task->GetError());
        EXPECT_NE(std::string::npos, kvtest::ReadLogText().find("SetDVDDirectory(CT2W(dvdPath)) ] - Failed: 0x80070570"))
            << kvtest::ReadLogText();
    }

    // A new task on the undamaged disc, after all the failures in this same process.
    CCnvTaskList list;
    kvtest::CTaskStateWindow window(&list);
    CCnvProfile profile;
    CCnvTask* task = kvtest::AddAndStartTask(list, profile, kDiscPath, "", window.Handle());
    ASSERT_NE(nullptr, task);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !task->IsParseRunning(); }, 60000));
    EXPECT_TRUE(list.WaitForParseThreads(10000));
    ASSERT_EQ(TaskReady, task->GetState()) << std::hex << task->GetError();
    kvtest::ExpectAuthoredDisc(task->GetDvdInfo());
}

TEST_F(DvdEndToEnd, TitleOneChapterTwoBecomesAnAviOfTheChaptersLength)
{
    // The chapter's length as the disc's cells give it.
    KvDvdTitleCells cells;
    // The expected length is read from the disc and not written as a number, so authoring the
    // fixture anew with other lengths doesn't break the test.
    ASSERT_EQ(0, KvDvdReadTitleCells(L"K:\\VIDEO_TS", 1, &cells));
    double chapterSeconds = 0;
    // A chapter can consist of several cells, so their durations are added up. They are in units
    // of 100 ns: 20000000 counts as 2 s.
    for (uint32_t c = 0; c < cells.cells; ++c) {
        if (cells.cell[c].chapter == 2)
            chapterSeconds += cells.cell[c].duration / 1e7;
    }
    // Guards the comparisons at the end: with a chapter near 0 s, an almost empty file would lie
    // within their tolerance.
    ASSERT_GT(chapterSeconds, 1.0);

    CDvdCnvManager manager;
    // Loaded before the fields below are set, because the profile fills the same parameters.
    ASSERT_TRUE(kvtest::LoadProfileParams("General AVI", manager.Params()));
    manager.Params().startTime = 0;
    // No limit by time, so only the start of the next chapter can end the conversion at the right
    // place.
    manager.Params().duration = kCnvWholeSource;
    manager.m_dvdTitle = 1;
    manager.m_dvdChapter = 2;
    manager.m_dvdAudio = 0x0409;
    manager.m_dvdSubpicture = 0;
    CShellHandler handler(&manager);
    manager.SetEventHandler(&handler);
    kvtest::CScratchDir out = kvtest::ScratchForCurrentTest();
    const std::string dst = out.File("DVD.AVI");
    ASSERT_EQ(S_OK, manager.PrepareDVDConvert(kDiscPath, dst.c_str())) << kvtest::ReadLogText();
    EXPECT_EQ(1, manager.Params().audioEnabled) << "the sound reaches Sonquill";
    ASSERT_EQ(S_OK, manager.Run()) << kvtest::ReadLogText();
    const bool ended = kvtest::PumpUntil([&] { return handler.EndCode() != 0; }, 60000);
    // Closed before the wait is judged, so the graph is let go after a timeout too, and before
    // ffprobe opens the file.
    manager.Close();
    ASSERT_TRUE(ended) << kvtest::ReadLogText();
    // Leaving the chosen chapter is reported as EC_USERABORT and not as EC_COMPLETE, as the disc
    // itself plays on.
    EXPECT_EQ(EC_USERABORT, handler.EndCode());
    EXPECT_EQ(3u, manager.m_curChapter) << "the next chapter's start ended it";

    const kvtest::ProbeResult probe = kvtest::ProbeFile(manager.m_dstFile);
    ASSERT_TRUE(probe.Ok()) << probe.errors << kvtest::ReadLogText();
    EXPECT_EQ("avi", probe.formatName);
    ASSERT_NE(nullptr, probe.Video());
    ASSERT_NE(nullptr, probe.Audio());
    EXPECT_EQ("mpeg4", probe.Video()->codecName);
    EXPECT_EQ("mp3", probe.Audio()->codecName);
    // The pictures are counted at 25 a second, so 50 of them make 2 s; the half second allowed is
    // about 12 pictures.
    EXPECT_NEAR(chapterSeconds, probe.Video()->readFrames / 25.0, 0.5) << probe.Video()->readFrames << " pictures";
    EXPECT_NEAR(chapterSeconds, probe.duration, 0.6);
}

TEST_F(DvdEndToEnd, SizeTheResizerRefusesFailsThePreparation)
{
    CDvdCnvManager manager;
    ASSERT_TRUE(kvtest::LoadProfileParams("General AVI", manager.Params()));
    // 322 is 4 * 80 + 2; the other settings stay as the profile gives them, so the width alone
    // causes the refusal.
    manager.Params().width = 322;  // not a multiple of 4
    manager.m_dvdTitle = 1;
    manager.m_dvdChapter = 2;
    kvtest::CScratchDir out = kvtest::ScratchForCurrentTest();
    const std::string dst = out.File("refused.AVI");
    // E_INVALIDARG is the 0x80070057 in the log line below, passed on unchanged from the step that
    // refused the size.
    EXPECT_EQ(E_INVALIDARG, manager.PrepareDVDConvert(kDiscPath, dst.c_str()));
    manager.Close();
    const std::string log = kvtest::ReadLogText();
    EXPECT_NE(std::string::npos, log.find("\nCDvdCnvManager::CreateLeftDVDGraph [ ApplyResizeSettings(config, settings) ] "
                                          "- Failed: 0x80070057"))
        << log;
    // The refusal comes before an output file exists, so nothing is left behind for the user.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dst.c_str()));
}

}  // namespace

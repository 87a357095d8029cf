// The DVD analysis against the scripted navigator (registered in the test's apartment) and
// against Wine's own navigator: titles learned one after the other, refused jumps, errors, an
// ejected disc, a disc that never ends and one without titles, NTSC timecodes, and the task's
// road through its parse thread.
#include <gtest/gtest.h>

#include <dvdevcod.h>

#include <algorithm>

#include "app/engine/tasks/CnvTaskList.h"
#include "app/engine/dvd/DVDParser.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/dvd/AuthoredDisc.h"
#include "tests/app/engine/dvd/ScriptedNavigator.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/DvdNavigatorServer.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"

namespace {

using kvtest::ScriptedDisc;
using kvtest::ScriptedTitle;

// The log and directory checks below spell this path out as literals, so a new value here has to
// be carried into them as well.
const char kDvdPath[] = "X:\\VIDEO_TS";

// The fields of `length` run hours, minutes, seconds, frames, with the hours fixed at 0. A test
// that needs other timecode flags or another frame rate sets them on the result.
ScriptedTitle MakeTitle(uint8_t minutes, uint8_t seconds, uint8_t frames, ULONG chapters, std::vector<LCID> audio)
{
    ScriptedTitle title;
    title.length = {0, minutes, seconds, frames};
    title.chapters = chapters;
    title.audio = std::move(audio);
    return title;
}

// The three titles differ in length, chapter count and audio, so data stored under the wrong title
// shows up in the checks. The last one has no audio stream at all.
ScriptedDisc ThreeTitleDisc()
{
    ScriptedDisc disc;
    disc.titles = {MakeTitle(1, 2, 12, 4, {0x0409, 0x0407}), MakeTitle(0, 30, 0, 2, {0x0409}),
                   MakeTitle(2, 0, 0, 1, {})};
    return disc;
}

// Keeps the order of the calls and their arguments, so comparing the result with a list also finds
// a repeated, missing or misplaced jump. The 10 is the length of "PlayTitle " with its space; a
// shorter entry such as "Stop" merely compares unequal.
std::vector<std::string> PlayTitleCalls(const ScriptedDisc& disc)
{
    std::vector<std::string> plays;
    std::copy_if(disc.calls.begin(), disc.calls.end(), std::back_inserter(plays),
                 [](const std::string& call) { return call.compare(0, 10, "PlayTitle ") == 0; });
    return plays;
}

// Matches the whole entry, arguments included, but says nothing about when or how often the call
// came.
bool Called(const ScriptedDisc& disc, const std::string& call)
{
    return std::find(disc.calls.begin(), disc.calls.end(), call) != disc.calls.end();
}

// Each scripted test describes a disc, hands it to Analyse and reads what the parser left in
// `m_info`. The option store outlives a single test, so the option that decides about refused
// jumps is set back on both sides of it.
class DvdAnalysis : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        GetOptionStore()->SetDWORD("mustParseAllTitle", 0);
        // The tests search the log for text, so lines left by an earlier test must not be there to
        // be found.
        kvtest::RestartLog();
    }
    // Runs after a failed assertion too, so the value 1 that one test sets can't reach the next.
    void TearDown() override { GetOptionStore()->SetDWORD("mustParseAllTitle", 0); }

    // Analyses the disc with the scripted navigator.
    HRESULT Analyse(ScriptedDisc& disc, DWORD waitLimitMs = CDVDParser::kDefaultWaitLimitMs)
    {
        // The registration holds the address of `disc` and lasts until this method returns. It is
        // declared before the parser, so the parser is destroyed while the scripted navigator is
        // still registered.
        kvtest::CScriptedNavigatorRegistration registration(&disc);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has to return an HRESULT.
        EXPECT_TRUE(registration.Ok());
        CDVDParser parser(&m_info);
        parser.m_waitLimitMs = waitLimitMs;
        return parser.ParseDVD(kDvdPath);
    }

    // Declared first and so destroyed last, which keeps the apartment alive for whatever the
    // fixture still holds.
    kvtest::CComApartment m_com;
    DvdDiscInfo m_info;
};

TEST_F(DvdAnalysis, ThreeTitlesAreLearnedOneAfterTheOther)
{
    ScriptedDisc disc = ThreeTitleDisc();
    ASSERT_EQ(S_OK, Analyse(disc));

    // One jump per title, in rising order; a second attempt at a title or a skipped one would
    // change the list.
    const std::vector<std::string> plays = {"PlayTitle 1 5", "PlayTitle 2 5", "PlayTitle 3 5"};
    EXPECT_EQ(plays, PlayTitleCalls(disc));
    EXPECT_TRUE(Called(disc, "SetDVDDirectory X:\\VIDEO_TS"));
    EXPECT_TRUE(Called(disc, "SetOption 1 0"));  // DVD_ResetOnStop off
    EXPECT_TRUE(Called(disc, "SetOption 3 1"));  // DVD_HMSF_TimeCodeEvents on

    ASSERT_EQ(3u, m_info.titles.size());
    // Lengths are in units of 100 ns. Title 1 is 1 min 2 s and 12 frames: 62 s + 12/25 s = 62.48
    // s, which gives 624800000.
    const REFERENCE_TIME lengths[] = {624800000, 300000000, 1200000000};
    const ULONG chapters[] = {4, 2, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(1, m_info.titles[i].parsed) << i;
        EXPECT_EQ(lengths[i], m_info.titles[i].duration) << i;
        EXPECT_EQ(chapters[i], m_info.titles[i].numChapters) << i;
        EXPECT_EQ(720u, m_info.titles[i].titleAttr.VideoAttributes.ulSourceResolutionX) << i;
    }
    EXPECT_EQ(2u, m_info.titles[0].titleAttr.ulNumberOfAudioStreams);
    EXPECT_EQ(0x0407u, m_info.titles[0].titleAttr.AudioAttributes[1].Language);
    EXPECT_EQ(0x1234567890ABCDEFULL, m_info.discId);
    EXPECT_STREQ(L"X:\\VIDEO_TS", m_info.dvdDirectory);

    // Building the page again from the final titles shows that the stored page isn't an earlier
    // state. A mistake in the builder itself would appear on both sides, so the next two checks
    // look for literal text.
    std::string expected;
    BuildDvdTitlesPage(expected, CDVDParser::PageTitles(m_info.titles));
    EXPECT_EQ(expected, m_info.titlesPage);
    // The frames are dropped in the page: 62.48 s reads as 00:01:02.
    EXPECT_NE(std::string::npos, m_info.titlesPage.find("<td>00:01:02</td>"));
    EXPECT_EQ(3, kvtest::CountOf(m_info.titlesPage, "name=\"dvdtitle\""));
    const std::string log = kvtest::ReadLogText();
    EXPECT_NE(std::string::npos, log.find("CDVDParser::ParseDVD - Parsing DVD : X:\\VIDEO_TS"));
    EXPECT_NE(std::string::npos, log.find("CDVDParser::ParseDVD - Parse done!"));
}

TEST_F(DvdAnalysis, RefusedJumpEndsTheAnalysisUnlessEveryTitleIsWanted)
{
    ScriptedDisc disc = ThreeTitleDisc();
    // Index 1 is title 2, since the navigator counts titles from 1.
    disc.titles[1].playResult = VFW_E_DVD_OPERATION_INHIBITED;
    ASSERT_EQ(S_OK, Analyse(disc));
    // The refused jump is recorded as well, and title 3 is not tried after it.
    const std::vector<std::string> plays = {"PlayTitle 1 5", "PlayTitle 2 5"};
    EXPECT_EQ(plays, PlayTitleCalls(disc));
    // Titles that weren't reached stay in the list with `parsed` and `duration` at 0, and the page
    // shows them as Unknown.
    ASSERT_EQ(3u, m_info.titles.size());
    EXPECT_EQ(1, m_info.titles[0].parsed);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(0, m_info.titles[i].parsed);
        EXPECT_EQ(0, m_info.titles[i].duration);
    }
    EXPECT_EQ(2, kvtest::CountOf(m_info.titlesPage, "<td>Unknown</td>"));
    EXPECT_NE(std::string::npos,
              kvtest::ReadLogText().find("CDVDParser::PlayNextUnparsedTitle - PlayTitle() - 0x80040276"));

    // Every title wanted: the analysis waits for another chance until its bound.
    GetOptionStore()->SetDWORD("mustParseAllTitle", 1);
    // A new disc starts with an empty call record and needs its refusal set again.
    ScriptedDisc again = ThreeTitleDisc();
    again.titles[1].playResult = VFW_E_DVD_OPERATION_INHIBITED;
    kvtest::RestartLog();
    // Reaching the bound is not a failure: the result is still S_OK and only the log tells of it.
    // The 300 ms keep the test short.
    ASSERT_EQ(S_OK, Analyse(again, 300));
    EXPECT_EQ(1, m_info.titles[0].parsed);
    EXPECT_EQ(0, m_info.titles[1].parsed);
    EXPECT_EQ(2, kvtest::CountOf(m_info.titlesPage, "<td>Unknown</td>"));
    EXPECT_NE(std::string::npos, kvtest::ReadLogText().find("CDVDParser::ParseDVD - No end of the analysis in 300 ms"));
}

// One way for a disc to stop the analysis; `name` tells the two rounds apart in a failure message.
struct EndCase {
    const char* name;
    long event;
};

TEST_F(DvdAnalysis, DvdErrorAndEjectedDiscEndWithWhatWasLearned)
{
    const EndCase cases[] = {{"error", EC_DVD_ERROR}, {"ejected", EC_DVD_DISC_EJECTED}};
    for (const EndCase& c : cases) {
        ScriptedDisc disc = ThreeTitleDisc();
        // The event comes when title 2 is played, so title 1 is already learned by then and title
        // 3 is never asked for.
        disc.titles[1].eventOnPlay = c.event;
        DvdDiscInfo info;
        // Both rounds share the fixture's result, so it is emptied to keep the first round's
        // titles out of the second.
        m_info = DvdDiscInfo();
        ASSERT_EQ(S_OK, Analyse(disc)) << c.name;
        ASSERT_EQ(3u, m_info.titles.size()) << c.name;
        EXPECT_EQ(1, m_info.titles[0].parsed) << c.name;
        EXPECT_EQ(0, m_info.titles[1].parsed) << c.name;
        EXPECT_EQ(0, m_info.titles[2].parsed) << c.name;
        const std::vector<std::string> plays = {"PlayTitle 1 5", "PlayTitle 2 5"};
        EXPECT_EQ(plays, PlayTitleCalls(disc)) << c.name;
        EXPECT_EQ(3, kvtest::CountOf(m_info.titlesPage, "name=\"dvdtitle\"")) << c.name;
    }
}

// Even with nothing learned the analysis succeeds at its bound and lists all three titles as
// Unknown.
TEST_F(DvdAnalysis, DiscThatNeverFinishesEndsAtTheBound)
{
    ScriptedDisc disc = ThreeTitleDisc();
    disc.titles[0].eventOnPlay = EC_DVD_BUTTON_CHANGE;  // no chapter ever starts
    ASSERT_EQ(S_OK, Analyse(disc, 200));
    ASSERT_EQ(3u, m_info.titles.size());
    EXPECT_EQ(0, m_info.titles[0].parsed);
    EXPECT_EQ(3, kvtest::CountOf(m_info.titlesPage, "<td>Unknown</td>"));
}

TEST_F(DvdAnalysis, DiscWithoutTitlesFailsAtOnce)
{
    ScriptedDisc disc;
    EXPECT_EQ(kNoDvdTitles, Analyse(disc));
    EXPECT_TRUE(m_info.titles.empty());
    const std::string log = kvtest::ReadLogText();
    // The default wait limit applies here, so the absent message shows that the failure didn't
    // come from waiting it out.
    EXPECT_EQ(std::string::npos, log.find("No end of the analysis"));
    EXPECT_NE(std::string::npos, log.find("\nCDVDParser::ParseDVD [ no title on the disc ] - Failed: 0x80040291"));
}

TEST_F(DvdAnalysis, NtscTimecodesCountThirtyFrames)
{
    ScriptedDisc disc;
    // The first length is 1 s and 29 frames. At 30 frames a second that is 29 * 1000 / 30 = 966
    // whole milliseconds, hence the 19660000 expected below.
    disc.titles = {MakeTitle(0, 1, 29, 1, {0x0409}), MakeTitle(0, 2, 0, 1, {0x0409})};
    disc.titles[0].timecodeFlags = 2;  // DVD_TC_FLAG_30fps
    disc.titles[0].frameRate = 60;
    disc.titles[1].timecodeFlags = 0;  // no flags: the title's rate
    disc.titles[1].frameRate = 60;
    // Replaces the length given to MakeTitle above.
    disc.titles[1].length = {0, 0, 1, 15};
    ASSERT_EQ(S_OK, Analyse(disc));
    ASSERT_EQ(2u, m_info.titles.size());
    // 1 s + 29/30 s stays below 2 s, where 29/25 would pass it.
    EXPECT_EQ(19660000, m_info.titles[0].duration);
    // A rate of 60 counts 30 frames to the second: 1 s + 15/30 s = 1.5 s. Counting 25 would give
    // 16000000.
    EXPECT_EQ(15000000, m_info.titles[1].duration);
}

// The disc authored with ffmpeg and dvdauthor, its layout read by libdvdread: two titles of
// 6 and 4 s with 3 and 2 chapters, English and German audio.
TEST_F(DvdAnalysis, AuthoredFixtureAsTheNavigatorReadsIt)
{
    ASSERT_TRUE(kvtest::HostCommandAvailable());
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    const std::string folder = scratch.File("disc");
    // The script runs on the host and needs the host's form of the path, while the parser below
    // gets the Windows form of the same folder.
    const kvtest::HostCommandResult authored =
        kvtest::RunHostCommand({"/bin/bash", KV_DVD_FIXTURE_SCRIPT, kvtest::HostPathOf(folder)});
    ASSERT_TRUE(authored.started && authored.exitCode == 0) << authored.error;

    ScriptedDisc disc;
    // The titles come from the folder, so the empty `titles` list doesn't make this a disc without
    // titles.
    disc.readFolder = true;
    // Registered here and not through Analyse, which always passes the fixed path.
    kvtest::CScriptedNavigatorRegistration registration(&disc);
    CDVDParser parser(&m_info);
    ASSERT_EQ(S_OK, parser.ParseDVD((folder + "\\VIDEO_TS").c_str()));

    kvtest::ExpectAuthoredDisc(m_info);
}

TEST_F(DvdAnalysis, WinesOwnNavigatorFailsWithItsCode)
{
    kvtest::CDvdNavigatorServer wine(kvtest::CDvdNavigatorServer::Wine);
    ASSERT_TRUE(wine.Ok());
    CDVDParser parser(&m_info);
    // E_NOTIMPL is the 0x80004001 in the log line; the code of the failed SetDVDDirectory call
    // reaches the caller unchanged.
    EXPECT_EQ(E_NOTIMPL, parser.ParseDVD(kDvdPath));
    EXPECT_NE(std::string::npos,
              kvtest::ReadLogText().find(
                  "\nCDVDParser::ParseDVD [ pDvdControl->SetDVDDirectory(CT2W(dvdPath)) ] - Failed: 0x80004001"));
}

TEST_F(DvdAnalysis, TaskWithWinesNavigatorFailsItsAnalysis)
{
    kvtest::CDvdNavigatorServer wine(kvtest::CDvdNavigatorServer::Wine);
    ASSERT_TRUE(wine.Ok());
    CCnvTaskList list;
    kvtest::CTaskStateWindow window(&list);
    CCnvProfile profile;
    CCnvTask* task = kvtest::AddAndStartTask(list, profile, kDvdPath, "", window.Handle());
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(TaskKindDvd, task->GetKind());
    // The analysis runs on the task's own thread, so this thread keeps pumping messages while it
    // waits. State and error are read only after the parse has ended.
    EXPECT_TRUE(kvtest::PumpUntil([&] { return !task->IsParseRunning(); }, 60000));
    EXPECT_EQ(TaskParseFailed, task->GetState());
    EXPECT_EQ(E_NOTIMPL, task->GetError());
    // Waits before the list, the window and the profile go out of scope.
    EXPECT_TRUE(list.WaitForParseThreads(10000));
}

}  // namespace

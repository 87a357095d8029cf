// The DVD manager's playback control against the scripted navigator, with spies in place of
// the own filters: steering to the chosen title and chapter, the streams chosen when it
// begins, the filters' range and delivery, the ends (leaving the title or chapter, DVD
// error, ejected disc), refused jumps, seeking and the progress text. Events travel through
// the graph's queue, the manager's message window and its pump, as in the program.
#include <gtest/gtest.h>

#include <dvdevcod.h>

#include <algorithm>
#include <cstring>

#include "app/engine/dvd/DvdCnvManager.h"
#include "app/engine/graph/GraphEventHandler.h"
#include "app/services/LogFile.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/dvd/ConfigSpies.h"
#include "tests/app/engine/dvd/ScriptedNavigator.h"
#include "tests/app/engine/tasks/TaskTestKit.h"

namespace {

using kvtest::ScriptedDisc;
using kvtest::ScriptedTitle;

// An event as the handler received it. The first parameter is kept because it carries the error
// code of an EC_ERRORABORT and the number of a chapter start or marker.
struct GraphEvent {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// The shell's part: every event is noted; all but the three ends go to the manager's hook.
class CShellHandler : public CDSGraphEventHandler {
public:
    // The manager is only borrowed and has to outlive the handler; the fixture declares it first.
    explicit CShellHandler(CDvdCnvManager* manager) : m_pManager(manager) {}
    void OnGraphEvent(long code, LONG_PTR param1, LONG_PTR param2) override
    {
        m_events.push_back({code, param1, param2});
        // The fixture's marker events go to the hook too, so the manager has to let unknown codes
        // pass without effect.
        if (code != EC_COMPLETE && code != EC_USERABORT && code != EC_ERRORABORT)
            m_pManager->OnDvdEvent(code, param1, param2);
    }
    // Looks at the whole test, since noted events are never cleared: once an end has come this
    // stays true.
    bool Ended() const
    {
        return std::any_of(m_events.begin(), m_events.end(), [](const GraphEvent& e) {
            return e.code == EC_USERABORT || e.code == EC_ERRORABORT || e.code == EC_COMPLETE;
        });
    }
    // The pointer is good only until the next event arrives, as adding to the vector may move its
    // elements.
    const GraphEvent* Last() const { return m_events.empty() ? nullptr : &m_events.back(); }
    bool Has(long code, LONG_PTR param1) const
    {
        return std::any_of(m_events.begin(), m_events.end(),
                           [&](const GraphEvent& e) { return e.code == code && e.param1 == param1; });
    }

private:
    CDvdCnvManager* m_pManager;
    std::vector<GraphEvent> m_events;
};

// Both titles have the same streams and chapters and differ in length alone. The doubled English
// entries show which of several matching streams gets picked: audio 0 and subpicture 1 are the
// first English ones, and German audio is stream 2.
ScriptedDisc TwoTitleDisc()
{
    ScriptedDisc disc;
    ScriptedTitle one;
    one.length = {1, 2, 5, 0};  // 3725 s
    one.chapters = 5;
    one.audio = {0x0409, 0x0409, 0x0407};
    one.subpictures = {{DVD_SPType_Language, 0x0407}, {DVD_SPType_Language, 0x0409}, {DVD_SPType_Language, 0x0409}};
    ScriptedTitle two = one;
    // 10 minutes, that is 6000000000 in units of 100 ns.
    two.length = {0, 10, 0, 0};
    disc.titles = {one, two};
    return disc;
}

// A test sets the choice of title, chapter and streams, calls BuildGraph, runs the manager and
// raises events through the scripted navigator. It then compares two call records, one of the
// navigator and one shared by both spies, so the order between video and audio is checked as well.
class DvdPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(m_registration.Ok());
        kvtest::RestartLog();
        // All parameters start at 0, so a test sees only what is set here or in its own lines.
        std::memset(&m_manager.Params(), 0, sizeof m_manager.Params());
        m_manager.Params().videoEnabled = 1;
        m_manager.Params().audioEnabled = 1;
        // Seconds. A range starting at 1 s then ends at 61.1 s in the filter calls: 1 + 60 + 0.1.
        m_manager.Params().duration = 60;
        m_manager.SetEventHandler(&m_handler);
    }

    // The graph the manager's preparation would build, with the spies in the own filters'
    // places: navigator with control, message window armed.
    void BuildGraph(bool preview, HRESULT runResult = S_OK)
    {
        ASSERT_EQ(S_OK, m_manager.InitFilterGraph());
        // Both spies write to the same list. `runResult` is what the video spy answers when the
        // graph is run, which lets a test make the start fail.
        CComRef<IBaseFilter> video(new kvtest::CResizeSpy(&m_filterCalls, runResult));
        CComRef<IBaseFilter> audio(new kvtest::CAudioSpy(&m_filterCalls));
        ASSERT_EQ(S_OK, m_manager.m_pGraph->AddFilter(video, L"Vistrel"));
        ASSERT_EQ(S_OK, m_manager.m_pGraph->AddFilter(audio, L"Sonquill"));
        CComRef<IBaseFilter> navigator;
        // The fixture's registration stands behind this class ID, so COM creates the scripted
        // navigator here.
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DVDNavigator, nullptr, CLSCTX_INPROC, IID_IBaseFilter, (void**)&navigator));
        ASSERT_EQ(S_OK, m_manager.m_pGraph->AddFilter(navigator, L"DVDNavigator"));
        navigator->QueryInterface(IID_IDvdControl2, (void**)&m_manager.m_pDvdControl);
        navigator->QueryInterface(IID_IDvdInfo2, (void**)&m_manager.m_pDvdInfo);
        // The two queries above aren't checked one by one; a failed one leaves its pointer null
        // and is caught here.
        ASSERT_TRUE(m_manager.m_pDvdControl && m_manager.m_pDvdInfo);
        m_manager.m_bPreview = preview ? TRUE : FALSE;
        // Comes last because it needs the finished graph: filters added, control pointers set and
        // the preview flag chosen.
        m_manager.QueryGraphInterfaces();
        // The instance created just above. The fixture keeps a bare pointer to raise events with;
        // the graph holds the filter.
        m_navigator = m_registration.Last();
        ASSERT_NE(nullptr, m_navigator);
    }

    // Lets the events queued so far reach the hook: a marker event raised last comes back
    // through the same queue once everything before it has been handled.
    void Deliver()
    {
        const long marker = EC_USER + 0x29;
        // The number grows with each marker, so one left from an earlier call can't end this wait
        // too soon.
        m_navigator->Raise(marker, ++m_markers, 0);
        const long want = m_markers;
        ASSERT_TRUE(kvtest::PumpUntil([&] { return m_handler.Last() && m_handler.Last()->code == marker &&
                                                   m_handler.Last()->param1 == want; },
                                      10000));
    }

    // Returns only after the hook has handled the event, so a test can check its effects on the
    // next line.
    void Raise(long code, LONG_PTR param1 = 0, LONG_PTR param2 = 0)
    {
        m_navigator->Raise(code, param1, param2);
        Deliver();
    }

    // Empties the record as it hands it over, so each comparison covers only the calls since the
    // last one. Calling it without using the result discards what came before.
    std::vector<std::string> TakeNavigatorCalls()
    {
        std::vector<std::string> calls;
        calls.swap(m_disc.calls);
        return calls;
    }
    std::vector<std::string> TakeFilterCalls()
    {
        std::vector<std::string> calls;
        calls.swap(m_filterCalls);
        return calls;
    }

    kvtest::CComApartment m_com;
    // The order of these members matters: the registration takes the address of the disc and the
    // handler that of the manager, and each user is destroyed before what it points to.
    ScriptedDisc m_disc = TwoTitleDisc();
    kvtest::CScriptedNavigatorRegistration m_registration{&m_disc};
    CDvdCnvManager m_manager;
    CShellHandler m_handler{&m_manager};
    std::vector<std::string> m_filterCalls;
    kvtest::CScriptedNavigator* m_navigator = nullptr;
    long m_markers = 0;
};

using Calls = std::vector<std::string>;

TEST_F(DvdPlayback, WholeTitleStartsAtItsFirstChapterAndEndsWhenPlaybackLeavesIt)
{
    m_manager.m_dvdTitle = 2;
    BuildGraph(false);
    ASSERT_EQ(S_OK, m_manager.Run());
    EXPECT_EQ(Calls({"PlayTitle 2 5"}), TakeNavigatorCalls());
    // Run switches delivery off first, so menus or other titles that play before the chosen one
    // don't reach the output.
    EXPECT_EQ(Calls({"video EnableDelivery 0", "audio EnableDelivery 0"}), TakeFilterCalls());
    Deliver();
    // 4 is DVD_DOMAIN_Title. Being in the title isn't enough to start delivery; that waits for the
    // first chapter start below.
    EXPECT_EQ(4u, m_manager.m_curDomain);
    EXPECT_EQ(2u, m_manager.m_curTitle);
    EXPECT_TRUE(m_filterCalls.empty());

    Raise(EC_DVD_CHAPTER_START, 1);
    // Each filter gets its range before its delivery is opened, so no sample passes under an old
    // range. The range is in units of 100 ns and runs from 1 s to 61.1 s.
    EXPECT_EQ(Calls({"video SetRange 10000000 611000000", "video EnableDelivery 1", "audio SetRange 10000000 611000000",
                     "audio EnableDelivery 1"}),
              TakeFilterCalls());
    EXPECT_EQ(6000000000LL, m_manager.GetDuration());
    EXPECT_EQ(6000000000LL, m_manager.m_mediaInfo.duration);
    EXPECT_EQ(720, m_manager.m_mediaInfo.width);
    EXPECT_DOUBLE_EQ(25.0, m_manager.m_mediaInfo.frameRate);

    // A further chapter of the same title neither sets the range again nor ends a whole-title
    // conversion.
    Raise(EC_DVD_CHAPTER_START, 2);
    EXPECT_TRUE(TakeFilterCalls().empty());
    EXPECT_FALSE(m_handler.Ended());

    TakeNavigatorCalls();
    // Going to a menu means that the title has been left: the manager stops the disc and reports
    // the end.
    Raise(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_VideoManagerMenu);
    EXPECT_EQ(Calls({"Stop"}), TakeNavigatorCalls());
    EXPECT_TRUE(m_handler.Has(EC_USERABORT, 0));
}

// Chapter 3 with a start of 10 s; chapter 3 begins 600 s into the title.
class DvdChapter : public DvdPlayback {
protected:
    // Two runs of one manager: the chapter's place is added to the task's start once.
    void RunTwice(HRESULT jump, const char* range)
    {
        m_disc.playAtTimeResult = jump;
        // Where the navigator says chapter 3 begins: 600 s into the title.
        m_disc.location = {0, 10, 0, 0};
        m_manager.m_dvdTitle = 1;
        m_manager.m_dvdChapter = 3;
        m_manager.m_dvdAudio = 0x0409;
        m_manager.Params().startTime = 10;
        BuildGraph(false);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            // Also done before the first run, so both rounds start from a stopped graph; the calls
            // it causes are thrown away.
            m_manager.Stop(false);
            TakeNavigatorCalls();
            TakeFilterCalls();
            // The time reported last is still the one before the jump to the chapter.
            m_navigator->RaiseTime({0, 0, 20, 0});
            ASSERT_EQ(S_OK, m_manager.Run());
            Deliver();
            // Of two English streams the first, as the titles page preselects it.
            EXPECT_EQ(Calls({"PlayTitle 1 5", "PlayChapterInTitle 1 3 5", "SelectAudioStream 0 4",
                             "SetSubpictureState 0 4", "PlayAtTime 0:10:10.0 5"}),
                      TakeNavigatorCalls());
            const Calls filters = TakeFilterCalls();
            // Two delivery-off calls from Run, then a range and a delivery-on for video and the
            // same for audio. Index 2 is therefore the video range.
            ASSERT_EQ(6u, filters.size());
            EXPECT_EQ(range, filters[2]);
            EXPECT_EQ("video EnableDelivery 1", filters[3]);
            // 600 s for the chapter plus the 10 s asked for. Adding the chapter again in the
            // second run would give 1210.
            EXPECT_EQ(610u, m_manager.Params().startTime);
        }
    }
};

TEST_F(DvdChapter, JumpTakenCutsFromOneSecond)
{
    RunTwice(S_OK, "video SetRange 10000000 611000000");
    // Chapter 1 lies before the chosen chapter 3 and doesn't count as leaving it; the start of
    // chapter 4 does.
    Raise(EC_DVD_CHAPTER_START, 1);
    EXPECT_FALSE(m_handler.Ended());
    Raise(EC_DVD_CHAPTER_START, 4);
    EXPECT_TRUE(m_handler.Has(EC_USERABORT, 0));
}

TEST_F(DvdChapter, JumpRefusedCutsFromTheTaskStart)
{
    // Without the jump the disc plays on from the chapter's start, so the filters have to cut at
    // the title's own times: 610 s to 610 + 60 + 0.1 = 670.1 s.
    RunTwice(E_FAIL, "video SetRange 6100000000 6701000000");
}

TEST_F(DvdPlayback, PreviewSelectsStreamsWithoutRangeOrJump)
{
    m_manager.m_dvdTitle = 1;
    m_manager.m_dvdChapter = 3;
    m_manager.m_dvdAudio = 0x0407;
    m_manager.m_dvdSubpicture = 0x0409;
    m_manager.Params().startTime = 10;
    BuildGraph(true);
    ASSERT_EQ(S_OK, m_manager.Run());
    Deliver();
    // German audio is stream 2, and the first English subpicture is stream 1. PlayAtTime is
    // missing although a start of 10 s is set.
    EXPECT_EQ(Calls({"PlayTitle 1 5", "PlayChapterInTitle 1 3 5", "SelectAudioStream 2 4", "SetSubpictureState 1 4",
                     "SelectSubpictureStream 1 4"}),
              TakeNavigatorCalls());
    // Delivery opens without a range, so the preview shows the chapter from its beginning.
    EXPECT_EQ(Calls({"video EnableDelivery 1", "audio EnableDelivery 1"}), TakeFilterCalls());
    // A preview plays on past its chapter, where a conversion would end.
    Raise(EC_DVD_CHAPTER_START, 4);
    EXPECT_FALSE(m_handler.Ended());
}

// Pairs a navigator event with the error code that the shell has to receive as the first parameter
// of EC_ERRORABORT.
struct FailCase {
    const char* name;
    long event;
    HRESULT code;
};

TEST_F(DvdPlayback, DvdErrorAndEjectedDiscFailTheConversion)
{
    const FailCase cases[] = {{"error", EC_DVD_ERROR, kDvdPlaybackError}, {"ejected", EC_DVD_DISC_EJECTED, kDvdDiscEjected}};
    BuildGraph(false);
    ASSERT_EQ(S_OK, m_manager.Run());
    Deliver();
    Raise(EC_DVD_CHAPTER_START, 1);
    // Both events go to the same running manager, so the second has to be reported although the
    // first has already stopped the disc.
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        TakeNavigatorCalls();
        Raise(c.event, 1);
        EXPECT_EQ(Calls({"Stop"}), TakeNavigatorCalls());
        EXPECT_TRUE(m_handler.Has(EC_ERRORABORT, c.code));
        // A failure must not look like the normal end, which is also how leaving the title is
        // reported.
        EXPECT_FALSE(m_handler.Has(EC_USERABORT, 0));
    }
}

TEST_F(DvdPlayback, RefusedJumpIsTriedAgainAtTheMenu)
{
    m_disc.titles[1].playResult = VFW_E_DVD_OPERATION_INHIBITED;
    m_manager.m_dvdTitle = 2;
    BuildGraph(false);
    // An inhibited jump isn't a failure of the run: the disc may forbid it for now, and the
    // manager tries again when a menu comes.
    EXPECT_EQ(S_OK, m_manager.Run());
    EXPECT_EQ(Calls({"PlayTitle 2 5"}), TakeNavigatorCalls());
    Raise(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_VideoManagerMenu);
    EXPECT_EQ(Calls({"PlayTitle 2 5"}), TakeNavigatorCalls());
    Raise(EC_DVD_BUTTON_CHANGE, 1, 1);
    Raise(EC_DVD_STILL_ON, 0);
    Raise(EC_DVD_STILL_ON, 1);
    Raise(EC_DVD_PARENTAL_LEVEL_CHANGE, 8);
    // In the order of the events above: the button change and the still with parameter 0 activate
    // a button, the still with parameter 1 is switched off, and the parental change is accepted.
    EXPECT_EQ(Calls({"ActivateButton", "ActivateButton", "StillOff", "AcceptParentalLevelChange 1"}), TakeNavigatorCalls());
    EXPECT_TRUE(TakeFilterCalls().size() == 2u);  // only Run's delivery off
}

TEST_F(DvdPlayback, OtherRefusalsFailTheRun)
{
    // Only the inhibited code is worth another try; this one goes straight back to the caller of
    // Run.
    m_disc.titles[1].playResult = VFW_E_DVD_INVALIDDOMAIN;
    m_manager.m_dvdTitle = 2;
    BuildGraph(false);
    EXPECT_EQ(VFW_E_DVD_INVALIDDOMAIN, m_manager.Run());
}

TEST_F(DvdPlayback, GraphThatDoesNotRunFailsTheRun)
{
    BuildGraph(false, E_OUTOFMEMORY);
    EXPECT_EQ(E_OUTOFMEMORY, m_manager.Run());
    // The graph has to run before the title is asked for, so after a failed start the navigator
    // receives no jump.
    EXPECT_TRUE(TakeNavigatorCalls().empty());
}

TEST_F(DvdPlayback, SeekPositionAndProgressText)
{
    BuildGraph(false);
    std::string text = "old";
    // Before playback there is no time to show, and the old content of the string is replaced by
    // nothing.
    EXPECT_EQ("", m_manager.GetProgressText(text));
    EXPECT_TRUE(m_manager.Seek(750000000));
    EXPECT_TRUE(m_manager.Seek(755000000));
    // 75 s becomes 0:01:15 with frame 0. For 75.5 s the half second is 12.5 frames at 25 a second,
    // cut down to frame 12.
    EXPECT_EQ(Calls({"PlayAtTime 0:01:15.0 5", "PlayAtTime 0:01:15.12 5"}), TakeNavigatorCalls());
    ASSERT_EQ(S_OK, m_manager.Run());
    Deliver();
    Raise(EC_DVD_CHAPTER_START, 1);
    m_navigator->RaiseTime({0, 1, 15, 0});
    Deliver();
    EXPECT_EQ(750000000, m_manager.GetCurrentPosition());
    // The position comes from the last time event, and the total is the title's 3725 s.
    EXPECT_EQ("00:01:15 / 01:02:05", m_manager.GetProgressText(text));
    m_disc.playAtTimeResult = E_FAIL;
    EXPECT_FALSE(m_manager.Seek(0));
}

TEST_F(DvdPlayback, NtscTimesCountThirtyFrames)
{
    m_disc.titles[0].timecodeFlags = 2;
    m_disc.titles[0].frameRate = 60;
    BuildGraph(false);
    ASSERT_EQ(S_OK, m_manager.Run());
    Deliver();
    Raise(EC_DVD_CHAPTER_START, 1);
    m_navigator->RaiseTime({0, 0, 1, 29}, 2);
    Deliver();
    // 1 s and 29 of 30 frames make 1.966 s in whole milliseconds; counted at 25 frames it would
    // pass 2 s.
    EXPECT_EQ(19660000, m_manager.GetCurrentPosition());
    // The rate of 60 given by the title is reported as 29.97 pictures a second, while the timecode
    // above still counts 30 frames.
    EXPECT_DOUBLE_EQ(29.97, m_manager.m_mediaInfo.frameRate);
}

}  // namespace

// The DVD navigator of the test prefix on the disc authored with ffmpeg and dvdauthor (title 1:
// 6 s, chapters at 0, 2 and 4 s; title 2: 4 s; English and German AC-3): what it answers of
// the disc, the events of playing chapter 2 to the title's end, what reaches its pins, and
// that the chosen audio stream is the one handed out.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdevcod.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/DvdNavigatorServer.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"
#include "tests/support/TestSink.h"

namespace {

// {E06D8026-DB46-11CF-B4D1-00805F6CBBEA}
const GUID kMpeg2Video = {0xe06d8026, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
// {E06D802C-DB46-11CF-B4D1-00805F6CBBEA}
const GUID kDolbyAc3 = {0xe06d802c, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};

// Owns one COM reference and releases it when it goes out of scope. Out() exposes the bare pointer
// for a call to fill and does not release an earlier value, so a Ref is to be filled once, while
// it is empty.
template <class T>
struct Ref {
    T* p = nullptr;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    void** Out() { return reinterpret_cast<void**>(&p); }
};

// Steps through the enumerator and releases the pins it passes. For index 2 it drops the first two
// and returns the third. The caller owns the returned reference; the result is null when the
// filter has too few pins or cannot enumerate them.
IPin* PinAt(IBaseFilter* filter, int index)
{
    IEnumPins* pins = nullptr;
    IPin* pin = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    for (int i = 0; i <= index; ++i) {
        if (pin)
            pin->Release();
        pin = nullptr;
        if (pins->Next(1, &pin, nullptr) != S_OK)
            break;
    }
    pins->Release();
    return pin;
}

struct Event {
    long code;
    LONG_PTR param1;
};

// The disc and the COM apartment are set up once for the suite, while each test gets its own
// navigator, graph and sink. Tests set the directory through m_control, read the answers through
// m_info, and call ConnectSink only when data has to flow.
class DvdNavigatorStandIn : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        s_scratch = new kvtest::CScratchDir("DvdNavigatorStandIn", "disc");
        // The authoring tools run on the host, so the scratch folder's path is translated for
        // them. Both flags count: a script that never started has no meaningful exit code.
        const kvtest::HostCommandResult authored =
            kvtest::RunHostCommand({"/bin/bash", KV_DVD_FIXTURE_SCRIPT, kvtest::HostPathOf(s_scratch->Path())});
        s_authored = authored.started && authored.exitCode == 0;
    }
    // Runs after the last test's fixture object is gone, so the Ref members have let go of their
    // interfaces before COM is closed.
    static void TearDownTestSuite()
    {
        delete s_scratch;
        CoUninitialize();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_authored);
        ASSERT_TRUE(m_server.Ok());
        m_folder = s_scratch->File("VIDEO_TS");
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DVDNavigator, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         m_navigator.Out()));
        // Both interfaces belong to the one navigator object, which is why a directory set through
        // m_control shows up in what m_info answers.
        ASSERT_EQ(S_OK, m_navigator->QueryInterface(IID_IDvdControl2, m_control.Out()));
        ASSERT_EQ(S_OK, m_navigator->QueryInterface(IID_IDvdInfo2, m_info.Out()));
    }
    // Also runs when SetUp or the test stopped early, hence the null checks. The sink leaves the
    // graph while m_graph still holds it; the Ref members are released only later, when the
    // fixture object is destroyed.
    void TearDown() override
    {
        if (m_graph.p && m_sink)
            m_graph->RemoveFilter(m_sink);
        if (m_sink)
            m_sink->Release();
    }
    // Widens byte by byte, which gives the right path only as long as it is plain ASCII.
    std::wstring Folder() const { return std::wstring(m_folder.begin(), m_folder.end()); }

    // A graph of the navigator and a sink whose pins take its video and audio pins; the
    // sink keeps the bytes of both.
    void ConnectSink()
    {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         m_graph.Out()));
        ASSERT_EQ(S_OK, kvtest::CTestSink::Create({{L"Video", kvtest::AcceptSubtype(MEDIATYPE_Video, kMpeg2Video), true},
                                                   {L"Audio", kvtest::AcceptSubtype(MEDIATYPE_Audio, kDolbyAc3), true}},
                                                  &m_sink));
        // Both filters have to be in the graph before ConnectDirect can join their pins.
        ASSERT_EQ(S_OK, m_graph->AddFilter(m_navigator.p, L"DVDNavigator"));
        ASSERT_EQ(S_OK, m_graph->AddFilter(m_sink, L"Sink"));
        // Pin 0 is video and pin 1 audio on both filters, so one index pairs them. With no media
        // type given, the two pins agree on one themselves.
        for (int i = 0; i < 2; ++i) {
            IPin* out = PinAt(m_navigator.p, i);
            ASSERT_NE(nullptr, out);
            EXPECT_EQ(S_OK, m_graph->ConnectDirect(out, m_sink->Pin(i), nullptr)) << i;
            out->Release();
        }
        // The third pin has to exist but stays unconnected, so playback must get by without it.
        IPin* subpicture = PinAt(m_navigator.p, 2);
        ASSERT_NE(nullptr, subpicture);
        subpicture->Release();
    }

    static kvtest::CScratchDir* s_scratch;
    static bool s_authored;
    // Declared before the Ref members and therefore destroyed after them: the server object
    // outlives the interfaces created while it was in place.
    kvtest::CDvdNavigatorServer m_server{kvtest::CDvdNavigatorServer::StandIn};
    std::string m_folder;
    Ref<IBaseFilter> m_navigator;
    Ref<IDvdControl2> m_control;
    Ref<IDvdInfo2> m_info;
    Ref<IGraphBuilder> m_graph;
    kvtest::CTestSink* m_sink = nullptr;
};

kvtest::CScratchDir* DvdNavigatorStandIn::s_scratch = nullptr;
bool DvdNavigatorStandIn::s_authored = false;

TEST_F(DvdNavigatorStandIn, AnswersWhatTheDiscHolds)
{
    // The refused folder comes first, so the test also shows that a failed call does not keep a
    // valid directory from being set afterwards.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), m_control->SetDVDDirectory(L"C:\\no\\VIDEO_TS"));
    ASSERT_EQ(S_OK, m_control->SetDVDDirectory(Folder().c_str()));
    ULONG volumes = 0, volume = 0, titles = 0;
    DVD_DISC_SIDE side;
    ASSERT_EQ(S_OK, m_info->GetDVDVolumeInfo(&volumes, &volume, &side, &titles));
    EXPECT_EQ(2u, titles);
    const ULONG chapters[] = {3, 2};
    for (ULONG t = 1; t <= 2; ++t) {
        ULONG n = 0;
        ASSERT_EQ(S_OK, m_info->GetNumberOfChapters(t, &n));
        EXPECT_EQ(chapters[t - 1], n);
        DVD_MenuAttributes menu;
        DVD_TitleAttributes attr;
        ASSERT_EQ(S_OK, m_info->GetTitleAttributes(t, &menu, &attr));
        EXPECT_EQ(50u, attr.VideoAttributes.ulFrameRate);
        EXPECT_EQ(576u, attr.VideoAttributes.ulSourceResolutionY);
        ASSERT_EQ(2u, attr.ulNumberOfAudioStreams);
        EXPECT_EQ(DVD_AudioFormat_AC3, attr.AudioAttributes[0].AudioFormat);
        EXPECT_EQ(0x0409u, attr.AudioAttributes[0].Language);
        EXPECT_EQ(0x0407u, attr.AudioAttributes[1].Language);
    }
    // Title 3 is the first one past the end. volume only serves as a place for the output here;
    // its earlier value is no longer needed.
    EXPECT_EQ(E_INVALIDARG, m_info->GetNumberOfChapters(3, &volume));
    wchar_t folder[MAX_PATH];
    ULONG actual = 0;
    ASSERT_EQ(S_OK, m_info->GetDVDDirectory(folder, MAX_PATH, &actual));
    EXPECT_EQ(Folder(), std::wstring(folder));
    // Nothing plays yet: no title time, no location.
    DVD_HMSF_TIMECODE total;
    ULONG flags = 0;
    EXPECT_EQ(VFW_E_DVD_INVALIDDOMAIN, m_info->GetTotalTitleTime(&total, &flags));
    DVD_DOMAIN domain;
    ASSERT_EQ(S_OK, m_info->GetCurrentDomain(&domain));
    EXPECT_EQ(DVD_DOMAIN_Stop, domain);
    ULONGLONG id1 = 0, id2 = 0;
    // A null path asks for the disc already set, and naming the same folder has to give the same
    // number.
    EXPECT_EQ(S_OK, m_info->GetDiscID(nullptr, &id1));
    EXPECT_EQ(S_OK, m_info->GetDiscID(Folder().c_str(), &id2));
    EXPECT_EQ(id1, id2);
}

TEST_F(DvdNavigatorStandIn, ChapterTwoPlaysToTheTitlesEndAtThePins)
{
    ASSERT_EQ(S_OK, m_control->SetDVDDirectory(Folder().c_str()));
    ASSERT_NO_FATAL_FAILURE(ConnectSink());
    kvtest::CTestSink* sink = m_sink;
    Ref<IMediaControl> control;
    Ref<IMediaEventEx> events;
    ASSERT_EQ(S_OK, m_graph->QueryInterface(IID_IMediaControl, control.Out()));
    ASSERT_EQ(S_OK, m_graph->QueryInterface(IID_IMediaEventEx, events.Out()));
    // Without this option the navigator does not send EC_DVD_CURRENT_HMSF_TIME, and the list of
    // seconds checked below would stay empty.
    ASSERT_EQ(S_OK, m_control->SetOption(DVD_HMSF_TimeCodeEvents, TRUE));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The Block flag makes the call wait for the command to take effect. The title time is asked
    // for right after it and is refused while the navigator is still in the stop domain.
    ASSERT_EQ(S_OK, m_control->PlayChapterInTitle(1, 2, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr));

    DVD_HMSF_TIMECODE total;
    ULONG flags = 0;
    ASSERT_EQ(S_OK, m_info->GetTotalTitleTime(&total, &flags));
    EXPECT_EQ(DVD_TC_FLAG_25fps, flags);
    // Rounds to the nearest second at 25 frames: 5 s and 24 frames counts as 6, and so does 6 s
    // and 0 frames, while 5 s and 12 frames stays 5.
    EXPECT_EQ(6, total.bSeconds + (total.bFrames >= 13 ? 1 : 0));

    // Events until the title ends; a broken navigator ends the wait at the bound.
    std::vector<Event> seen;
    bool locationChecked = false;
    // Each turn waits up to 100 ms, so a silent graph ends the loop after about 30 s. An event
    // that arrives uses up a turn too.
    for (int waits = 0; waits < 300; ++waits) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (events->GetEvent(&code, &p1, &p2, 100) != S_OK)
            continue;
        // The code and first parameter are still good after the free, because the events examined
        // below carry plain numbers in it and no allocated data.
        events->FreeEventParams(code, p1, p2);
        seen.push_back({code, p1});
        // The location moves on with playback, so it is read as soon as chapter 3 is announced and
        // not after the loop.
        if (code == EC_DVD_CHAPTER_START && p1 == 3 && !locationChecked) {
            DVD_PLAYBACK_LOCATION2 location;
            ASSERT_EQ(S_OK, m_info->GetCurrentLocation(&location));
            EXPECT_EQ(1u, location.TitleNum);
            EXPECT_EQ(3u, location.ChapterNum);
            EXPECT_NEAR(4.0, location.TimeCode.bSeconds + location.TimeCode.bFrames / 25.0, 0.7);
            locationChecked = true;
        }
        // The stop event has already been stored at this point, so the search for it below finds
        // it.
        if (code == EC_DVD_DOMAIN_CHANGE && p1 == DVD_DOMAIN_Stop)
            break;
    }
    control->Stop();
    EXPECT_TRUE(locationChecked);

    // Gives the position of the first matching event, or -1 when there was none.
    auto index = [&](long code, LONG_PTR p1) {
        const auto it = std::find_if(seen.begin(), seen.end(), [&](const Event& e) { return e.code == code && e.param1 == p1; });
        return it == seen.end() ? -1 : int(it - seen.begin());
    };
    const int domain = index(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Title);
    const int title = index(EC_DVD_TITLE_CHANGE, 1);
    const int chapter2 = index(EC_DVD_CHAPTER_START, 2);
    const int chapter3 = index(EC_DVD_CHAPTER_START, 3);
    const int end = index(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Stop);
    // Only the first position needs this check. In the chain that follows, a missing later event
    // is -1 and fails its comparison: with chapter 2 at position 4, 4 < -1 is false.
    ASSERT_GE(domain, 0);
    EXPECT_LT(domain, title);
    EXPECT_LT(title, chapter2);
    EXPECT_LT(chapter2, chapter3);
    EXPECT_LT(chapter3, end);
    // Playback enters at chapter 2, so the start of chapter 1 must not be announced.
    EXPECT_EQ(-1, index(EC_DVD_CHAPTER_START, 1));
    // A time event for every second of title time played, from the chapter's start (the
    // picture group nearest 2 s) to 5.
    std::vector<int> seconds;
    for (const Event& e : seen) {
        if (e.code != EC_DVD_CURRENT_HMSF_TIME)
            continue;
        DVD_HMSF_TIMECODE time;
        // The parameter holds the four bytes of the time code, hours lowest, and is cut to 32 bits
        // before the copy since LONG_PTR may be wider. Five seconds exactly arrives as 0x00050000,
        // whose third byte is bSeconds.
        const DWORD packed = DWORD(e.param1);
        std::memcpy(&time, &packed, sizeof(time));
        seconds.push_back(time.bSeconds);
    }
    ASSERT_FALSE(seconds.empty());
    // The picture group nearest 2 s may begin slightly before it, and then the first whole second
    // reported is 1.
    EXPECT_TRUE(seconds.front() == 1 || seconds.front() == 2) << seconds.front();
    // Each second comes once and in order: 2, 3, 4, 5 passes, while a repeat or a gap fails.
    for (size_t i = 1; i < seconds.size(); ++i)
        EXPECT_EQ(seconds[i - 1] + 1, seconds[i]);
    EXPECT_EQ(5, seconds.back());

    // The pieces's samples count from one second, the video's from a sequence header.
    const std::vector<kvtest::ReceivedSample> video = sink->Samples(0);
    const std::vector<kvtest::ReceivedSample> audio = sink->Samples(1);
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
    EXPECT_TRUE(video[0].timeValid);
    // Times are in units of 100 ns, so this is exactly one second.
    EXPECT_EQ(10000000, video[0].start);
    EXPECT_TRUE(video[0].discontinuity);
    ASSERT_GE(video[0].data.size(), 4u);
    // The fourth byte of the start code 00 00 01 B3 is what tells a sequence header from other
    // MPEG-2 units.
    EXPECT_EQ(0xB3, video[0].data[3]);
    // The latest start is searched for, not taken from the last sample, because MPEG-2 pictures
    // can travel in another order than they are shown. About 4 s of the title play after the
    // one-second base, which gives the 5.0 expected below.
    REFERENCE_TIME lastVideo = 0;
    for (const kvtest::ReceivedSample& s : video) {
        if (s.timeValid)
            lastVideo = std::max(lastVideo, s.start);
    }
    // Chapter 2 begins on the picture group nearest 2 s; the title ends at 6 s.
    EXPECT_NEAR(5.0, lastVideo / 1e7, 0.7);
    const auto firstTimedAudio = std::find_if(audio.begin(), audio.end(), [](const kvtest::ReceivedSample& s) { return s.timeValid; });
    // Has to hold before the iterator is dereferenced: a stream without any timed sample would
    // leave it at the end.
    ASSERT_NE(audio.end(), firstTimedAudio);
    // The multiplexer puts sound ahead of the pictures it goes with: the piece's first sound
    // is from before its first picture, its last near the title's end.
    EXPECT_LE(firstTimedAudio->start, 10000000);
    EXPECT_GT(firstTimedAudio->start, 0);
    REFERENCE_TIME lastAudio = 0;
    for (const kvtest::ReceivedSample& s : audio) {
        if (s.timeValid)
            lastAudio = std::max(lastAudio, s.start);
    }
    // Sound and picture have to end together within 0.7 s, so an audio stream that breaks off
    // early fails here.
    EXPECT_NEAR(lastVideo / 1e7, lastAudio / 1e7, 0.7);
}

// The navigator reads the title set's VOB file; ffmpeg takes each AC-3 stream out of it.
std::vector<BYTE> ReadWhole(const std::string& path)
{
    std::vector<BYTE> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty result, which the caller's size check turns into
    // a failure.
    if (!f)
        return bytes;
    BYTE chunk[65536];
    size_t n = 0;
    // The last read is usually short, so only the n bytes delivered are appended; a read of 0 ends
    // the loop.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

TEST_F(DvdNavigatorStandIn, TheChosenAudioStreamReachesTheAudioPin)
{
    std::vector<BYTE> streams[2];
    // Both streams are picked by their id in the VOB, 0x80 and 0x81, and copied without encoding
    // them again. Their bytes can therefore be compared directly with what the pin delivers.
    for (int i = 0; i < 2; ++i) {
        const std::string out = s_scratch->File("audio" + std::to_string(i) + ".ac3");
        const kvtest::HostCommandResult taken = kvtest::RunHostCommand(
            {"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", kvtest::HostPathOf(s_scratch->File("VIDEO_TS\\VTS_01_1.VOB")),
             "-map", i == 0 ? "0:i:0x80" : "0:i:0x81", "-c", "copy", "-f", "ac3", kvtest::HostPathOf(out)});
        ASSERT_TRUE(taken.started && taken.exitCode == 0) << taken.error << taken.output;
        streams[i] = ReadWhole(out);
        // An empty reference would let the final check that stream 0 does not hold the received
        // bytes pass without proving anything.
        ASSERT_GT(streams[i].size(), 10000u);
    }

    ASSERT_EQ(S_OK, m_control->SetDVDDirectory(Folder().c_str()));
    ASSERT_NO_FATAL_FAILURE(ConnectSink());
    Ref<IMediaControl> control;
    ASSERT_EQ(S_OK, m_graph->QueryInterface(IID_IMediaControl, control.Out()));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // In the title, the German stream is chosen before the chapter is asked for.
    ASSERT_EQ(S_OK, m_control->PlayTitle(1, DVD_CMD_FLAG_Flush, nullptr));
    // Streams count from 0 and the title has two, so 2 is the first invalid number and 1 is the
    // German one.
    EXPECT_EQ(E_INVALIDARG, m_control->SelectAudioStream(2, 0, nullptr));
    ASSERT_EQ(S_OK, m_control->SelectAudioStream(1, 0, nullptr));
    ASSERT_EQ(S_OK, m_control->PlayChapterInTitle(1, 2, DVD_CMD_FLAG_Flush, nullptr));
    ULONG available = 0, current = 0;
    // available is a count, while current is an index from 0.
    ASSERT_EQ(S_OK, m_info->GetCurrentAudio(&available, &current));
    EXPECT_EQ(2u, available);
    EXPECT_EQ(1u, current);
    const std::vector<kvtest::ReceivedSample> audio = m_sink->WaitSamples(8, 20000, 1);
    control->Stop();
    // Fewer samples may come back than were asked for, and the loop below reads indices 0 to 7.
    ASSERT_GE(audio.size(), 8u);

    // The eight samples are joined into one run, so it does not matter where the navigator cuts
    // the stream. A lost, repeated or reordered sample breaks the run and the search fails.
    std::vector<BYTE> received;
    for (size_t i = 0; i < 8; ++i)
        received.insert(received.end(), audio[i].data.begin(), audio[i].data.end());
    auto holds = [&](const std::vector<BYTE>& stream) {
        return std::search(stream.begin(), stream.end(), received.begin(), received.end()) != stream.end();
    };
    EXPECT_TRUE(holds(streams[1])) << "the German stream's bytes";
    EXPECT_FALSE(holds(streams[0]));
}

}  // namespace

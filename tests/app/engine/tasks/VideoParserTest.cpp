// File analysis on generated fixtures through Wine's graph with the registered Vistrel and
// Sonquill: picture size, frame rate, audio format, duration and first sample times, and the
// logged failure of files that are no media.
#include <gtest/gtest.h>

#include <cstring>

#include "app/engine/analysis/VideoParser.h"
#include "app/services/AppPaths.h"
#include "app/services/LogFile.h"
#include "filters/include/IFirstSampleGate.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WavWriter.h"

namespace {

using kvtest::AviParams;
using kvtest::AviVideo;

// The leading newline ties the match to the start of a log line, and the closing "0x" lets a test
// append the eight digits of the code it expects.
const char kRenderFailedLine[] = "\nCVideoParser::ParseVideoFile [ m_pGraph->RenderFile(CT2W(szFileName), NULL) ] - Failed: 0x";

class VideoParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        kvtest::RestartLog();
    }

    // A failed write is recorded with EXPECT because ASSERT needs a function returning void; the
    // test goes on with the path and fails again at the analysis.
    std::string WriteAviFixture(const char* name, const AviParams& params)
    {
        const std::string path = m_scratch.File(name);
        std::string error;
        EXPECT_TRUE(kvtest::WriteAvi(path, params, nullptr, &error)) << error;
        return path;
    }

    // Analyses into an info record whose every field holds a marker value first.
    HRESULT Analyse(const std::string& path, CnvMediaInfo& info)
    {
        // A 32-bit field now reads 0x5A5A5A5A and a one-byte field 0x5A. Tests look for these
        // values to prove that a field was not written; after a failed parse FillMediaInfo is
        // skipped, so the whole record keeps them.
        std::memset(&info, 0x5A, sizeof info);
        const HRESULT hr = m_parser.ParseVideoFile(path.c_str());
        if (SUCCEEDED(hr))
            m_parser.FillMediaInfo(info);
        return hr;
    }

    // Declared first, so it is built before the parser and destroyed after it: COM pointers the
    // parser holds must be released while the apartment still exists.
    kvtest::CComApartment m_com;
    kvtest::CScratchDir m_scratch = kvtest::ScratchForCurrentTest();
    CVideoParser m_parser;
};

struct AvCase {
    const char* name;
    uint32_t fpsNum;
    uint32_t fpsDen;
    int width;
    int height;
    double frameRate;
    int sampleRate;
    int channels;
    int bits;
};

TEST_F(VideoParserTest, VideoAndAudioAviGivesSizeRateFormatAndDuration)
{
    // The second case has a rate that is no whole number: 30000 / 1001 = 29.97003, which the
    // tolerance of 0.005 below accepts as 29.97.
    const AvCase cases[] = {
        {"pal.avi", 25, 1, 160, 120, 25.0, 44100, 2, 16},
        {"ntsc.avi", 30000, 1001, 176, 144, 29.97, 22050, 1, 8},
    };
    const std::string dump = MakeDataPath("\\LOG\\CNV_ParseFile.grf");
    // A dump left by an earlier run would satisfy the existence check at the end, so it is removed
    // first.
    DeleteFileA(dump.c_str());
    for (const AvCase& c : cases) {
        SCOPED_TRACE(c.name);
        AviParams params;
        params.video = AviVideo::Bgr24;
        params.width = c.width;
        params.height = c.height;
        params.fpsNum = c.fpsNum;
        params.fpsDen = c.fpsDen;
        params.pcm.sampleRate = c.sampleRate;
        params.pcm.channels = c.channels;
        params.pcm.bitsPerSample = c.bits;
        params.durationMs = 2000;
        kvtest::AviLayout layout;
        // Planned from the same params as the file, so its frame count can serve as the reference
        // for the duration.
        layout = kvtest::PlanAvi(params);
        const std::string path = WriteAviFixture(c.name, params);

        CnvMediaInfo info;
        ASSERT_EQ(S_OK, Analyse(path, info));
        EXPECT_EQ(1, info.hasVideo);
        EXPECT_EQ(c.width, info.width);
        EXPECT_EQ(c.height, info.height);
        EXPECT_NEAR(c.frameRate, info.frameRate, 0.005);
        EXPECT_EQ(1, info.hasAudio);
        EXPECT_EQ(static_cast<uint32_t>(c.sampleRate), info.sampleRate);
        EXPECT_EQ(static_cast<uint32_t>(c.channels), info.channels);
        EXPECT_EQ(static_cast<uint32_t>(c.bits), info.bitsPerSample);
        // The stream is as long as its frames.
        const int64_t expected = static_cast<int64_t>(layout.frames) * 10000000LL * c.fpsDen / c.fpsNum;
        // Times are in units of 100 ns. For 50 frames at 25/1 the expected value is 50 * 10000000
        // * 1 / 25 = 20000000, and the tolerance of 400000 is 40 ms, one frame at that rate.
        EXPECT_NEAR(static_cast<double>(expected), static_cast<double>(info.duration), 400000.0);
        // Both streams begin at 0: the resizer reports no time 0 (its start stays 0), the
        // audio filter reports it.
        EXPECT_EQ(0, info.videoStart);
        EXPECT_EQ(0, info.audioStart);
        // The raw formats the two filters were connected with.
        EXPECT_EQ(24, m_parser.m_videoFormat.bmiHeader.biBitCount);
        EXPECT_EQ(WAVE_FORMAT_PCM, m_parser.m_audioFormat.wFormatTag);
        // Bytes per sample frame: 2 channels of 16 bits give 4, 1 channel of 8 bits gives 1.
        EXPECT_EQ(c.channels * c.bits / 8, m_parser.m_audioFormat.nBlockAlign);
    }
    // The analysis graph is dumped while logging is on.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dump.c_str()));
    const std::string log = kvtest::ReadLogText();
    // The log is restarted only in SetUp, so both cases write to it and each line must occur once
    // per case.
    EXPECT_EQ(2, kvtest::CountOf(log, "CVideoParser::ParseVideoFile - Has video"));
    EXPECT_EQ(2, kvtest::CountOf(log, "CVideoParser::ParseVideoFile - Has audio"));
    EXPECT_EQ(2, kvtest::CountOf(log, "CVideoParser::ParseVideoFile - Parse done!"));
}

TEST_F(VideoParserTest, VideoOnlyAviLeavesTheAudioFieldsAsTheyWere)
{
    AviParams params;
    params.audio = false;
    params.width = 320;
    params.height = 240;
    const std::string path = WriteAviFixture("silent.avi", params);

    CnvMediaInfo info;
    ASSERT_EQ(S_OK, Analyse(path, info));
    EXPECT_EQ(1, info.hasVideo);
    EXPECT_EQ(320, info.width);
    EXPECT_EQ(240, info.height);
    EXPECT_DOUBLE_EQ(25.0, info.frameRate);
    // The flag is written even without audio, while the audio fields below it must keep their
    // marker; a caller has to check the flag before it reads them.
    EXPECT_EQ(0, info.hasAudio);
    EXPECT_FALSE(m_parser.m_hasAudio);
    EXPECT_EQ(0x5A5A5A5Au, info.sampleRate);
    EXPECT_EQ(0x5A5A5A5Au, info.channels);
    EXPECT_EQ(0x5A5A5A5Au, info.bitsPerSample);
    // The params keep their default length here, which comes to one second.
    EXPECT_NEAR(10000000.0, static_cast<double>(info.duration), 400000.0);
    EXPECT_EQ(0, kvtest::CountOf(kvtest::ReadLogText(), "Has audio"));
}

TEST_F(VideoParserTest, WavGivesAudioOnly)
{
    kvtest::WavParams params;
    params.pcm.sampleRate = 48000;
    params.pcm.channels = 1;
    params.pcm.bitsPerSample = 16;
    params.durationMs = 1500;
    const std::string path = m_scratch.File("tone.wav");
    std::string error;
    ASSERT_TRUE(kvtest::WriteWav(path, params, nullptr, &error)) << error;

    CnvMediaInfo info;
    ASSERT_EQ(S_OK, Analyse(path, info));
    EXPECT_EQ(0, info.hasVideo);
    // Without video the width is left alone rather than set to 0, so the marker is still there.
    EXPECT_EQ(0x5A5A5A5A, info.width);
    EXPECT_EQ(1, info.hasAudio);
    EXPECT_EQ(48000u, info.sampleRate);
    EXPECT_EQ(1u, info.channels);
    EXPECT_EQ(16u, info.bitsPerSample);
    EXPECT_EQ(0, info.audioStart);
    // 1500 ms are 15000000 units; the tolerance is 10 ms, tighter than for AVI because no frame
    // length is involved.
    EXPECT_NEAR(15000000.0, static_cast<double>(info.duration), 100000.0);
}

TEST_F(VideoParserTest, CutAviIsAnalysedAsFarAsItGoes)
{
    AviParams params;
    params.durationMs = 2000;
    // The layout has to be known before the file is written, since the cut is the midpoint between
    // two of its offsets: chunks from 4000 and an index at 104000 would put it at 54000.
    kvtest::AviLayout layout = kvtest::PlanAvi(params);
    // Cut inside the movi list: the index is gone and the last frames with it.
    params.damage.truncateAt = layout.firstChunkOffset + (layout.idx1Offset - layout.firstChunkOffset) / 2;
    const std::string path = WriteAviFixture("cut.avi", params);

    CnvMediaInfo info;
    // The splitter reads the chunks up to the cut without the index.
    ASSERT_EQ(S_OK, Analyse(path, info));
    EXPECT_EQ(1, info.hasVideo);
    EXPECT_EQ(params.width, info.width);
    EXPECT_EQ(params.height, info.height);
    EXPECT_DOUBLE_EQ(25.0, info.frameRate);
    EXPECT_EQ(1, info.hasAudio);
    EXPECT_EQ(44100u, info.sampleRate);
    // How much of the length survives the cut is left open; it may be anything from 0 to the full
    // two seconds plus one frame.
    EXPECT_GE(info.duration, 0);
    EXPECT_LE(info.duration, 20000000 + 400000);
    EXPECT_EQ(1, kvtest::CountOf(kvtest::ReadLogText(), "Parse done!"));
}

TEST_F(VideoParserTest, FilesThatAreNoMediaFailAtTheRenderWithOneLogLine)
{
    struct NoMedia {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> garbage(4096);
    // A fixed formula keeps the bytes the same in every run: index 0 gives 13 >> 3 = 1, index 1
    // gives 7932 >> 3 = 991, which the cast cuts to 223.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>((i * 7919u + 13u) >> 3);
    const NoMedia files[] = {{"one.avi", {0x52}}, {"garbage.avi", garbage}};
    for (const NoMedia& f : files) {
        SCOPED_TRACE(f.name);
        // Restarted for each file, so that the counts of one below speak of this file alone.
        kvtest::RestartLog();
        const std::string path = m_scratch.File(f.name);
        ASSERT_TRUE(kvtest::WriteFileBytes(path, f.bytes));
        CnvMediaInfo info;
        const HRESULT hr = Analyse(path, info);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        char code[16];
        // Eight upper-case digits with leading zeros, as the log line has them: E_FAIL becomes
        // "80004005".
        snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
        const std::string log = kvtest::ReadLogText();
        // Ties the returned code to the logged one: the line must carry the very HRESULT that
        // ParseVideoFile gave back.
        EXPECT_EQ(1, kvtest::CountOf(log, std::string(kRenderFailedLine) + code)) << log;
        EXPECT_EQ(1, kvtest::CountOf(log, "CVideoParser::ParseVideoFile - Parsing " + path));
        EXPECT_EQ(0, kvtest::CountOf(log, "Parse done!"));
        EXPECT_EQ(0x5A, info.hasVideo);  // untouched
    }
}

TEST_F(VideoParserTest, SecondRunOnOneParserClearsTheFirstResults)
{
    AviParams params;
    const std::string avi = WriteAviFixture("av.avi", params);
    kvtest::WavParams wav;
    const std::string wavPath = m_scratch.File("tone.wav");
    ASSERT_TRUE(kvtest::WriteWav(wavPath, wav));

    CnvMediaInfo info;
    ASSERT_EQ(S_OK, Analyse(avi, info));
    // Makes sure the first run really set the video results; otherwise finding them cleared after
    // the second would prove nothing.
    ASSERT_TRUE(m_parser.m_hasVideo);
    ASSERT_EQ(S_OK, Analyse(wavPath, info));
    EXPECT_FALSE(m_parser.m_hasVideo);
    // The format is checked on the parser itself, because Analyse refills info with markers but
    // does nothing to reset the parser.
    EXPECT_EQ(0, m_parser.m_videoFormat.bmiHeader.biWidth);
    EXPECT_EQ(0, m_parser.m_videoFormat.AvgTimePerFrame);
    EXPECT_TRUE(m_parser.m_hasAudio);
}

struct RateCase {
    REFERENCE_TIME avgTimePerFrame;
    LONG biHeight;
    double frameRate;
    int32_t height;
};

TEST(VideoParserResults, FrameRateAndHeightAsTheTaskTakesThem)
{
    // A positive frame time gives 10000000 / time, so 200000 becomes 50 frames per second; zero
    // and negative times fall back to 25. A negative biHeight, which marks a top-down picture, is
    // reported as its absolute value.
    const RateCase cases[] = {
        {0, 480, 25.0, 480},
        {400000, -480, 25.0, 480},
        {200000, 576, 50.0, 576},
        {333667, -240, 10000000.0 / 333667, 240},
        {-5, 2, 25.0, 2},
    };
    for (const RateCase& c : cases) {
        CVideoParser parser;
        // The results are set by hand, so FillMediaInfo is tested alone, without a file or a
        // graph.
        parser.m_hasVideo = TRUE;
        parser.m_videoFormat.AvgTimePerFrame = c.avgTimePerFrame;
        parser.m_videoFormat.bmiHeader.biWidth = 640;
        parser.m_videoFormat.bmiHeader.biHeight = c.biHeight;
        parser.m_videoStart = 1234;
        parser.m_duration = 99;
        CnvMediaInfo info = {};
        parser.FillMediaInfo(info);
        EXPECT_DOUBLE_EQ(c.frameRate, info.frameRate) << c.avgTimePerFrame;
        EXPECT_EQ(c.height, info.height);
        EXPECT_EQ(640, info.width);
        EXPECT_EQ(1234, info.videoStart);
        EXPECT_EQ(99, info.duration);
        EXPECT_EQ(0, info.hasAudio);
    }
}

TEST(FirstSamplePoll, GivesUpAfter102CallsAndStopsAtTheFirstSuccess)
{
    int calls = 0;
    REFERENCE_TIME time = -1;
    // The return value is the number of calls made. When every call fails, the caller's time keeps
    // its old value, here -1.
    EXPECT_EQ(102, PollFirstSampleTime([&](REFERENCE_TIME*) { ++calls; return E_FAIL; }, &time));
    EXPECT_EQ(102, calls);
    EXPECT_EQ(-1, time);

    calls = 0;
    EXPECT_EQ(3, PollFirstSampleTime(
                     [&](REFERENCE_TIME* t) {
                         // The first two calls fail and the third delivers, so the poll must
                         // return 3 and pass on the time written in that call.
                         if (++calls < 3)
                             return E_FAIL;
                         *t = 4000000;
                         return S_OK;
                     },
                     &time));
    EXPECT_EQ(4000000, time);
}

TEST(FirstSamplePoll, DispatchesTheThreadsMessagesWhileWaiting)
{
    // No list is needed, since the poke message is counted without looking up a task.
    kvtest::CTaskStateWindow window(nullptr);
    ASSERT_NE(nullptr, window.Handle());
    int calls = 0;
    PollFirstSampleTime(
        [&](REFERENCE_TIME*) {
            // Call 1 fails. Call 2 posts the message but still sees no poke, because posting only
            // queues it. The wait before call 3 has to dispatch it, so call 3 succeeds; a poll
            // that merely slept would run on to its limit.
            if (++calls == 2)
                PostMessageA(window.Handle(), WM_USER + 1, 0, 0);
            return window.PokesSeen() > 0 ? S_OK : E_FAIL;
        },
        nullptr);
    EXPECT_EQ(1, window.PokesSeen());
    EXPECT_EQ(3, calls);
}

// A filter for the analysis's first-sample wait: with or without IFirstSampleGate, its first
// sample arrived or not. Lives on the stack; references are not counted.
class CGateStub : public IFirstSampleGate {
public:
    // The event is manual-reset: once set it stays set, however often it is waited on.
    CGateStub(bool hasGate, bool arrived)
        : m_hasGate(hasGate), m_event(CreateEventW(nullptr, TRUE, arrived ? TRUE : FALSE, nullptr))
    {
    }
    virtual ~CGateStub() { CloseHandle(m_event); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // Without the gate only IUnknown is answered, which is how the stub plays a filter that
        // lacks the interface.
        if (riid == IID_IUnknown || (m_hasGate && riid == IID_IFirstSampleGate)) {
            *ppv = static_cast<IFirstSampleGate*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed values, as the stub's life is bound to its scope; for the same reason QueryInterface
    // hands out the pointer without adding a reference.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetFirstSample(REFERENCE_TIME*) override { return E_NOTIMPL; }
    // The handle still belongs to the stub, whose destructor closes it, so a caller may wait on it
    // but must not close it.
    STDMETHODIMP GetFirstSampleEvent(HANDLE* event) override
    {
        *event = m_event;
        return S_OK;
    }

private:
    bool m_hasGate;
    HANDLE m_event;
};

// expectArrived and expectTime are separate because the gate can open while the question for the
// time still fails; arrival is then true and the time stays at -1.
struct GateCase {
    const char* name;
    bool hasGate;
    bool arrived;       // the gate's event is set before the wait
    bool getSucceeds;   // GetFirstSampleTime's answer: 4000000, or E_FAIL
    bool expectArrived;
    REFERENCE_TIME expectTime;
};

// The wait ends on the gate's event and then asks once: a video whose first picture starts at
// 0 (the resizer's GetFirstSampleTime refuses it) leaves its start 0 without the poll's second.
// A gate that never opens lasts the poll's span and is asked once at its end.
TEST(FirstSampleWait, EndsOnTheGatesEventAndAsksOnce)
{
    // In the first case the open gate decides the result although the callback fails. In the third
    // there is no gate, so the poll runs and its first call already succeeds. In the last the
    // event stays unset, the wait runs out, and the one late call fails too.
    const GateCase cases[] = {
        {"video starting at 0", true, true, false, true, -1},
        {"positive start", true, true, true, true, 4000000},
        {"no gate: the poll", false, false, true, true, 4000000},
        {"a gate that never opens", true, false, false, false, -1},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stub for each case, so no event state carries over to the next.
        CGateStub filter(c.hasGate, c.arrived);
        int calls = 0;
        REFERENCE_TIME time = -1;
        const bool arrived = AwaitFirstSampleTime(
            &filter,
            [&](REFERENCE_TIME* t) {
                ++calls;
                if (!c.getSucceeds)
                    return E_FAIL;
                *t = 4000000;
                return S_OK;
            },
            &time);
        EXPECT_EQ(c.expectArrived, arrived);
        // This count tells waiting from polling: in the cases where the callback fails, a poll
        // would have called it 102 times.
        EXPECT_EQ(1, calls);
        EXPECT_EQ(c.expectTime, time);
    }
}

}  // namespace

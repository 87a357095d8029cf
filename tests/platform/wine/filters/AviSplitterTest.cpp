// The AVI splitter stand-in inside Wine's graph builder: RenderFile picks it for files of
// uncompressed RGB and PCM and leaves other files to the system's splitter; what reaches a sink
// is the stored pictures and sound, timed; segments, a seek after the end and cut files.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/wine/filters/PlatformFilterIds.h"
#include "tests/support/AviWriter.h"
#include "tests/support/GraphRun.h"
#include "tests/support/TestScratch.h"
#include "tests/support/TestSink.h"

namespace kvtest {
namespace {

using Microsoft::WRL::ComPtr;

// Reference time counts units of 100 ns, so a millisecond is 10000 of them and a 40 ms picture
// lasts 400000.
const REFERENCE_TIME kMs = 10000;

// Makes the sound expected from sample 0 on. The length is turned into whole sample frames,
// rounding down: 2000 ms at 44100 Hz would be 88200.
std::vector<uint8_t> PcmBytes(const PcmFormat &format, uint32_t durationMs)
{
    std::vector<uint8_t> out;
    AppendPcm(format, 0, uint64_t(durationMs) * uint64_t(format.sampleRate) / 1000, out);
    return out;
}

class AviSplitterInGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(m_com.Result())) << HResultText(m_com.Result());
        CScratchDir dir = ScratchForCurrentTest();
        ASSERT_TRUE(dir.Ok()) << dir.Error();
        m_path = dir.File("source.avi");
        // 2000 ms at 40 ms a picture gives 50 pictures. Tests may change m_params after this, but
        // before WriteAndRender, which writes the file from it.
        m_params.width = 64;
        m_params.height = 48;
        m_params.durationMs = 2000;
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
        ASSERT_EQ(S_OK, hr) << HResultText(hr);
    }

    HRESULT WriteAndRender()
    {
        std::string error;
        // The function returns an HRESULT, so it cannot use ASSERT; the failure is recorded here
        // and E_FAIL tells the caller to stop.
        if (!WriteAvi(m_path, m_params, &m_layout, &error)) {
            ADD_FAILURE() << error;
            return E_FAIL;
        }
        // The order of the pins fixes the numbers used with Stats: 0 is video and 1 is audio. The
        // sink joins the graph before RenderFile so that the graph builder can connect the streams
        // to it instead of adding renderers.
        HRESULT hr = CTestSink::Create({{L"Video", AcceptMajorType(MEDIATYPE_Video), true},
                                        {L"Audio", AcceptMajorType(MEDIATYPE_Audio), true}},
                                       m_sink.ReleaseAndGetAddressOf());
        if (SUCCEEDED(hr))
            hr = m_graph->AddFilter(m_sink.Get(), L"Test sink");
        if (FAILED(hr))
            return hr;
        bool timedOut = false;
        IGraphBuilder *graph = m_graph.Get();
        // The lambda captures by value, so it has its own copy of the path for as long as the call
        // runs.
        const std::wstring file = Widen(m_path);
        hr = CallWithDeadline([=]() { return graph->RenderFile(file.c_str(), nullptr); }, 30000, &timedOut);
        // After a timeout there is no real result from RenderFile, so E_ABORT is returned in its
        // place.
        return timedOut ? E_ABORT : hr;
    }

    // The stand-in in the graph, or null.
    ComPtr<IBaseFilter> Splitter()
    {
        ComPtr<IEnumFilters> filters;
        ComPtr<IBaseFilter> filter;
        if (FAILED(m_graph->EnumFilters(&filters)))
            return nullptr;
        // Each turn releases the filter from the previous one before taking the next, so only a
        // match leaves the loop with a reference held.
        while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            CLSID clsid = GUID_NULL;
            if (SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_KvAviSplitter)
                return filter;
        }
        return nullptr;
    }

    ComPtr<IMediaSeeking> VideoSeeking()
    {
        ComPtr<IBaseFilter> splitter = Splitter();
        ComPtr<IPin> pin;
        ComPtr<IMediaSeeking> seeking;
        if (splitter && SUCCEEDED(splitter->FindPin(L"Stream 00", &pin)))
            pin.As(&seeking);
        return seeking;
    }

    // Puts the samples together in order of arrival, which compares the bytes without regard to
    // how they were divided.
    std::vector<uint8_t> Joined(const SinkPinStats &stats, size_t from = 0)
    {
        std::vector<uint8_t> all;
        for (size_t i = from; i < stats.records.size(); ++i)
            all.insert(all.end(), stats.records[i].data.begin(), stats.records[i].data.end());
        return all;
    }

    // The stored pictures from `first`, timed from `segmentStart`, are what the sink got from
    // record `from` on.
    void ExpectPictures(const SinkPinStats &video, size_t from, int first, int count, REFERENCE_TIME segmentStart)
    {
        // The total must match exactly, so a surplus picture at the end fails as well as a missing
        // one. It also keeps the indexing below in range.
        ASSERT_EQ(video.records.size(), from + size_t(count));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE("picture " + std::to_string(first + i));
            const ReceivedSample &record = video.records[from + size_t(i)];
            EXPECT_EQ(record.data, AviFrameBytes(m_params, first + i));
            // Times are relative to the segment, so picture 10 in a segment from 410 ms starts at
            // 400 - 410 = -10 ms.
            EXPECT_EQ(record.start, (first + i) * 40 * kMs - segmentStart);
            EXPECT_EQ(record.stop, (first + i + 1) * 40 * kMs - segmentStart);
            // Only the first picture of a segment is marked as a break in the stream.
            EXPECT_EQ(record.discontinuity, i == 0);
        }
    }

    // Declared first and so destroyed last: the graph and sink pointers below must be released
    // while COM is still initialised.
    CComScope m_com;
    AviParams m_params;
    AviLayout m_layout;
    std::string m_path;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<CTestSink> m_sink;
};

TEST_F(AviSplitterInGraph, HandsOutEveryPictureAndTheSoundAsStored)
{
    ASSERT_EQ(S_OK, WriteAndRender());
    ASSERT_TRUE(Splitter() != nullptr) << "RenderFile did not choose the stand-in";
    // The media type is agreed when the pins connect, so it can be checked before anything runs.
    const SinkPinStats before = m_sink->Stats(0);
    ASSERT_TRUE(before.connected);
    EXPECT_TRUE(before.connectionType.subtype == MEDIASUBTYPE_RGB24);
    const VIDEOINFOHEADER *vih = before.connectionType.VideoInfo();
    ASSERT_NE(nullptr, vih);
    EXPECT_EQ(64, vih->bmiHeader.biWidth);
    EXPECT_EQ(48, vih->bmiHeader.biHeight);
    EXPECT_EQ(40 * kMs, vih->AvgTimePerFrame);
    ComPtr<IMediaSeeking> seeking = VideoSeeking();
    ASSERT_TRUE(seeking);
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(2000 * kMs, duration);

    GraphRunResult run = RunGraphUntilDone(m_graph.Get(), 60000);
    ASSERT_TRUE(run.completed) << HResultText(run.runHr) << " " << HResultText(run.abortHr);
    const SinkPinStats video = m_sink->Stats(0), audio = m_sink->Stats(1);
    ExpectPictures(video, 0, 0, int(m_layout.frames), 0);
    EXPECT_EQ(Joined(audio), PcmBytes(m_params.pcm, m_params.durationMs));
    // Sound times follow the bytes before each sample.
    int64_t bytes = 0;
    // Each start comes from the total of bytes so far, not from adding up durations, so rounding
    // cannot build up. At 176400 bytes a second, 7056 bytes would put the next sample at 400000.
    const int64_t perSecond = m_params.pcm.BytesPerSecond();
    for (size_t i = 0; i < audio.records.size(); ++i) {
        EXPECT_EQ(audio.records[i].start, bytes * 10000000 / perSecond) << "sound sample " << i;
        bytes += audio.records[i].length;
    }
    EXPECT_EQ(1, video.endOfStreamCalls);
    EXPECT_EQ(1, audio.endOfStreamCalls);
}

TEST_F(AviSplitterInGraph, LeavesOtherFilesToTheSystemSplitter)
{
    m_params.video = AviVideo::Yuy2;
    ASSERT_EQ(S_OK, WriteAndRender());
    EXPECT_TRUE(Splitter() == nullptr);
    EXPECT_TRUE(m_sink->Stats(0).connected);
    EXPECT_TRUE(m_sink->Stats(1).connected);
}

// A segment starts at the picture that holds its start (timed from the start, so it may begin
// a little before zero) and at the sound block that holds it.
TEST_F(AviSplitterInGraph, SegmentStartsAtThePictureAndSoundThatHoldIt)
{
    ASSERT_EQ(S_OK, WriteAndRender());
    // 400 to 1200 ms covers pictures 10 to 29. 410 ms lies within picture 10 and 1190 ms within
    // picture 29, so the count is the same. 1960 ms is the start of picture 49, the last one, and
    // the stop lies beyond the end.
    const struct {
        REFERENCE_TIME start, stop;
        int firstPicture, pictures;
    } cases[] = {{400 * kMs, 1200 * kMs, 10, 20}, {410 * kMs, 1190 * kMs, 10, 20}, {1960 * kMs, 5000 * kMs, 49, 1}};
    const int64_t perSecond = m_params.pcm.BytesPerSecond(), block = m_params.pcm.BlockAlign();
    const std::vector<uint8_t> sound = PcmBytes(m_params.pcm, m_params.durationMs);
    for (const auto &c : cases) {
        SCOPED_TRACE("segment from " + std::to_string(c.start / kMs) + " ms");
        // All the segments run through the same graph and sink, so the records of the last run
        // must go before counting from 0 again.
        m_sink->ResetCounts();
        ComPtr<IMediaSeeking> seeking = VideoSeeking();
        ASSERT_TRUE(seeking);
        LONGLONG start = c.start, stop = c.stop;
        ASSERT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                              AM_SEEKING_AbsolutePositioning));
        GraphRunResult run = RunGraphUntilDone(m_graph.Get(), 60000);
        ASSERT_TRUE(run.completed) << HResultText(run.runHr);
        const SinkPinStats video = m_sink->Stats(0), audio = m_sink->Stats(1);
        ExpectPictures(video, 0, c.firstPicture, c.pictures, c.start);

        // Rounds down to a whole block, so the block holding the start is included; with 4-byte
        // blocks, byte 72325 would become 72324.
        const int64_t firstByte = c.start * perSecond / 10000000 / block * block;
        // The stop is rounded up to take in the block that holds it, then limited to the sound
        // there is, which matters for the segment that stops at 5000 ms.
        const int64_t endByte = std::min<int64_t>(int64_t(sound.size()),
                                                  (c.stop * perSecond / 10000000 + block - 1) / block * block);
        EXPECT_EQ(Joined(audio), std::vector<uint8_t>(sound.begin() + firstByte, sound.begin() + endByte));
        ASSERT_FALSE(audio.records.empty());
        // The first block may begin before the segment does, which makes its start zero or
        // slightly negative, as with the pictures.
        EXPECT_EQ(audio.records[0].start, firstByte * 10000000 / perSecond - c.start);
    }
}

// Seeking after both streams ended, while paused, flushes and delivers the new segment.
TEST_F(AviSplitterInGraph, SeekWhilePausedAfterTheEndDeliversTheNewSegment)
{
    ASSERT_EQ(S_OK, WriteAndRender());
    ComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, m_graph.As(&control));
    // Pausing already starts the streaming. The wait below needs the sink to take every sample
    // without the graph running, so that both streams reach their end first.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    ASSERT_TRUE(m_sink->WaitAllEnded(30000));
    ComPtr<IMediaSeeking> seeking = VideoSeeking();
    ASSERT_TRUE(seeking);
    LONGLONG start = 1000 * kMs;
    // Only the start moves; with no positioning for the stop, the segment still runs to the end of
    // the file.
    ASSERT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    GraphRunResult run = RunGraphUntilDone(m_graph.Get(), 60000);
    ASSERT_TRUE(run.completed) << HResultText(run.runHr);
    const SinkPinStats video = m_sink->Stats(0), audio = m_sink->Stats(1);
    EXPECT_EQ(1, video.flushes);
    EXPECT_EQ(1, audio.flushes);
    // The counts are not reset here, so the first pass stays in front: records 0 to 49 are the old
    // pictures, and the new segment begins at record 50 with picture 25.
    ExpectPictures(video, m_layout.frames, 25, 25, 1000 * kMs);
    const std::vector<uint8_t> sound = PcmBytes(m_params.pcm, m_params.durationMs);
    const std::vector<uint8_t> all = Joined(audio);
    // The seek goes to the middle of 2000 ms, so the second pass adds half the sound again; the
    // next check compares that added tail with the second half.
    ASSERT_EQ(all.size(), sound.size() + sound.size() / 2);
    EXPECT_TRUE(std::equal(sound.begin() + sound.size() / 2, sound.end(), all.begin() + sound.size()));
}

TEST_F(AviSplitterInGraph, CutFileDeliversWhatItHoldsAndEnds)
{
    const AviLayout whole = PlanAvi(m_params);
    // Halfway between the first chunk and the index: some chunks remain whole, and there is no
    // index at all.
    const uint64_t cut = (whole.firstChunkOffset + whole.idx1Offset) / 2;
    m_params.damage.truncateAt = cut;
    ASSERT_EQ(S_OK, WriteAndRender());
    ASSERT_TRUE(Splitter() != nullptr);
    GraphRunResult run = RunGraphUntilDone(m_graph.Get(), 60000);
    ASSERT_TRUE(run.completed) << HResultText(run.runHr) << " " << HResultText(run.abortHr);
    AviParams undamaged = m_params;
    // The expected content is worked out from the whole file's layout, so the cut is taken out of
    // the copy and passed separately.
    undamaged.damage = FileDamage();
    const AviPrefix prefix = AviContentWithin(undamaged, cut);
    // Without this the comparisons below would also hold for a file from which nothing was
    // delivered.
    ASSERT_GT(prefix.frames, 0u);
    EXPECT_EQ(uint64_t(m_sink->Stats(0).samples), prefix.frames);
    EXPECT_EQ(uint64_t(m_sink->Stats(1).bytes), prefix.audioBytes);
}

TEST_F(AviSplitterInGraph, FileThatIsNoAviIsNotRendered)
{
    // Garbage from byte 0 covers the RIFF and AVI ids, so nothing marks the file as an AVI.
    m_params.damage.garbageAt = 0;
    m_params.damage.garbageBytes = 64;
    // A failure to write the file would also return an error here, but WriteAndRender reports that
    // as a test failure of its own.
    EXPECT_TRUE(FAILED(WriteAndRender()));
    EXPECT_TRUE(Splitter() == nullptr);
}

}  // namespace
}  // namespace kvtest

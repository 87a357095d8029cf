// Wine's filter graph renders generated AVI files through its GStreamer-based splitter into
// a sink built here; the sink must see every frame and every audio byte of the file, and a
// truncated file must end in a clean error or a short stream, never in a hang.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>

#include "tests/support/AviWriter.h"
#include "tests/support/GraphRun.h"
#include "tests/support/TestScratch.h"
#include "tests/support/TestSink.h"

namespace kvtest {
namespace {

using Microsoft::WRL::ComPtr;

const DWORD kBuildDeadlineMs = 30000;
const DWORD kRunDeadlineMs = 60000;

enum class Build { RenderFile, SourceThenRenderPins };

struct SmokeCase {
    const char *name;
    const CLSID *graphClsid;
    Build build;
    AviVideo video;
    int rate, channels, bits;
};

const SmokeCase kCases[] = {
    {"render_file_bgr24_s16_stereo", &CLSID_FilterGraph, Build::RenderFile, AviVideo::Bgr24, 44100, 2, 16},
    {"source_pins_bgr24_s16_stereo", &CLSID_FilterGraph, Build::SourceThenRenderPins, AviVideo::Bgr24, 44100, 2, 16},
    {"no_thread_graph_bgr24_u8_mono", &CLSID_FilterGraphNoThread, Build::RenderFile, AviVideo::Bgr24, 22050, 1, 8},
    {"render_file_yuy2_s16_mono", &CLSID_FilterGraph, Build::RenderFile, AviVideo::Yuy2, 48000, 1, 16},
};

AviParams SmokeParams(const SmokeCase &c)
{
    AviParams p;
    p.video = c.video;
    p.width = 160;
    p.height = 120;
    p.fpsNum = 25;
    p.fpsDen = 1;
    p.durationMs = 2000;
    p.audio = true;
    p.pcm.sampleRate = c.rate;
    p.pcm.channels = c.channels;
    p.pcm.bitsPerSample = c.bits;
    return p;
}

// Video as RGB24 (what the pattern reader understands), audio as PCM.
HRESULT CreateSink(ComPtr<CTestSink> &sink)
{
    std::vector<SinkPinSpec> pins = {
        {L"Video", AcceptSubtype(MEDIATYPE_Video, MEDIASUBTYPE_RGB24), true},
        {L"Audio", AcceptSubtype(MEDIATYPE_Audio, MEDIASUBTYPE_PCM), true},
    };
    return CTestSink::Create(pins, sink.ReleaseAndGetAddressOf());
}

HRESULT RenderEveryOutput(IGraphBuilder *graph, IBaseFilter *source)
{
    ComPtr<IEnumPins> pins;
    HRESULT hr = source->EnumPins(&pins);
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pin;
    int rendered = 0;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION dir;
        if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT)
            continue;
        if (FAILED(hr = graph->Render(pin.Get())))
            return hr;
        ++rendered;
    }
    return rendered ? S_OK : VFW_E_CANNOT_RENDER;
}

// A graph with the sink already in it, and a fixture file in the test's scratch folder.
class WineGraphTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(m_com.Result())) << HResultText(m_com.Result()); }

    void WriteFixture(const AviParams &params, const char *name)
    {
        CScratchDir dir = ScratchForCurrentTest();
        ASSERT_TRUE(dir.Ok()) << dir.Error();
        m_path = dir.File(name);
        std::string error;
        ASSERT_TRUE(WriteAvi(m_path, params, nullptr, &error)) << error;
    }

    void MakeGraph(const CLSID &graphClsid)
    {
        HRESULT hr = CoCreateInstance(graphClsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
        ASSERT_EQ(S_OK, hr) << HResultText(hr);
        ASSERT_EQ(S_OK, CreateSink(m_sink));
        ASSERT_EQ(S_OK, m_graph->AddFilter(m_sink.Get(), L"Test sink"));
    }

    // Builds the graph from the file to the sink; false in *timedOut when it did not finish.
    HRESULT BuildFromFixture(Build build, bool *timedOut)
    {
        IGraphBuilder *graph = m_graph.Get();
        std::wstring file = Widen(m_path);
        return CallWithDeadline(
            [=]() {
                if (build == Build::RenderFile)
                    return graph->RenderFile(file.c_str(), nullptr);
                ComPtr<IBaseFilter> source;
                HRESULT hr = graph->AddSourceFilter(file.c_str(), L"Source", &source);
                return FAILED(hr) ? hr : RenderEveryOutput(graph, source.Get());
            },
            kBuildDeadlineMs, timedOut);
    }

    CComScope m_com;
    std::string m_path;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<CTestSink> m_sink;
};

class WineGraphSmoke : public WineGraphTest, public ::testing::WithParamInterface<SmokeCase> {};

TEST_P(WineGraphSmoke, SinkSeesEveryFrameAndAudioByte)
{
    const SmokeCase &c = GetParam();
    AviParams params = SmokeParams(c);
    AviLayout layout = PlanAvi(params);
    ASSERT_NO_FATAL_FAILURE(WriteFixture(params, "smoke.avi"));
    ASSERT_NO_FATAL_FAILURE(MakeGraph(*c.graphClsid));

    bool timedOut = false;
    HRESULT hr = BuildFromFixture(c.build, &timedOut);
    ASSERT_FALSE(timedOut) << "building the graph did not finish";
    ASSERT_TRUE(SUCCEEDED(hr)) << HResultText(hr);
    // Intelligent connect prefers the sink already in the graph for both streams.
    SinkPinStats video = m_sink->Stats(0), audio = m_sink->Stats(1);
    ASSERT_TRUE(video.connected) << "the video stream did not reach the sink";
    ASSERT_TRUE(audio.connected) << "the audio stream did not reach the sink";
    const VIDEOINFOHEADER *vih = video.connectionType.VideoInfo();
    ASSERT_NE(nullptr, vih);
    EXPECT_EQ(params.width, vih->bmiHeader.biWidth);
    EXPECT_EQ(params.height, std::abs(vih->bmiHeader.biHeight));
    EXPECT_EQ(24, vih->bmiHeader.biBitCount);
    const WAVEFORMATEX *wfx = audio.connectionType.WaveFormat();
    ASSERT_NE(nullptr, wfx);
    EXPECT_EQ(params.pcm.sampleRate, static_cast<int>(wfx->nSamplesPerSec));
    EXPECT_EQ(params.pcm.channels, wfx->nChannels);
    EXPECT_EQ(params.pcm.bitsPerSample, wfx->wBitsPerSample);

    GraphRunResult run = RunGraphUntilDone(m_graph.Get(), kRunDeadlineMs);
    ASSERT_TRUE(SUCCEEDED(run.runHr)) << HResultText(run.runHr);
    ASSERT_FALSE(run.timedOut) << "no EC_COMPLETE within " << kRunDeadlineMs << " ms";
    ASSERT_TRUE(run.completed) << "graph aborted with " << HResultText(run.abortHr);
    EXPECT_EQ(S_OK, run.stopHr) << HResultText(run.stopHr);
    EXPECT_EQ(1, m_sink->CompleteNotifications());

    video = m_sink->Stats(0);
    audio = m_sink->Stats(1);
    EXPECT_GE(video.endOfStreamCalls, 1);
    EXPECT_GE(audio.endOfStreamCalls, 1);

    // Every frame once, in order, each the picture the writer made (RGB24 of the same size
    // as the BGR24 source, so the byte count matches the file's too).
    int stride = DibStride(params.width, 24);
    ASSERT_EQ(static_cast<int64_t>(layout.frames), video.samples);
    EXPECT_EQ(static_cast<int64_t>(layout.frames) * stride * params.height, video.bytes);
    bool bottomUp = vih->bmiHeader.biHeight > 0;
    for (size_t i = 0; i < video.records.size(); ++i) {
        const ReceivedSample &s = video.records[i];
        ASSERT_EQ(static_cast<size_t>(stride * params.height), s.data.size()) << "frame " << i;
        EXPECT_EQ(static_cast<int>(i), ReadFrameIndexBgr24(s.data.data(), params.width, params.height, stride, bottomUp))
            << "frame " << i;
        if (params.video == AviVideo::Bgr24) {
            EXPECT_TRUE(s.data == AviFrameBytes(params, static_cast<int>(i))) << "frame " << i;
        }
        ASSERT_TRUE(s.timeValid) << "frame " << i;
        EXPECT_NEAR(static_cast<double>(i) * 400000.0, static_cast<double>(s.start), 10000.0) << "frame " << i;
    }

    // The audio arrives byte for byte: PCM passes through the splitter unchanged.
    EXPECT_EQ(static_cast<int64_t>(layout.audioBytes), audio.bytes);
    std::vector<uint8_t> received;
    for (const ReceivedSample &r : audio.records)
        received.insert(received.end(), r.data.begin(), r.data.end());
    std::vector<uint8_t> expected;
    AppendPcm(params.pcm, 0, layout.audioSamples, expected);
    EXPECT_TRUE(received == expected) << "audio content differs";
}

INSTANTIATE_TEST_SUITE_P(Cases, WineGraphSmoke, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SmokeCase> &info) { return std::string(info.param.name); });

using WineGraphTruncated = WineGraphTest;

// Worker of the test below, run in a child process: renders the file named by
// KV_WORKER_AVI and leaves at once with 0 (clean error), 1 (rendered) or 2 (RenderFile hung),
// so a hung Wine thread never stays behind in a process that must exit cleanly.
TEST_F(WineGraphTruncated, DISABLED_HeaderCutWorker)
{
    char file[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("KV_WORKER_AVI", file, sizeof(file));
    if (n == 0 || n >= sizeof(file))
        GTEST_SKIP() << "run by FileCutInsideTheHeaderFailsToRender only";
    m_path = file;
    ASSERT_NO_FATAL_FAILURE(MakeGraph(CLSID_FilterGraph));
    bool timedOut = false;
    HRESULT hr = BuildFromFixture(Build::RenderFile, &timedOut);
    bool connected = m_sink->Stats(0).connected || m_sink->Stats(1).connected;
    printf("worker: RenderFile %s%s%s\n", HResultText(hr).c_str(), timedOut ? " (hung)" : "",
           connected ? " (sink connected)" : "");
    fflush(stdout);
    UINT code = timedOut ? 2 : (FAILED(hr) && !connected ? 0 : 1);
    TerminateProcess(GetCurrentProcess(), code);
}

// Wine's GStreamer parser sometimes never returns from RenderFile on a file cut inside its
// header (a few percent of attempts here). A clean error must come back; a hung attempt is
// isolated in its own process and tried again.
TEST_F(WineGraphTruncated, FileCutInsideTheHeaderFailsToRender)
{
    AviParams params = SmokeParams(kCases[0]);
    params.damage.truncateAt = 100;
    ASSERT_NO_FATAL_FAILURE(WriteFixture(params, "cut.avi"));
    ASSERT_TRUE(SetEnvironmentVariableA("KV_WORKER_AVI", m_path.c_str()));
    const int kAttempts = 3;
    int hung = 0;
    bool clean = false;
    for (int attempt = 0; attempt < kAttempts && !clean; ++attempt) {
        ChildTestRun run = RunTestInChild("WineGraphTruncated.DISABLED_HeaderCutWorker", kBuildDeadlineMs + 15000);
        ASSERT_TRUE(run.started);
        if (run.timedOut || run.exitCode == 2) {
            ++hung;
            continue;
        }
        ASSERT_EQ(0u, run.exitCode) << "a file cut inside its header was rendered";
        clean = true;
    }
    SetEnvironmentVariableA("KV_WORKER_AVI", nullptr);
    EXPECT_TRUE(clean) << "RenderFile hung in all " << kAttempts << " attempts";
    if (hung)
        printf("note: RenderFile hung in %d of the attempts (Wine's parser)\n", hung);
}

// Wine's splitter takes a file cut inside its frames as a short file: it delivers the chunks
// that are whole and ends the stream. The run must end by itself, with only what the file holds.
TEST_F(WineGraphTruncated, FileCutInsideTheFramesEndsWithWhatIsThere)
{
    AviParams params = SmokeParams(kCases[0]);
    AviLayout whole = PlanAvi(params);
    params.damage.truncateAt = whole.fileBytes / 2;
    AviPrefix present = AviContentWithin(params, params.damage.truncateAt);
    ASSERT_GT(present.frames, 0u);
    ASSERT_LT(present.frames, whole.frames);
    ASSERT_NO_FATAL_FAILURE(WriteFixture(params, "cut.avi"));
    ASSERT_NO_FATAL_FAILURE(MakeGraph(CLSID_FilterGraph));
    bool timedOut = false;
    HRESULT hr = BuildFromFixture(Build::RenderFile, &timedOut);
    ASSERT_FALSE(timedOut) << "RenderFile hung on a truncated file";
    ASSERT_TRUE(SUCCEEDED(hr)) << HResultText(hr);

    GraphRunResult run = RunGraphUntilDone(m_graph.Get(), kRunDeadlineMs);
    ASSERT_TRUE(SUCCEEDED(run.runHr)) << HResultText(run.runHr);
    ASSERT_FALSE(run.timedOut) << "the run did not end within " << kRunDeadlineMs << " ms";
    EXPECT_TRUE(run.completed || run.aborted);
    EXPECT_EQ(S_OK, run.stopHr) << HResultText(run.stopHr);

    SinkPinStats video = m_sink->Stats(0), audio = m_sink->Stats(1);
    EXPECT_EQ(static_cast<int64_t>(present.frames), video.samples);
    for (size_t i = 0; i < video.records.size(); ++i)
        EXPECT_TRUE(video.records[i].data == AviFrameBytes(params, static_cast<int>(i))) << "frame " << i;
    EXPECT_GE(audio.bytes, static_cast<int64_t>(present.audioBytes));
    EXPECT_LE(audio.bytes, static_cast<int64_t>(present.audioBytes + present.partialAudioBytes));
}

}  // namespace
}  // namespace kvtest

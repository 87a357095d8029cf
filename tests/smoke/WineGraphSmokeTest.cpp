// Wine's filter graph renders generated AVI files through its GStreamer-based splitter into
// a sink built here; the sink must see every frame and every audio byte of the file, and a
// truncated file must end in a clean error or a short stream, never in a hang.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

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

// Builds the graph from the file to the sink already in it.
HRESULT BuildGraph(IGraphBuilder *graph, Build build, const std::wstring &file, bool *timedOut)
{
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

class WineGraphSmoke : public ::testing::TestWithParam<SmokeCase> {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(m_com.Result())) << HResultText(m_com.Result()); }
    CComScope m_com;
};

TEST_P(WineGraphSmoke, SinkSeesEveryFrameAndAudioByte)
{
    const SmokeCase &c = GetParam();
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    AviParams params = SmokeParams(c);
    AviLayout layout;
    std::string path = dir.File("smoke.avi"), error;
    ASSERT_TRUE(WriteAvi(path, params, &layout, &error)) << error;

    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(*c.graphClsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    ASSERT_EQ(S_OK, hr) << HResultText(hr);
    ComPtr<CTestSink> sink;
    ASSERT_EQ(S_OK, CreateSink(sink));
    ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), L"Test sink"));

    bool timedOut = false;
    hr = BuildGraph(graph.Get(), c.build, Widen(path), &timedOut);
    ASSERT_FALSE(timedOut) << "building the graph did not finish";
    ASSERT_TRUE(SUCCEEDED(hr)) << HResultText(hr);
    // Intelligent connect prefers the sink already in the graph for both streams.
    SinkPinStats video = sink->Stats(0), audio = sink->Stats(1);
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

    GraphRunResult run = RunGraphUntilDone(graph.Get(), kRunDeadlineMs);
    ASSERT_EQ(S_OK, SUCCEEDED(run.runHr) ? S_OK : run.runHr) << HResultText(run.runHr);
    ASSERT_FALSE(run.timedOut) << "no EC_COMPLETE within " << kRunDeadlineMs << " ms";
    ASSERT_TRUE(run.completed) << "graph aborted with " << HResultText(run.abortHr);
    EXPECT_EQ(S_OK, run.stopHr) << HResultText(run.stopHr);
    EXPECT_EQ(1, sink->CompleteNotifications());

    video = sink->Stats(0);
    audio = sink->Stats(1);
    EXPECT_GE(video.endOfStreamCalls, 1);
    EXPECT_GE(audio.endOfStreamCalls, 1);

    // Every frame once, in order, each the picture the writer made (RGB24 of the same size
    // as the BGR24 source, so the byte count matches the file's too).
    int stride = DibStride(params.width, 24);
    ASSERT_EQ(static_cast<int64_t>(layout.frames), video.samples);
    EXPECT_EQ(static_cast<int64_t>(layout.frames) * stride * params.height, video.bytes);
    bool bottomUp = vih->bmiHeader.biHeight > 0;
    for (size_t i = 0; i < video.data.size(); ++i) {
        ASSERT_EQ(static_cast<size_t>(stride * params.height), video.data[i].size()) << "frame " << i;
        EXPECT_EQ(static_cast<int>(i),
                  ReadFrameIndexBgr24(video.data[i].data(), params.width, params.height, stride, bottomUp))
            << "frame " << i;
        if (params.video == AviVideo::Bgr24) {
            EXPECT_TRUE(video.data[i] == AviFrameBytes(params, static_cast<int>(i))) << "frame " << i;
        }
        const SinkSample &s = video.records[i];
        ASSERT_TRUE(s.hasStart) << "frame " << i;
        EXPECT_NEAR(static_cast<double>(i) * 400000.0, static_cast<double>(s.start), 10000.0) << "frame " << i;
    }

    // The audio arrives byte for byte: PCM passes through the splitter unchanged.
    EXPECT_EQ(static_cast<int64_t>(layout.audioBytes), audio.bytes);
    std::vector<uint8_t> received;
    for (const std::vector<uint8_t> &d : audio.data)
        received.insert(received.end(), d.begin(), d.end());
    std::vector<uint8_t> expected;
    AppendPcm(params.pcm, 0, layout.audioSamples, expected);
    EXPECT_TRUE(received == expected) << "audio content differs";
}

INSTANTIATE_TEST_SUITE_P(Cases, WineGraphSmoke, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SmokeCase> &info) { return std::string(info.param.name); });

class WineGraphTruncated : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(m_com.Result())) << HResultText(m_com.Result()); }
    CComScope m_com;
};

TEST_F(WineGraphTruncated, FileCutInsideTheHeaderFailsToRender)
{
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    AviParams params = SmokeParams(kCases[0]);
    params.damage.truncateAt = 100;
    std::string path = dir.File("cut.avi"), error;
    ASSERT_TRUE(WriteAvi(path, params, nullptr, &error)) << error;

    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    ComPtr<CTestSink> sink;
    ASSERT_EQ(S_OK, CreateSink(sink));
    ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), L"Test sink"));
    bool timedOut = false;
    HRESULT hr = BuildGraph(graph.Get(), Build::RenderFile, Widen(path), &timedOut);
    ASSERT_FALSE(timedOut) << "RenderFile hung on a truncated file";
    EXPECT_TRUE(FAILED(hr)) << HResultText(hr);
    EXPECT_FALSE(sink->Stats(0).connected);
    EXPECT_FALSE(sink->Stats(1).connected);
}

// Wine's splitter takes a file cut inside its frames as a short file: it delivers the chunks
// that are whole and ends the stream. The run must end by itself, with only what the file holds.
TEST_F(WineGraphTruncated, FileCutInsideTheFramesEndsWithWhatIsThere)
{
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    AviParams params = SmokeParams(kCases[0]);
    AviLayout whole = PlanAvi(params);
    params.damage.truncateAt = whole.fileBytes / 2;
    AviPrefix present = AviContentWithin(params, params.damage.truncateAt);
    ASSERT_GT(present.frames, 0u);
    ASSERT_LT(present.frames, whole.frames);
    std::string path = dir.File("cut.avi"), error;
    ASSERT_TRUE(WriteAvi(path, params, nullptr, &error)) << error;

    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    ComPtr<CTestSink> sink;
    ASSERT_EQ(S_OK, CreateSink(sink));
    ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), L"Test sink"));
    bool timedOut = false;
    HRESULT hr = BuildGraph(graph.Get(), Build::RenderFile, Widen(path), &timedOut);
    ASSERT_FALSE(timedOut) << "RenderFile hung on a truncated file";
    ASSERT_TRUE(SUCCEEDED(hr)) << HResultText(hr);

    GraphRunResult run = RunGraphUntilDone(graph.Get(), kRunDeadlineMs);
    ASSERT_TRUE(SUCCEEDED(run.runHr)) << HResultText(run.runHr);
    ASSERT_FALSE(run.timedOut) << "the run did not end within " << kRunDeadlineMs << " ms";
    EXPECT_TRUE(run.completed || run.aborted);
    EXPECT_EQ(S_OK, run.stopHr) << HResultText(run.stopHr);

    SinkPinStats video = sink->Stats(0), audio = sink->Stats(1);
    EXPECT_EQ(static_cast<int64_t>(present.frames), video.samples);
    for (size_t i = 0; i < video.data.size(); ++i)
        EXPECT_TRUE(video.data[i] == AviFrameBytes(params, static_cast<int>(i))) << "frame " << i;
    EXPECT_GE(audio.bytes, static_cast<int64_t>(present.audioBytes));
    EXPECT_LE(audio.bytes, static_cast<int64_t>(present.audioBytes + present.partialAudioBytes));
}

}  // namespace
}  // namespace kvtest

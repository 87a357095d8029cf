// AVI Mux and the File Writer: generated RGB24 video (and PCM audio) in, an AVI 1.0 file out
// that ffprobe reads with every frame, whichever way and in whichever order the pins are
// connected, and whether the stream ends or the graph is stopped first.
#include "tests/platform/filters/StandInFixture.h"

#include "platform/filters/RiffHeaders.h"

using namespace kvtest;
using kvriff::FourCC;

namespace {

const int kWidth = 160, kHeight = 120, kFps = 25;

enum class Order { OutputFirst, OutputLast, BuilderOutputLast };

struct AviCase {
    const char *name;
    int frames;
    bool audio;
    Order order;
};

const AviCase kAviCases[] = {
    {"VideoOutputFirst", 25, false, Order::OutputFirst},
    {"VideoOutputLast", 25, false, Order::OutputLast},
    {"VideoAndAudioOutputFirst", 30, true, Order::OutputFirst},
    {"VideoAndAudioOutputLast", 30, true, Order::OutputLast},
    {"VideoAndAudioThroughTheBuilder", 30, true, Order::BuilderOutputLast},
};

const PcmFormat kPcm{44100, 2, 16};

class AviMuxGraph : public StandInTest {
protected:
    // Source(s) -> [EOS blocker] -> AVI Mux -> File Writer in the case's order.
    void Build(const AviCase &c, bool blockEndOfStream)
    {
        CTestSource *video = Source(Rgb24Type(kWidth, kHeight, kFps), Rgb24Frames(kWidth, kHeight, kFps, c.frames),
                                    L"Video");
        CTestSource *audio = nullptr;
        if (c.audio)
            audio = Source(PcmType(kPcm), PcmFrames(kPcm, uint32_t(c.frames * 1000 / kFps), 40), L"Audio");
        mux = Filter(CLSID_KvAviMux, L"AVI Mux");
        writer = Writer(File("out.avi"));
        IBaseFilter *videoOut = video;
        ComPtr<IBaseFilter> blocker;
        if (blockEndOfStream) {
            ASSERT_EQ(S_OK, AddEosBlocker(g.graph.Get(), blocker));
            ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), video, blocker.Get()));
            videoOut = blocker.Get();
        }
        if (c.order == Order::OutputFirst) {
            ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), mux.Get(), writer.Get()));
        }
        if (c.order == Order::BuilderOutputLast) {
            ComPtr<ICaptureGraphBuilder2> builder;
            ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_ICaptureGraphBuilder2,
                                             reinterpret_cast<void **>(builder.GetAddressOf())));
            ASSERT_EQ(S_OK, builder->SetFiltergraph(g.graph.Get()));
            ComPtr<IPin> videoPin = FreePin(videoOut, PINDIR_OUTPUT);
            ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, videoPin.Get(), nullptr, mux.Get()));
            if (audio) {
                ComPtr<IPin> audioPin = FreePin(audio, PINDIR_OUTPUT);
                ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, audioPin.Get(), nullptr, mux.Get()));
            }
            ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, mux.Get(), nullptr, writer.Get()));
            return;
        }
        ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), videoOut, mux.Get()));
        if (audio) {
            ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), audio, mux.Get()));
        }
        if (c.order == Order::OutputLast) {
            ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), mux.Get(), writer.Get()));
        }
    }

    void ExpectAvi(const AviCase &c)
    {
        const std::string path = File("out.avi");
        std::vector<uint8_t> file = ReadFileBytes(path);
        ASSERT_GT(file.size(), 12u);
        EXPECT_EQ(FourCC('R', 'I', 'F', 'F'), ReadU32(file, 0));
        EXPECT_EQ(file.size() - 8, ReadU32(file, 4));
        std::vector<uint8_t> idx1 = RiffChunk(file, FourCC('i', 'd', 'x', '1'));
        const size_t audioChunks = c.audio ? size_t((c.frames * 1000 / kFps + 39) / 40) : 0;
        EXPECT_EQ((size_t(c.frames) + audioChunks) * 16, idx1.size());

        ProbeResult probe = ProbeFile(path);
        ASSERT_TRUE(probe.Ok()) << probe.errors;
        EXPECT_EQ("avi", probe.formatName);
        const ProbeStream *v = probe.Video();
        ASSERT_NE(nullptr, v);
        EXPECT_EQ("rawvideo", v->codecName);
        EXPECT_EQ(kWidth, v->width);
        EXPECT_EQ(kHeight, v->height);
        EXPECT_EQ(c.frames, v->readFrames);
        EXPECT_NEAR(double(c.frames) / kFps, v->duration, 0.001);
        const ProbeStream *a = probe.Audio();
        if (!c.audio) {
            EXPECT_EQ(nullptr, a);
            return;
        }
        ASSERT_NE(nullptr, a);
        EXPECT_EQ("pcm_s16le", a->codecName);
        EXPECT_EQ(kPcm.sampleRate, a->sampleRate);
        EXPECT_EQ(kPcm.channels, a->channels);
        // ffprobe gives a PCM stream in AVI no duration, but its length in samples.
        EXPECT_EQ(int64_t(c.frames) * kPcm.sampleRate / kFps, a->headerFrames);
        EXPECT_NEAR(double(c.frames) / kFps, probe.duration, 0.001);
    }

    ComPtr<IBaseFilter> mux, writer;
};

class AviMuxFile : public AviMuxGraph, public ::testing::WithParamInterface<AviCase> {};

TEST_P(AviMuxFile, EndOfStreamFinishesTheFile)
{
    Build(GetParam(), false);
    RunToCompletion();
    ExpectAvi(GetParam());
}

TEST_P(AviMuxFile, StopWithoutEndOfStreamFinishesTheFile)
{
    Build(GetParam(), true);
    RunThenStop();
    ExpectAvi(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, AviMuxFile, ::testing::ValuesIn(kAviCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Whichever of the multiplexer and the writer is stopped first, the file is finished.
class AviMuxStopOrder : public AviMuxGraph, public ::testing::WithParamInterface<bool> {};

TEST_P(AviMuxStopOrder, FinishedWhicheverFilterStopsFirst)
{
    const AviCase c = {"", 30, true, Order::OutputLast};
    Build(c, true);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    for (CTestSource *s : m_sources)
        ASSERT_TRUE(s->WaitPlayed(60000));
    IBaseFilter *first = GetParam() ? writer.Get() : mux.Get();
    IBaseFilter *second = GetParam() ? mux.Get() : writer.Get();
    ASSERT_TRUE(SUCCEEDED(first->Stop()));
    ASSERT_TRUE(SUCCEEDED(second->Stop()));
    // Read before the graph stops: it would pause the stopped filters again and so start a new file.
    ExpectAvi(c);
}

INSTANTIATE_TEST_SUITE_P(Orders, AviMuxStopOrder, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "WriterFirst" : "MuxFirst"); });

TEST_F(StandInTest, AviMuxRecordsItsConfigurationAndGrowsInputs)
{
    ComPtr<IBaseFilter> mux = Filter(CLSID_KvAviMux, L"AVI Mux");
    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(S_OK, mux.As(&config));
    ASSERT_EQ(S_OK, config->SetOutputCompatibilityIndex(FALSE));
    ASSERT_EQ(S_OK, config->SetMasterStream(1));
    BOOL oldIndex = TRUE;
    LONG master = 0;
    EXPECT_EQ(S_OK, config->GetOutputCompatibilityIndex(&oldIndex));
    EXPECT_EQ(S_OK, config->GetMasterStream(&master));
    EXPECT_FALSE(oldIndex);
    EXPECT_EQ(1, master);
    ComPtr<IConfigInterleaving> interleaving;
    ASSERT_EQ(S_OK, mux.As(&interleaving));
    ASSERT_EQ(S_OK, interleaving->put_Mode(INTERLEAVE_FULL));
    InterleavingMode mode = INTERLEAVE_NONE;
    EXPECT_EQ(S_OK, interleaving->get_Mode(&mode));
    EXPECT_EQ(INTERLEAVE_FULL, mode);

    // One free input at a time: a second appears once the first is connected.
    EXPECT_EQ(1, CountPins(mux.Get(), PINDIR_INPUT));
    CTestSource *video = Source(Rgb24Type(kWidth, kHeight, kFps), Rgb24Frames(kWidth, kHeight, kFps, 1));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), video, mux.Get()));
    EXPECT_EQ(2, CountPins(mux.Get(), PINDIR_INPUT));
    EXPECT_EQ(1, CountPins(mux.Get(), PINDIR_OUTPUT));
}

}  // namespace

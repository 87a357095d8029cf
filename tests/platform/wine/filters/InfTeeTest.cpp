// The Infinite Pin Tee: every sample reaches every connected output; outputs grow so one is
// always free. As the DVD task's WAV chain builds it: WavDest -> tee -> null renderer and
// File Writer, connected by the capture graph builder.
#include "tests/platform/wine/filters/StandInFixture.h"

#include "platform/wine/filters/RiffHeaders.h"

using namespace kvtest;
using kvriff::FourCC;

namespace {

// {C1F400A4-3F08-11D3-9F0B-006008039E37}
const GUID kClsidNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
// 22050 Hz, two channels, two bytes each: 88200 bytes a second, which is also the size of the
// sound the tests here send.
const PcmFormat kPcm{22050, 2, 16};

// Compares a finished WAV with the generated sound, first byte by byte and then through ffprobe. A
// failed ASSERT leaves just this helper, so the calling test goes on to its next file.
void ExpectPcmWav(const std::string &path)
{
    std::vector<uint8_t> file = ReadFileBytes(path);
    // Must come first: it keeps the subtraction below from wrapping and the read at offset 4
    // inside the file.
    ASSERT_GT(file.size(), 46u);
    // The RIFF size field counts what follows its own eight bytes. Its value is known once all the
    // data is written, so a header left unpatched fails here.
    EXPECT_EQ(file.size() - 8, ReadU32(file, 4));
    EXPECT_TRUE(RiffChunk(file, FourCC('d', 'a', 't', 'a')) == PcmBytes(kPcm, 1000)) << path;
    ProbeResult probe = ProbeFile(path);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_NE(nullptr, probe.Audio());
    EXPECT_EQ("pcm_s16le", probe.Audio()->codecName);
    EXPECT_NEAR(1.0, probe.Audio()->duration, 0.002);
}

// The parameter is true when the graph is stopped without an end of stream, false when the stream
// runs to its end.
class InfTeeSinks : public StandInTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InfTeeSinks, DeliversToTwoWriters)
{
    const bool stopWithoutEndOfStream = GetParam();
    CTestSource *source = Source(PcmType(kPcm), PcmFrames(kPcm, 1000, 100));
    ComPtr<IBaseFilter> blocker;
    // The filter the rest of the chain hangs on: the source itself, or the blocker when the end of
    // stream is to be held back.
    IBaseFilter *upstream = source;
    if (stopWithoutEndOfStream) {
        ASSERT_EQ(S_OK, AddEosBlocker(g.graph.Get(), blocker));
        ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, blocker.Get()));
        upstream = blocker.Get();
    }
    ComPtr<IBaseFilter> wav = Filter(CLSID_WavDest, L"WavDest");
    ComPtr<IBaseFilter> tee = Filter(CLSID_InfTee, L"InfTee");
    ComPtr<IBaseFilter> first, second;
    ASSERT_EQ(S_OK, AddFilter(g.graph.Get(), CLSID_FileWriter, L"Writer 1", first));
    ASSERT_EQ(S_OK, AddFilter(g.graph.Get(), CLSID_FileWriter, L"Writer 2", second));
    ASSERT_EQ(S_OK, SetOutputFile(first.Get(), File("first.wav"), true));
    ASSERT_EQ(S_OK, SetOutputFile(second.Get(), File("second.wav"), true));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), upstream, wav.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), wav.Get(), tee.Get()));
    // One free output before any connection; each connection then adds another, giving 2 and 3.
    EXPECT_EQ(1, CountPins(tee.Get(), PINDIR_OUTPUT));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), tee.Get(), first.Get()));
    EXPECT_EQ(2, CountPins(tee.Get(), PINDIR_OUTPUT));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), tee.Get(), second.Get()));
    EXPECT_EQ(3, CountPins(tee.Get(), PINDIR_OUTPUT));
    // With the blocker in place no end of stream reaches the writers, so waiting for completion
    // would not end; the stop itself has to finish both files.
    if (stopWithoutEndOfStream)
        RunThenStop();
    else
        RunToCompletion();
    ExpectPcmWav(File("first.wav"));
    ExpectPcmWav(File("second.wav"));
}

INSTANTIATE_TEST_SUITE_P(Endings, InfTeeSinks, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "Stop" : "EndOfStream"); });

TEST_F(StandInTest, DvdWavChainThroughTheBuilder)
{
    CTestSource *source = Source(PcmType(kPcm), PcmFrames(kPcm, 1000, 100));
    ComPtr<IPin> audioPin = FreePin(source, PINDIR_OUTPUT);
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ICaptureGraphBuilder2, reinterpret_cast<void **>(builder.GetAddressOf())));
    // Must precede RenderStream, or the builder would work in a graph of its own that holds none
    // of these filters.
    ASSERT_EQ(S_OK, builder->SetFiltergraph(g.graph.Get()));
    ComPtr<IBaseFilter> wav = Filter(CLSID_WavDest, L"WavDest");
    // The source argument may be a pin or a filter. The first call passes the pin, the later ones
    // pass filters and let the builder find a free output.
    ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, audioPin.Get(), nullptr, wav.Get()));
    ComPtr<IBaseFilter> tee = Filter(CLSID_InfTee, L"InfTee");
    ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, wav.Get(), nullptr, tee.Get()));
    ComPtr<IBaseFilter> nullRenderer = Filter(kClsidNullRenderer, L"Audio Null Renderer");
    // Takes the tee's first output. The writer's connection below depends on the tee having grown
    // another.
    ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, tee.Get(), nullptr, nullRenderer.Get()));
    const std::string path = File("dvd.wav");
    ComPtr<IBaseFilter> writer = Writer(path);
    // The first of the chain's two tries: WavDest's stream is no audio type, so the try
    // naming MEDIATYPE_Audio would find no pin.
    ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, tee.Get(), nullptr, writer.Get()));
    RunToCompletion();
    ExpectPcmWav(path);
}

}  // namespace

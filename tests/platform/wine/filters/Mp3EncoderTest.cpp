// The MP3 encoder over libmp3lame (through the Wine bridge): PCM of each width and channel
// count in, MP3 out at the bit rate set through slot 6 of the configuration interface, into
// a WAV (as the MP3 output chain writes it) and an AVI that ffprobe decodes.
#include "tests/platform/wine/filters/StandInFixture.h"

#include <mmreg.h>

#include "platform/wine/filters/RiffHeaders.h"

using namespace kvtest;
using kvriff::FourCC;

namespace {

// Calls the method in vtable position `slot` with one 32-bit argument, as callers that know
// the interface only by its layout do.
HRESULT CallSlot(IUnknown *object, int slot, UINT32 value)
{
    typedef HRESULT(STDMETHODCALLTYPE * SlotFn)(IUnknown *, UINT32);
    void **vtable = *reinterpret_cast<void ***>(object);
    return reinterpret_cast<SlotFn>(vtable[slot])(object, value);
}

ComPtr<IUnknown> ConfigOf(IBaseFilter *encoder)
{
    ComPtr<IUnknown> config;
    encoder->QueryInterface(IID_ILameEncoderConfig, reinterpret_cast<void **>(config.GetAddressOf()));
    return config;
}

struct Mp3Case {
    const char *name;
    PcmFormat pcm;
    UINT32 wantedKbps;
    int expectedKbps;  // the nearest rate the MPEG version has, not below the wanted one
};

const Mp3Case kMp3Cases[] = {
    {"Stereo16At44100At128", {44100, 2, 16}, 128, 128},
    {"Stereo16At44100At100", {44100, 2, 16}, 100, 112},
    {"Mono16At44100At16", {44100, 1, 16}, 16, 32},
    {"Mono8At22050At32", {22050, 1, 8}, 32, 32},
    {"Stereo24At48000At192", {48000, 2, 24}, 192, 192},
    {"Stereo32At32000At320", {32000, 2, 32}, 320, 320},
    {"Stereo16At22050At320", {22050, 2, 16}, 320, 160},
};

const uint32_t kMs = 2000;

class Mp3EncoderWav : public StandInTest, public ::testing::WithParamInterface<Mp3Case> {};

TEST_P(Mp3EncoderWav, EncodesAtTheSetBitRate)
{
    const Mp3Case &c = GetParam();
    CTestSource *source = Source(PcmType(c.pcm), PcmFrames(c.pcm, kMs, 100));
    ComPtr<IBaseFilter> encoder = Filter(CLSID_LameMp3Encoder, L"Lame MP3 Encoder(DS)");
    ComPtr<IBaseFilter> wav = Filter(CLSID_WavDest, L"WavDest");
    const std::string path = File("out.wav");
    ComPtr<IBaseFilter> writer = Writer(path);
    ComPtr<IUnknown> config = ConfigOf(encoder.Get());
    ASSERT_TRUE(config);
    // The MP3 chain sets the rate after the input is connected, before the output is.
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, encoder.Get()));
    ASSERT_EQ(S_OK, CallSlot(config.Get(), 6, c.wantedKbps));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), encoder.Get(), wav.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), wav.Get(), writer.Get()));
    RunToCompletion();

    std::vector<uint8_t> file = ReadFileBytes(path);
    std::vector<uint8_t> fmt = RiffChunk(file, FourCC('f', 'm', 't', ' '));
    ASSERT_EQ(sizeof(MPEGLAYER3WAVEFORMAT), fmt.size());
    const MPEGLAYER3WAVEFORMAT *mp3 = reinterpret_cast<const MPEGLAYER3WAVEFORMAT *>(fmt.data());
    EXPECT_EQ(WAVE_FORMAT_MPEGLAYER3, mp3->wfx.wFormatTag);
    EXPECT_EQ(DWORD(c.expectedKbps * 125), mp3->wfx.nAvgBytesPerSec);
    EXPECT_EQ(MPEGLAYER3_WFX_EXTRA_BYTES, mp3->wfx.cbSize);
    EXPECT_EQ(4u, RiffChunk(file, FourCC('f', 'a', 'c', 't')).size()) << "fact chunk for a compressed format";
    std::vector<uint8_t> data = RiffChunk(file, FourCC('d', 'a', 't', 'a'));
    ASSERT_GT(data.size(), 4u);
    EXPECT_EQ(c.expectedKbps, Mp3FrameBitrate(data.data(), data.size()));
    // Constant bit rate: the data holds the stream's length at that rate, within two frames.
    const double bytesPerFrame = (c.pcm.sampleRate >= 32000 ? 144.0 : 72.0) * c.expectedKbps * 1000 / c.pcm.sampleRate;
    EXPECT_NEAR(double(kMs) / 1000 * c.expectedKbps * 125, double(data.size()), 3 * bytesPerFrame);

    ProbeResult probe = ProbeFile(path);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    const ProbeStream *a = probe.Audio();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ("mp3", a->codecName);
    EXPECT_EQ(c.pcm.sampleRate, a->sampleRate);
    EXPECT_EQ(c.pcm.channels, a->channels);
    const int samplesPerFrame = c.pcm.sampleRate >= 32000 ? 1152 : 576;
    const double frames = double(kMs) / 1000 * c.pcm.sampleRate / samplesPerFrame;
    EXPECT_NEAR(frames, double(a->readFrames), 3.0) << "every frame decodes";
}

INSTANTIATE_TEST_SUITE_P(Cases, Mp3EncoderWav, ::testing::ValuesIn(kMp3Cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StandInTest, Mp3EncoderConfigurationSlots)
{
    ComPtr<IBaseFilter> encoder = Filter(CLSID_LameMp3Encoder, L"Lame MP3 Encoder(DS)");
    ComPtr<IUnknown> config = ConfigOf(encoder.Get());
    ASSERT_TRUE(config);
    EXPECT_EQ(S_OK, CallSlot(config.Get(), 6, 128));
    EXPECT_EQ(E_INVALIDARG, CallSlot(config.Get(), 6, 0));
    EXPECT_EQ(E_INVALIDARG, CallSlot(config.Get(), 6, 400));
    for (int slot : {3, 4, 5, 7, 8})
        EXPECT_EQ(E_NOTIMPL, CallSlot(config.Get(), slot, 0)) << "slot " << slot;
}

TEST_F(StandInTest, Mp3EncoderRefusesPcmItCannotEncode)
{
    ComPtr<IBaseFilter> encoder = Filter(CLSID_LameMp3Encoder, L"Lame MP3 Encoder(DS)");
    const PcmFormat refused[] = {{44100, 6, 16}, {96000, 2, 16}, {7000, 1, 16}};
    for (const PcmFormat &pcm : refused) {
        const std::wstring name = L"Source " + std::to_wstring(pcm.sampleRate);
        CTestSource *source = Source(PcmType(pcm), PcmFrames(pcm, 100, 100), name.c_str());
        EXPECT_TRUE(FAILED(ConnectFree(g.graph.Get(), source, encoder.Get())))
            << pcm.channels << " channels at " << pcm.sampleRate;
    }
    ComPtr<IPin> in = FreePin(encoder.Get(), PINDIR_INPUT);
    EXPECT_TRUE(in) << "the input stays free";
}

// The AVI chain as the engine builds it: the MP3 rate set before anything is connected, the
// multiplexer configured, the streams rendered through the capture graph builder (audio
// through the encoder) and the multiplexer's output connected last.
TEST_F(StandInTest, Mp3AndVideoInAnAvi)
{
    const PcmFormat pcm{44100, 2, 16};
    CTestSource *video = Source(Rgb24Type(160, 120, 25), Rgb24Frames(160, 120, 25, 50), L"Video");
    CTestSource *audio = Source(PcmType(pcm), PcmFrames(pcm, 2000, 40), L"Audio");
    ComPtr<IBaseFilter> encoder = Filter(CLSID_LameMp3Encoder, L"Lame MP3 Encoder(DS)");
    ASSERT_EQ(S_OK, CallSlot(ConfigOf(encoder.Get()).Get(), 6, 96));
    ComPtr<IBaseFilter> mux = Filter(CLSID_AviDest, L"AVI Mux");
    const std::string path = File("out.avi");
    ComPtr<IBaseFilter> writer = Writer(path);
    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(S_OK, mux.As(&config));
    ASSERT_EQ(S_OK, config->SetOutputCompatibilityIndex(FALSE));
    ASSERT_EQ(S_OK, config->SetMasterStream(1));
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ICaptureGraphBuilder2, reinterpret_cast<void **>(builder.GetAddressOf())));
    ASSERT_EQ(S_OK, builder->SetFiltergraph(g.graph.Get()));
    ComPtr<IPin> videoPin = FreePin(video, PINDIR_OUTPUT), audioPin = FreePin(audio, PINDIR_OUTPUT);
    ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, videoPin.Get(), nullptr, mux.Get()));
    ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, audioPin.Get(), encoder.Get(), mux.Get()));
    ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, mux.Get(), nullptr, writer.Get()));
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, g.seeking->GetDuration(&duration)) << "seeking reaches the sources through the writer";
    EXPECT_EQ(20000000, duration);
    RunToCompletion();

    ProbeResult probe = ProbeFile(path);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    const ProbeStream *v = probe.Video();
    const ProbeStream *a = probe.Audio();
    ASSERT_NE(nullptr, v);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(50, v->readFrames);
    EXPECT_EQ("mp3", a->codecName);
    EXPECT_EQ(44100, a->sampleRate);
    EXPECT_EQ(2, a->channels);
    EXPECT_NEAR(2.0, probe.duration, 0.1);
    EXPECT_NEAR(2.0 * 44100 / 1152, double(a->readFrames), 3.0);
}

}  // namespace

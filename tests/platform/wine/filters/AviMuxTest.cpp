// AVI Mux and the File Writer: generated RGB24 video (and PCM audio) in, an AVI 1.0 file out
// that ffprobe reads with every frame, whichever way and in whichever order the pins are
// connected, and whether the stream ends or the graph is stopped first.
#include "tests/platform/wine/filters/StandInFixture.h"

#include "tests/support/HostCommand.h"

#include <xvid.h>

#include "platform/wine/filters/RiffHeaders.h"

using namespace kvtest;
using kvriff::FourCC;

namespace {

// At 25 pictures a second each lasts 40 ms, the same length as the sound blocks made in Build.
// ExpectAvi uses that to count chunks.
const int kWidth = 160, kHeight = 120, kFps = 25;

// Says when the mux's output is joined to the writer: before its inputs, after them, or after them
// with the capture graph builder making the connections into and out of the mux.
enum class Order { OutputFirst, OutputLast, BuilderOutputLast };

struct AviCase {
    const char *name;
    int frames;
    bool audio;
    Order order;
};

// The names become test name suffixes, so they must be unique and made of letters, digits or
// underscores.
const AviCase kAviCases[] = {
    {"VideoOutputFirst", 25, false, Order::OutputFirst},
    {"VideoOutputLast", 25, false, Order::OutputLast},
    {"VideoAndAudioOutputFirst", 30, true, Order::OutputFirst},
    {"VideoAndAudioOutputLast", 30, true, Order::OutputLast},
    {"VideoAndAudioThroughTheBuilder", 30, true, Order::BuilderOutputLast},
};

// One sample frame is 4 bytes, so a 40 ms block is 1764 sample frames or 7056 bytes.
const PcmFormat kPcm{44100, 2, 16};

// Builds the graph and checks the resulting file for the test classes below. The mux and writer
// are members so that a test can stop them one by one.
class AviMuxGraph : public StandInTest {
protected:
    // Source(s) -> [EOS blocker] -> AVI Mux -> File Writer in the case's order.
    void Build(const AviCase &c, bool blockEndOfStream)
    {
        CTestSource *video = Source(Rgb24Type(kWidth, kHeight, kFps), Rgb24Frames(kWidth, kHeight, kFps, c.frames),
                                    L"Video");
        CTestSource *audio = nullptr;
        // The sound lasts exactly as long as the pictures: 30 frames give 30 * 1000 / 25 = 1200
        // ms, cut into 40 ms blocks.
        if (c.audio)
            audio = Source(PcmType(kPcm), PcmFrames(kPcm, uint32_t(c.frames * 1000 / kFps), 40), L"Audio");
        mux = Filter(CLSID_AviDest, L"AVI Mux");
        writer = Writer(File("out.avi"));
        IBaseFilter *videoOut = video;
        ComPtr<IBaseFilter> blocker;
        // Only the video path gets the blocker. The sound may end, but the mux does not see all
        // its inputs end, so the file has to be finished by stopping.
        if (blockEndOfStream) {
            ASSERT_EQ(S_OK, AddEosBlocker(g.graph.Get(), blocker));
            ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), video, blocker.Get()));
            videoOut = blocker.Get();
        }
        // Here the mux is joined to the writer while none of its inputs is connected, so its
        // output cannot depend on knowing the streams.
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
            // Giving one pin as the source, with no category or media type, limits the builder to
            // that pin and makes the mux the end of the chain.
            ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, videoPin.Get(), nullptr, mux.Get()));
            if (audio) {
                ComPtr<IPin> audioPin = FreePin(audio, PINDIR_OUTPUT);
                ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, audioPin.Get(), nullptr, mux.Get()));
            }
            ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, mux.Get(), nullptr, writer.Get()));
            // Everything is connected by now; the manual connections below would look for free
            // pins that are already taken.
            return;
        }
        // Video takes the mux's first free input; the sound then takes the input that appears once
        // the first is connected.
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
        // A RIFF header is 12 bytes, so the two reads below stay inside the file.
        ASSERT_GT(file.size(), 12u);
        EXPECT_EQ(FourCC('R', 'I', 'F', 'F'), ReadU32(file, 0));
        // The RIFF size leaves out its own id and size field, 8 bytes. It can match only if it was
        // filled in once the final length was known.
        EXPECT_EQ(file.size() - 8, ReadU32(file, 4));
        std::vector<uint8_t> idx1 = RiffChunk(file, FourCC('i', 'd', 'x', '1'));
        // Rounds up so that a short last block counts as a chunk: 30 frames give (1200 + 39) / 40
        // = 30. With 30 pictures the index then has 60 entries of 16 bytes, 960 in all.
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
        // A file made without sound must not list a sound stream at all, not even an empty one.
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
        // The length in time is therefore checked on the whole file. For 30 frames it is 1.2 s,
        // which matches 52920 sample frames at 44100 Hz.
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
    // The blocker holds back the video's end of stream, so only the stop in RunThenStop can
    // complete the index and sizes.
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
    // The name stays empty because the test names here come from the bool parameter.
    const AviCase c = {"", 30, true, Order::OutputLast};
    Build(c, true);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    // Each source must have handed out all its samples before a filter stops, or the file would
    // lack frames that ExpectAvi counts.
    for (CTestSource *s : m_sources)
        ASSERT_TRUE(s->WaitPlayed(60000));
    IBaseFilter *first = GetParam() ? writer.Get() : mux.Get();
    IBaseFilter *second = GetParam() ? mux.Get() : writer.Get();
    // The filters are stopped directly rather than through the graph, which would choose the order
    // itself.
    ASSERT_TRUE(SUCCEEDED(first->Stop()));
    ASSERT_TRUE(SUCCEEDED(second->Stop()));
    // Read before the graph stops: it would pause the stopped filters again and so start a new file.
    ExpectAvi(c);
}

INSTANTIATE_TEST_SUITE_P(Orders, AviMuxStopOrder, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "WriterFirst" : "MuxFirst"); });

// Pattern frames encoded to MPEG-4 by xvidcore (through the bridge): VideoInfo with FourCC XVID,
// key frames marked as sync points.
bool EncodeXvidFrames(int width, int height, int fps, int count, std::vector<TestFrame> &frames)
{
    xvid_gbl_init_t init = {};
    // The xvidcore structures are zeroed and then given the version they were compiled for, which
    // the library checks on each call.
    init.version = XVID_VERSION;
    if (xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) < 0)
        return false;
    // The encoder refers to this through plugin, so it must live until the encoder is destroyed at
    // the end of the function.
    xvid_plugin_single_t single = {};
    single.version = XVID_VERSION;
    single.bitrate = 400000;
    xvid_enc_plugin_t plugin = {xvid_plugin_single, &single};
    xvid_enc_create_t create = {};
    create.version = XVID_VERSION;
    create.width = width;
    create.height = height;
    create.num_plugins = 1;
    create.plugins = &plugin;
    // Each frame advances time by fincr / fbase seconds, 1/25 s for the caller below.
    create.fincr = 1;
    create.fbase = fps;
    // A key frame comes at least every 10 frames, so 25 frames hold several, with dependent frames
    // in between.
    create.max_key_interval = 10;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0)
        return false;
    // Room for a frame as large as the raw picture plus 4096 bytes: 57600 + 4096 = 61696 at 160 x
    // 120. The buffer is reused, so each frame is copied out before the next is encoded.
    std::vector<uint8_t> bitstream(size_t(width) * size_t(height) * 3 + 4096);
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        std::vector<uint8_t> picture = MakeBgr24Frame(i, width, height);
        xvid_enc_frame_t frame = {};
        frame.version = XVID_VERSION;
        frame.vop_flags = XVID_VOP_HALFPEL;
        // The pattern is a bottom-up bitmap, so the encoder is told to flip it.
        frame.input.csp = XVID_CSP_BGR | XVID_CSP_VFLIP;
        frame.input.plane[0] = picture.data();
        frame.input.stride[0] = DibStride(width, 24);
        frame.type = XVID_TYPE_AUTO;
        frame.bitstream = bitstream.data();
        frame.length = int(bitstream.size());
        int bytes = xvid_encore(create.handle, XVID_ENC_ENCODE, &frame, nullptr);
        // No B-frames are asked for, so each picture should give its own data at once. Zero bytes
        // count as failure, as does an error code.
        ok = bytes > 0;
        if (!ok)
            break;
        TestFrame f;
        f.data.assign(bitstream.begin(), bitstream.begin() + bytes);
        f.sync = (frame.out_flags & XVID_KEYFRAME) != 0;
        // Times are worked out from the frame number, so rounding does not build up and each stop
        // equals the next start: frame 1 runs from 400000 to 800000.
        f.start = REFERENCE_TIME(i) * 10000000 / fps;
        f.stop = REFERENCE_TIME(i + 1) * 10000000 / fps;
        frames.push_back(std::move(f));
    }
    // A failed encode leaves the loop instead of returning, so the encoder is destroyed in that
    // case too.
    xvid_encore(create.handle, XVID_ENC_DESTROY, nullptr, nullptr);
    return ok;
}

TEST_F(StandInTest, Mpeg4VideoKeepsItsFourCCAndKeyFrames)
{
    std::vector<TestFrame> frames;
    ASSERT_TRUE(EncodeXvidFrames(kWidth, kHeight, kFps, 25, frames));
    const DWORD xvid = MakeFourCC('X', 'V', 'I', 'D');
    CMediaType mt = Rgb24Type(kWidth, kHeight, kFps);
    // FOURCCMap builds the subtype GUID from the FourCC, which keeps it in step with biCompression
    // below.
    mt.SetSubtype(&static_cast<const GUID &>(FOURCCMap(xvid)));
    // Encoded frames differ in length, unlike the RGB24 frames this type was first made for.
    mt.SetVariableSize();
    mt.SetTemporalCompression(TRUE);
    // Points into the format block of mt, so the changes must be made before mt is handed to
    // Source.
    VIDEOINFOHEADER *vih = reinterpret_cast<VIDEOINFOHEADER *>(mt.Format());
    vih->bmiHeader.biCompression = xvid;
    vih->bmiHeader.biBitCount = 12;
    CTestSource *video = Source(mt, frames);
    ComPtr<IBaseFilter> mux = Filter(CLSID_AviDest, L"AVI Mux");
    const std::string path = File("out.avi");
    ComPtr<IBaseFilter> writer = Writer(path);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), video, mux.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), mux.Get(), writer.Get()));
    RunToCompletion();

    std::vector<uint8_t> file = ReadFileBytes(path);
    std::vector<uint8_t> idx1 = RiffChunk(file, FourCC('i', 'd', 'x', '1'));
    ASSERT_EQ(frames.size() * 16, idx1.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        // With video as the first input, its chunks belong to stream 00, and dc marks compressed
        // pictures. The flags follow the id at byte 4 of the entry.
        EXPECT_EQ(FourCC('0', '0', 'd', 'c'), ReadU32(idx1, i * 16));
        EXPECT_EQ(frames[i].sync ? kvriff::kAviKeyFrame : 0u, ReadU32(idx1, i * 16 + 4)) << "frame " << i;
    }
    // Shows that the loop above met both kinds of frame; if every frame were a key frame, it would
    // not prove that the flag is ever left out.
    EXPECT_TRUE(frames[0].sync);
    EXPECT_FALSE(frames[1].sync);

    ProbeResult probe = ProbeFile(path);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    const ProbeStream *v = probe.Video();
    ASSERT_NE(nullptr, v);
    EXPECT_EQ("mpeg4", v->codecName);
    EXPECT_EQ(kWidth, v->width);
    EXPECT_EQ(kHeight, v->height);
    EXPECT_EQ(25, v->readFrames);
    // ffprobe runs on the host, so it needs the host's form of the path. Only the first 4
    // characters are compared, which drops the line end.
    HostCommandResult tag = RunHostCommand({"/usr/bin/ffprobe", "-v", "quiet", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_tag_string", "-of", "csv=p=0", HostPathOf(path)});
    EXPECT_EQ("XVID", tag.output.substr(0, 4));
}

TEST_F(StandInTest, AviMuxRecordsItsConfigurationAndGrowsInputs)
{
    ComPtr<IBaseFilter> mux = Filter(CLSID_AviDest, L"AVI Mux");
    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(S_OK, mux.As(&config));
    ASSERT_EQ(S_OK, config->SetOutputCompatibilityIndex(FALSE));
    ASSERT_EQ(S_OK, config->SetMasterStream(1));
    // These start at values other than the expected ones, so a getter that returns S_OK without
    // writing fails the checks. The same holds for mode below.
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

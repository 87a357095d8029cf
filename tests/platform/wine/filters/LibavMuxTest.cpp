// The multiplexers over libav (the MPEG encoder, the MP4 writer) fed sound far ahead of the
// pictures, as a fast sound path does beside a slow picture path: a stop leaves a file whose
// sound ends with its pictures, and the end of both streams keeps all the sound.
#include "tests/platform/wine/filters/StandInFixture.h"

#include "tests/support/StreamSpans.h"

using namespace kvtest;

namespace {

struct MuxCase {
    const char *name;
    CLSID clsid;
    LONG mpegPreset;  // the MPEG encoder's kind of file; 0 for the MP4 writer (its own file)
    const char *extension;
};

const MuxCase kMuxCases[] = {
    {"Mpeg1", CLSID_MpegEncoder, 1, "mpg"},
    {"Mpeg2", CLSID_MpegEncoder, 2, "mpg"},
    {"Mp4", CLSID_Mp4Muxer, 0, "mp4"},
};

const PcmFormat kSound = {44100, 2, 16};
const uint32_t kSoundMs = 10000;
const int kFps = 25, kPictures = 50;  // two seconds

class LibavMuxSoundAhead : public StandInTest, public ::testing::WithParamInterface<MuxCase> {
protected:
    // Sources of ten seconds of sound and two of pictures into the multiplexer; with `blockEnd`
    // neither end of stream reaches it, so only the stop ends the file.
    void Build(const MuxCase &c, bool blockEnd)
    {
        m_path = File(std::string("out.") + c.extension);
        CTestSource *sound = Source(PcmType(kSound), PcmFrames(kSound, kSoundMs, 100), L"Sound");
        CTestSource *pictures =
            Source(Rgb24Type(320, 240, kFps), Rgb24Frames(320, 240, kFps, kPictures), L"Pictures");
        ASSERT_TRUE(sound && pictures);
        ComPtr<IBaseFilter> mux = Filter(c.clsid, L"Multiplexer");
        ASSERT_TRUE(mux);
        if (c.mpegPreset) {
            ComPtr<IMpegEncoderModule> module;
            ASSERT_EQ(S_OK, mux->QueryInterface(IID_IMpegEncoderModule, reinterpret_cast<void **>(module.GetAddressOf())));
            ComPtr<IMpegEncoderSettings> settings;
            ASSERT_EQ(S_OK, module->GetSettings(settings.GetAddressOf()));
            ASSERT_EQ(S_OK, settings->SetPresetStandard(c.mpegPreset, 3));
        } else {
            ComPtr<IFileSinkFilter> sink;
            ASSERT_EQ(S_OK, mux->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void **>(sink.GetAddressOf())));
            const std::wstring wide(m_path.begin(), m_path.end());
            ASSERT_EQ(S_OK, sink->SetFileName(wide.c_str(), nullptr));
        }
        for (IBaseFilter *source : {static_cast<IBaseFilter *>(pictures), static_cast<IBaseFilter *>(sound)}) {
            IBaseFilter *from = source;
            ComPtr<IBaseFilter> blocker;
            if (blockEnd) {
                // The second blocker takes a name of its own (VFW_S_DUPLICATE_NAME).
                ASSERT_TRUE(SUCCEEDED(AddEosBlocker(g.graph.Get(), blocker)));
                ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, blocker.Get()));
                from = blocker.Get();
            }
            ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), from, mux.Get()));
        }
        if (c.mpegPreset) {
            ComPtr<IBaseFilter> writer = Writer(m_path);
            ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), mux.Get(), writer.Get()));
        }
    }

    std::string m_path;
};

TEST_P(LibavMuxSoundAhead, StopEndsTheSoundWithThePictures)
{
    ASSERT_NO_FATAL_FAILURE(Build(GetParam(), true));
    RunThenStop();
    const FileSpans spans = ReadSpans(m_path);
    ASSERT_TRUE(spans.ok) << spans.errors;
    ASSERT_TRUE(spans.video.present && spans.audio.present);
    EXPECT_NEAR(double(kPictures) / kFps, spans.video.end - spans.video.start, 0.05);
    // Within one frame of sound (26 ms of MPEG audio, 23 ms of AAC) of the last picture's end.
    EXPECT_NEAR(spans.video.end, spans.audio.end, 0.05) << "sound from " << spans.audio.start;
}

TEST_P(LibavMuxSoundAhead, EndOfBothStreamsKeepsAllTheSound)
{
    ASSERT_NO_FATAL_FAILURE(Build(GetParam(), false));
    RunToCompletion();
    const FileSpans spans = ReadSpans(m_path);
    ASSERT_TRUE(spans.ok) << spans.errors;
    ASSERT_TRUE(spans.video.present && spans.audio.present);
    EXPECT_NEAR(double(kPictures) / kFps, spans.video.end - spans.video.start, 0.05);
    EXPECT_NEAR(kSoundMs / 1000.0, spans.audio.end - spans.audio.start, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Cases, LibavMuxSoundAhead, ::testing::ValuesIn(kMuxCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

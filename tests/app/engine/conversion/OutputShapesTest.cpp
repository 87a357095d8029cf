// Sources of sound alone or pictures alone into the MPEG, MP4 and MKV output types, and streams
// the encoding multiplexers refuse, under wine64 with the stand-ins over the kvlibav bridge.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/support/FfProbe.h"

using namespace kvtest;

namespace {

// Two seconds of 320x240 pictures at 25 frames/s, 44.1 kHz stereo sound; either may be left out.
AviParams TwoSeconds(bool video, bool audio)
{
    AviParams avi;
    avi.video = video ? AviVideo::Bgr24 : AviVideo::None;
    avi.width = 320;
    avi.height = 240;
    avi.durationMs = 2000;
    avi.audio = audio;
    return avi;
}

}  // namespace

namespace {

struct ShapeCase {
    const char* name;
    const char* profile;
    const char* file;
    bool video, audio;       // what the source holds
    bool videoEnabled;       // the profile's video switch
    const char* videoCodec;  // what the file must hold (null: no such stream)
    const char* audioCodec;
};

// The mended faults: sound alone into MPEG once wrote no file and reported success; a
// video-only MKV once needed an MP3 encoder.
const ShapeCase kShapes[] = {
    {"MpegFromSoundAlone", "General MPEG-1", "sound.MPG", false, true, false, nullptr, "mp2"},
    {"MpegFromPicturesAlone", "General MPEG-1", "pictures.MPG", true, false, true, "mpeg1video", nullptr},
    {"Mp4FromPicturesAlone", "General MP4", "pictures.MP4", true, false, true, "mpeg4", nullptr},
    {"Mp4FromSoundAlone", "General MP4", "sound.MP4", false, true, false, nullptr, "aac"},
    {"MkvFromPicturesAlone", "MKV File", "pictures.MKV", true, false, true, "mpeg4", nullptr},
    {"MkvFromSoundAlone", "MKV File", "sound.MKV", false, true, false, nullptr, "mp3"},
    {"M4aFromSoundAlone", "General M4A", "sound.M4A", false, true, false, nullptr, "aac"},
};

class OutputShapes : public ConversionTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(OutputShapes, ConvertWithTheStreamsTheSourceHas)
{
    const ShapeCase& c = GetParam();
    const AviParams avi = TwoSeconds(c.video, c.audio);
    const std::string src = m_scratch.File("source.avi");
    std::string error;
    ASSERT_TRUE(WriteAvi(src, avi, nullptr, &error)) << error;
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams(c.profile, manager.Params()));
    manager.Params().videoEnabled = c.videoEnabled ? 1 : 0;
    manager.m_mediaInfo = MediaInfoOf(avi);
    const ConversionResult r = Convert(manager, src, m_scratch.File(c.file));
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    ASSERT_EQ(EC_COMPLETE, r.endCode) << ReadLog();

    const ProbeResult probe = ProbeFile(r.dstFile);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    const ProbeStream* v = probe.Video();
    const ProbeStream* a = probe.Audio();
    if (c.videoCodec) {
        ASSERT_TRUE(v);
        EXPECT_EQ(c.videoCodec, v->codecName);
        EXPECT_EQ(50, v->readFrames);
    } else {
        EXPECT_EQ(nullptr, v);
    }
    if (c.audioCodec) {
        ASSERT_TRUE(a);
        EXPECT_EQ(c.audioCodec, a->codecName);
    } else {
        EXPECT_EQ(nullptr, a);
    }
    EXPECT_NEAR(2.0, probe.duration, 0.1);
    EXPECT_TRUE(DecodesCleanly(r.dstFile));
}

INSTANTIATE_TEST_SUITE_P(Sources, OutputShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    const char* profile;
    const char* file;
    const char* chain;  // the chain whose step must be logged
    void (*spoil)(CnvParams&);
};

// Streams the encoding multiplexers cannot take: CD-quality sound for AMR-NB (8000 Hz mono
// only) in MPEG and in 3GP, a picture H.263 has no size for.
const RefusalCase kRefusals[] = {
    {"MpegRefusesSoundItsAmrCannotCode", "General MPEG-1", "refused.MPG", "CCnvManagerBase::FinishMpegGraph",
     [](CnvParams& p) { p.audioCodec = CNV_ACODEC_AMR; }},
    {"ThreeGpRefusesStereoSound", "General 3GP", "refused.3GP", "CCnvManagerBase::FinishMp4Graph",
     [](CnvParams& p) { p.sampleRate = 44100; p.channels = 2; }},
    {"ThreeGpRefusesAPictureH263CannotCode", "General 3GP", "refused2.3GP", "CCnvManagerBase::FinishMp4Graph",
     [](CnvParams& p) { p.width = 320; p.height = 240; }},
};

class OutputRefusals : public ConversionTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OutputRefusals, FailTheConversionAndWriteNoFile)
{
    const RefusalCase& c = GetParam();
    const AviParams avi = TwoSeconds(true, true);
    const std::string src = m_scratch.File("source.avi");
    std::string error;
    ASSERT_TRUE(WriteAvi(src, avi, nullptr, &error)) << error;
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams(c.profile, manager.Params()));
    c.spoil(manager.Params());
    manager.m_mediaInfo = MediaInfoOf(avi);
    const std::string dst = m_scratch.File(c.file);
    const ConversionResult r = Convert(manager, src, dst);
    EXPECT_TRUE(FAILED(r.prepareHr)) << HexCode(r.prepareHr);
    const std::string log = ReadLog();
    EXPECT_NE(std::string::npos, log.find(std::string("\n") + c.chain + " [ ")) << log;
    EXPECT_NE(std::string::npos, log.find("Failed: 0x" + HexCode(r.prepareHr))) << log;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dst.c_str())) << "a refused conversion left a file";
}

INSTANTIATE_TEST_SUITE_P(Streams, OutputRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace

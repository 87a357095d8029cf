// Sources shaped the way common tools write them, analysed and converted end to end under
// wine64: top-down RGB pictures, odd picture sizes and 5.1 sound. Each shape comes from our
// own fixture writer and from Debian's ffmpeg; every output is read back by ffprobe, its
// pictures and sound decoded by ffmpeg.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/engine/analysis/VideoParser.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"

using namespace kvtest;

namespace {

// Runs the host's ffmpeg writing `out`; false when it cannot run or fails.
bool RunFfmpeg(std::vector<std::string> args, const std::string& out)
{
    args.insert(args.begin(), {"/usr/bin/ffmpeg", "-v", "error", "-y"});
    args.push_back(HostPathOf(out));
    const HostCommandResult r = RunHostCommand(args);
    return r.started && r.exitCode == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first picture of a file decoded by ffmpeg, top row first, 3 bytes (B, G, R) a pixel.
std::vector<uint8_t> FirstPictureBgr(const std::string& path)
{
    const std::string raw = path + ".first.bgr";
    if (!RunFfmpeg({"-i", HostPathOf(path), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr24"}, raw))
        return {};
    return ReadBytes(raw);
}

// Mean of one colour byte (0 blue, 1 green, 2 red) over rows [top, bottom) of a decoded picture.
double MeanOfRows(const std::vector<uint8_t>& bgr, int width, int top, int bottom, int channel)
{
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x)
            sum += bgr[(static_cast<size_t>(y) * width + x) * 3 + channel];
    return sum / (static_cast<double>(bottom - top) * width);
}

// The sound of a file decoded by ffmpeg to 16-bit interleaved samples of `channels`.
std::vector<int16_t> DecodedSound(const std::string& path, int channels)
{
    const std::string raw = path + ".sound.s16";
    if (!RunFfmpeg({"-i", HostPathOf(path), "-vn", "-ac", std::to_string(channels), "-f", "s16le"}, raw))
        return {};
    const std::vector<uint8_t> bytes = ReadBytes(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Root mean square of one channel of interleaved samples.
double ChannelRms(const std::vector<int16_t>& samples, int channels, int channel)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = channel; i < samples.size(); i += channels, ++n)
        sum += static_cast<double>(samples[i]) * samples[i];
    return n ? std::sqrt(sum / n) : 0.0;
}

// Level in dB below full scale.
double Dbfs(double rms) { return rms > 0 ? 20.0 * std::log10(rms / 32768.0) : -200.0; }

class SourceShapes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_Log.Open(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        ASSERT_TRUE(HostCommandAvailable()) << "the host's ffmpeg and ffprobe are needed";
        GetOptionStore()->SetDWORD("Overwrite", 0);
        GetOptionStore()->SetDWORD("previewAnyTime", 0);
        GetOptionStore()->SetDWORD("VCID", 0);
        GetOptionStore()->SetDWORD("ACID", 0);
    }

    std::string Written(const AviParams& avi, const char* name)
    {
        const std::string path = m_scratch.File(name);
        std::string error;
        EXPECT_TRUE(WriteAvi(path, avi, nullptr, &error)) << error;
        return path;
    }

    std::string FromFfmpeg(const std::vector<std::string>& args, const char* name)
    {
        const std::string path = m_scratch.File(name);
        EXPECT_TRUE(RunFfmpeg(args, path)) << name;
        return path;
    }

    // Analyses the source the way a new task does, converts it with a default profile and
    // expects success; the output as ffprobe reads it (not Ok() when there is none) and its path.
    ProbeResult ConvertedAndProbed(const std::string& src, const char* profile, const char* dst, CnvMediaInfo* info,
                                   std::string* dstFile)
    {
        CVideoParser parser;
        EXPECT_EQ(S_OK, parser.ParseVideoFile(src.c_str())) << ReadLog();
        std::memset(info, 0, sizeof *info);
        parser.FillMediaInfo(*info);
        CCnvManager manager;
        EXPECT_TRUE(LoadProfileParams(profile, manager.Params())) << profile;
        manager.m_mediaInfo = *info;
        const ConversionResult r = Convert(manager, src, m_scratch.File(dst));
        EXPECT_EQ(S_OK, r.prepareHr) << ReadLog();
        EXPECT_EQ(EC_COMPLETE, r.endCode);
        *dstFile = r.dstFile;
        return r.prepareHr == S_OK ? ProbeFile(r.dstFile) : ProbeResult();
    }

    kvtest::CComApartment m_com;
    CScratchDir m_scratch = ScratchForCurrentTest();
};

// ffmpeg's colour source with a red band over the top quarter and blue below, 1 s at 25 fps
// (made in RGB, so odd sides stay as they are).
std::vector<std::string> BandedPicture(const char* size, const char* pixFmt)
{
    return {"-f", "lavfi", "-i", std::string("color=c=blue:s=") + size + ":d=1:r=25,format=bgr24",
            "-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=44100",
            "-vf", "drawbox=x=0:y=0:w=iw:h=ih/4:color=red:t=fill",
            "-c:v", "rawvideo", "-pix_fmt", pixFmt, "-c:a", "pcm_s16le", "-shortest"};
}

TEST_F(SourceShapes, TopDownRgbFromFfmpegConvertsTheRightWayUp)
{
    for (const char* pixFmt : {"bgr24", "bgra"}) {
        SCOPED_TRACE(pixFmt);
        const std::string src = FromFfmpeg(BandedPicture("320x240", pixFmt), (std::string(pixFmt) + ".avi").c_str());
        CnvMediaInfo info;
        std::string dst;
        const ProbeResult probe =
            ConvertedAndProbed(src, "General AVI", (std::string("out-") + pixFmt + ".AVI").c_str(), &info, &dst);
        EXPECT_EQ(1, info.hasVideo) << "analysed as a source with video";
        EXPECT_EQ(320, info.width);
        EXPECT_EQ(240, info.height);
        ASSERT_TRUE(probe.Ok()) << probe.errors;
        ASSERT_TRUE(probe.Video() && probe.Audio());
        EXPECT_EQ("mpeg4", probe.Video()->codecName);
        EXPECT_EQ(320, probe.Video()->width);
        EXPECT_EQ(240, probe.Video()->height);
        EXPECT_EQ(25, probe.Video()->readFrames);

        // The red band stays at the top, the blue below it.
        const std::vector<uint8_t> picture = FirstPictureBgr(dst);
        ASSERT_EQ(320u * 240 * 3, picture.size());
        EXPECT_GT(MeanOfRows(picture, 320, 5, 50, 2), 180) << "red at the top";
        EXPECT_LT(MeanOfRows(picture, 320, 5, 50, 0), 60);
        EXPECT_GT(MeanOfRows(picture, 320, 100, 235, 0), 180) << "blue below";
        EXPECT_LT(MeanOfRows(picture, 320, 100, 235, 2), 60);
    }
}

TEST_F(SourceShapes, TopDownRgbFromOurWriterConvertsTheRightWayUp)
{
    AviParams avi;
    avi.video = AviVideo::Bgr24TopDown;
    avi.width = 320;
    avi.height = 240;
    avi.durationMs = 1000;
    const std::string src = Written(avi, "topdown.avi");
    ASSERT_EQ(0, FirstFrameIndex(src, 320, 240)) << "ffmpeg reads the fixture's frame index";
    CnvMediaInfo info;
    std::string dst;
    const ProbeResult probe = ConvertedAndProbed(src, "General AVI", "out-topdown.AVI", &info, &dst);
    EXPECT_EQ(1, info.hasVideo);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_TRUE(probe.Video());
    EXPECT_EQ(25, probe.Video()->readFrames);
    // The index cells lie across the top of the picture: read back only when upright.
    EXPECT_EQ(0, FirstFrameIndex(dst, 320, 240));
}

struct OddSize {
    int width, height;
    int outWidth, outHeight;  // the source's sides rounded up: width to 4, height to 2
};

const OddSize kOddSizes[] = {{321, 241, 324, 242}, {321, 240, 324, 240}, {320, 241, 320, 242}};

TEST_F(SourceShapes, OddPictureSizesConvertWithEvenSidesAndEveryFrame)
{
    for (const OddSize& s : kOddSizes) {
        const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
        SCOPED_TRACE(size);
        AviParams avi;
        avi.width = s.width;
        avi.height = s.height;
        avi.durationMs = 1000;
        const std::string ours = Written(avi, ("ours" + size + ".avi").c_str());
        const std::string theirs = FromFfmpeg(BandedPicture(size.c_str(), "bgr24"), ("ffmpeg" + size + ".avi").c_str());
        for (const std::string& src : {ours, theirs}) {
            SCOPED_TRACE(src);
            CnvMediaInfo info;
            std::string dst = (src == ours ? "out-ours" : "out-ffmpeg") + size + ".AVI";
            const ProbeResult probe = ConvertedAndProbed(src, "General AVI", dst.c_str(), &info, &dst);
            EXPECT_EQ(s.width, info.width);
            EXPECT_EQ(s.height, info.height);
            ASSERT_TRUE(probe.Ok()) << probe.errors;
            ASSERT_TRUE(probe.Video());
            EXPECT_EQ("mpeg4", probe.Video()->codecName);
            EXPECT_EQ(s.outWidth, probe.Video()->width);
            EXPECT_EQ(s.outHeight, probe.Video()->height);
            EXPECT_EQ(25, probe.Video()->readFrames);
            if (src == ours)
                EXPECT_EQ(0, FirstFrameIndex(dst, s.outWidth, s.outHeight));
        }
    }
}

// 5.1 sound from ffmpeg, 2 s, with a tone in the centre only and a louder one in the LFE
// channel; with a grey picture before it when `video`.
std::vector<std::string> CentreAndLfeTones(bool video)
{
    std::vector<std::string> args;
    if (video)
        args = {"-f", "lavfi", "-i", "color=c=gray:s=160x120:d=2:r=25"};
    const std::string first = video ? "1" : "0", second = video ? "2" : "1";
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=2:sample_rate=48000", "-f", "lavfi",
                             "-i", "sine=frequency=60:duration=2:sample_rate=48000", "-filter_complex",
                             "[" + first + ":a][" + second + ":a]amerge=inputs=2,pan=5.1|FC=c0|LFE=2*c1[a]", "-map",
                             "[a]", "-c:a", "pcm_s16le"});
    if (video)
        args.insert(args.end(), {"-map", "0:v", "-c:v", "rawvideo", "-pix_fmt", "bgr24"});
    return args;
}

// Into a WAV the fold is exact enough to measure: the centre reaches each side at
// 0.7071 / (1 + 0.7071 + 0.7071) = 0.2929 of its level, the LFE not at all.
TEST_F(SourceShapes, FivePointOneWavFoldsItsCentreIntoBothSides)
{
    const std::string src = FromFfmpeg(CentreAndLfeTones(false), "centre51.wav");
    const std::vector<int16_t> source = DecodedSound(src, 6);
    const double centre = ChannelRms(source, 6, 2);
    ASSERT_GT(centre, 1000.0) << "the fixture's centre carries the tone";
    ASSERT_GT(ChannelRms(source, 6, 3), centre) << "the LFE is louder";

    CnvMediaInfo info;
    std::string dst;
    const ProbeResult probe = ConvertedAndProbed(src, "General WAV", "out-centre51.WAV", &info, &dst);
    EXPECT_EQ(1, info.hasAudio);
    EXPECT_EQ(6u, info.channels);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_TRUE(probe.Audio());
    EXPECT_EQ(2, probe.Audio()->channels);
    EXPECT_NEAR(2.0, probe.Audio()->duration, 0.05);

    const std::vector<int16_t> out = DecodedSound(dst, 2);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(0.2929, ChannelRms(out, 2, 0) / centre, 0.01);
    EXPECT_NEAR(0.2929, ChannelRms(out, 2, 1) / centre, 0.01);
}

// Into compressed outputs the sound is kept and audible, from ffmpeg's files and from ours.
TEST_F(SourceShapes, FivePointOneSoundIsKeptInAviAndMp3)
{
    AviParams ours;
    ours.width = 160;
    ours.height = 120;
    ours.durationMs = 2000;
    ours.pcm.channels = 6;
    ours.pcm.sampleRate = 48000;
    const std::string ourAvi = Written(ours, "ours51.avi");

    struct Case {
        const char* what;
        std::string src;
        const char* profile;
        const char* dst;
        bool video;
    } cases[] = {
        {"our 6-channel AVI to AVI", ourAvi, "General AVI", "out-ours51.AVI", true},
        {"ffmpeg's 5.1 AVI to AVI", FromFfmpeg(CentreAndLfeTones(true), "ffmpeg51.avi"), "General AVI",
         "out-ffmpeg51.AVI", true},
        {"ffmpeg's 5.1 WAV to MP3", FromFfmpeg(CentreAndLfeTones(false), "ffmpeg51.wav"), "General MP3",
         "out-ffmpeg51.MP3", false},
        {"our 6-channel AVI to MP3", ourAvi, "General MP3", "out-ours51.MP3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CnvMediaInfo info;
        std::string dst;
        const ProbeResult probe = ConvertedAndProbed(c.src, c.profile, c.dst, &info, &dst);
        EXPECT_EQ(6u, info.channels);
        ASSERT_TRUE(probe.Ok()) << probe.errors;
        ASSERT_TRUE(probe.Audio()) << "the sound is kept";
        EXPECT_EQ("mp3", probe.Audio()->codecName);
        EXPECT_EQ(2, probe.Audio()->channels);
        EXPECT_EQ(c.video, probe.Video() != nullptr);
        EXPECT_EQ(48000, probe.Audio()->sampleRate) << "the source's rate";
        const std::vector<int16_t> out = DecodedSound(dst, 2);
        // Two seconds of sound (and the encoder's padding of its last frame), not silent on
        // either side.
        EXPECT_NEAR(2.0, out.size() / 2 / 48000.0, 0.1);
        EXPECT_GT(Dbfs(ChannelRms(out, 2, 0)), -40.0);
        EXPECT_GT(Dbfs(ChannelRms(out, 2, 1)), -40.0);
    }
}

}  // namespace

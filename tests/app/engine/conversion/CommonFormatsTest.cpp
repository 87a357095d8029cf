// Sources in the formats users most often have, written by ffmpeg the way common tools write
// them, analysed and converted to AVI through Wine's GStreamer-based demuxers and decoders:
// every frame of the source reaches the output.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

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

struct CommonFormat {
    const char* name;
    const char* file;
    std::vector<std::string> codecArgs;  // codecs and container for ffmpeg
    // Its timestamps start above 0, as program streams' do: every frame still converts.
    bool startsLate;
};

void PrintTo(const CommonFormat& format, std::ostream* os)
{
    *os << format.name;
}

std::string PrintName(const ::testing::TestParamInfo<CommonFormat>& info)
{
    return info.param.name;
}

// The container's start time in seconds as ffprobe reads it; -1 when it cannot tell.
double StartSeconds(const std::string& path)
{
    const HostCommandResult r = RunHostCommand({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                                "format=start_time", "-of", "csv=p=0", HostPathOf(path)});
    if (!r.started || r.exitCode != 0)
        return -1.0;
    return std::atof(r.output.c_str());
}

const CommonFormat kFormats[] = {
    {"H264AacMp4", "h264_aac.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, false},
    {"Mpeg2Mp2ProgramStream", "mpeg2_mp2.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}, true},
    {"H264Ac3Mkv", "h264_ac3.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "ac3"}, false},
    {"Wmv2WmaAsf", "wmv2_wma.wmv", {"-c:v", "wmv2", "-c:a", "wmav2", "-f", "asf"}, false},
    {"SorensonMp3Flv", "flv1_mp3.flv", {"-c:v", "flv", "-c:a", "libmp3lame"}, false},
};

class CommonFormats : public ConversionTest, public ::testing::WithParamInterface<CommonFormat> {
protected:
    void SetUp() override
    {
        ConversionTest::SetUp();
        ASSERT_TRUE(HostCommandAvailable());
    }

    // Two seconds of 176x144 pictures at 25 frames/s with a 440 Hz tone, in the case's format.
    std::string MakeSource(const CommonFormat& format)
    {
        const std::string path = m_scratch.File(format.file);
        std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error", "-y",
                                         "-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2",
                                         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                         "-ac", "2"};
        argv.insert(argv.end(), format.codecArgs.begin(), format.codecArgs.end());
        argv.push_back(HostPathOf(path));
        const HostCommandResult made = RunHostCommand(argv);
        EXPECT_TRUE(made.started && made.exitCode == 0) << made.output << made.error;
        return path;
    }

};

TEST_P(CommonFormats, ConvertsToAviWithEveryFrame)
{
    const CommonFormat& format = GetParam();
    const std::string src = MakeSource(format);
    const ProbeResult source = ProbeFile(src);
    ASSERT_TRUE(source.Ok()) << source.errors;
    ASSERT_NE(nullptr, source.Video());
    const int64_t frames = source.Video()->readFrames;
    ASSERT_GE(frames, 49);

    // The task's road: the analysis describes the source, the manager converts it.
    CVideoParser parser;
    ASSERT_EQ(S_OK, parser.ParseVideoFile(src.c_str()));
    CnvMediaInfo info = {};
    parser.FillMediaInfo(info);
    EXPECT_EQ(1, info.hasVideo);
    EXPECT_EQ(176, info.width);
    EXPECT_EQ(144, info.height);
    EXPECT_EQ(1, info.hasAudio);
    EXPECT_NEAR(20000000.0, static_cast<double>(info.duration), 1000000.0);

    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
    manager.m_mediaInfo = info;
    const ConversionResult r = Convert(manager, src, m_scratch.File(std::string(format.name) + ".AVI"));
    ASSERT_EQ(S_OK, r.prepareHr);
    EXPECT_EQ(EC_COMPLETE, r.endCode);

    const ProbeResult out = ProbeFile(r.dstFile);
    ASSERT_TRUE(out.Ok()) << out.errors;
    EXPECT_EQ("avi", out.formatName);
    ASSERT_NE(nullptr, out.Video());
    EXPECT_EQ("mpeg4", out.Video()->codecName);
    EXPECT_EQ(176, out.Video()->width);
    EXPECT_EQ(144, out.Video()->height);
    if (format.startsLate) {
        EXPECT_GT(StartSeconds(src), 0.0) << "the case's source starts above 0";
    }
    std::string graph;
    for (const std::wstring& name : r.filterNames)
        graph += std::string(name.begin(), name.end()) + "; ";
    EXPECT_EQ(frames, out.Video()->readFrames) << "graph: " << graph << " duration " << info.duration;
    ASSERT_NE(nullptr, out.Audio()) << "graph: " << graph << "\nlog:\n" << ReadLog();
    EXPECT_EQ("mp3", out.Audio()->codecName);
}

INSTANTIATE_TEST_SUITE_P(Sources, CommonFormats, ::testing::ValuesIn(kFormats), PrintName);

}  // namespace

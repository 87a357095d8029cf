/*
 * Feeds literal ffprobe text to the parser and checks the struct it fills, then runs the real
 * ffprobe once on a file that does not exist. The parser tests start no program, so they work in
 * every build. The last test needs the host and a scratch directory, and skips itself where host
 * programs cannot be run.
 */
#include <gtest/gtest.h>

#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"

namespace kvtest {
namespace {

TEST(FfProbeParse, ReadsStreamsFormatAndPackets)
{
    ProbeResult r;
    // Packets come before the streams they belong to, so sums must be matched by stream_index:
    // stream 0 gets 100 + 100 = 200 bytes. One line ends in \r\n and has to count like the others.
    ParseProbeOutput("packet|stream_index=0|size=100\n"
                     "packet|stream_index=1|size=7\n"
                     "packet|stream_index=0|size=100\r\n"
                     "stream|index=0|codec_name=rawvideo|codec_type=video|pix_fmt=bgr24|width=160|height=120|"
                     "nb_frames=50|duration=2.000000|nb_read_frames=48\n"
                     "stream|index=1|codec_name=pcm_u8|codec_type=audio|sample_rate=8000|channels=1|"
                     "bits_per_sample=8|duration=N/A|nb_frames=N/A|nb_read_frames=3\n"
                     "format|format_name=mov,mp4,m4a|duration=1.5\n",
                     r);
    EXPECT_EQ("", r.errors);
    EXPECT_EQ("mov,mp4,m4a", r.formatName);
    EXPECT_DOUBLE_EQ(1.5, r.duration);
    ASSERT_EQ(2u, r.streams.size());
    const ProbeStream *v = r.Video();
    ASSERT_NE(nullptr, v);
    EXPECT_EQ("bgr24", v->pixFmt);
    EXPECT_EQ(160, v->width);
    EXPECT_EQ(120, v->height);
    // The two counts differ on purpose in the sample, so mixing up nb_frames and nb_read_frames
    // would fail here.
    EXPECT_EQ(50, v->headerFrames);
    EXPECT_EQ(48, v->readFrames);
    EXPECT_EQ(2, v->packets);
    EXPECT_EQ(200, v->packetBytes);
    const ProbeStream *a = r.Audio();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ("pcm_u8", a->codecName);
    EXPECT_EQ(8000, a->sampleRate);
    // N/A must leave the default of -1, which keeps "not stated" apart from a real zero.
    EXPECT_EQ(-1.0, a->duration);
    EXPECT_EQ(-1, a->headerFrames);
    EXPECT_EQ(7, a->packetBytes);
}

TEST(FfProbeParse, OtherLinesAreComplaints)
{
    // Under the Wine bridge ffprobe's complaints may arrive mixed into its output.
    ProbeResult r;
    ParseProbeOutput("[rawvideo @ 0x55] Invalid buffer size, packet size 633 < expected frame_size 57600\n"
                     "stream|index=0|codec_type=video|codec_name=rawvideo|nb_read_frames=25\n"
                     "cut.avi: Invalid data found when processing input\n",
                     r);
    ASSERT_EQ(1u, r.streams.size());
    EXPECT_EQ(25, r.streams[0].readFrames);
    EXPECT_NE(std::string::npos, r.errors.find("Invalid buffer size"));
    EXPECT_NE(std::string::npos, r.errors.find("Invalid data found"));
}

TEST(FfProbeParse, EscapedSeparatorsStayInValues)
{
    ProbeResult r;
    // The text holds a backslash before the first bar. Splitting there would cut the name short
    // and leave a stray field.
    ParseProbeOutput("format|format_name=a\\|b|duration=3\n", r);
    EXPECT_EQ("a|b", r.formatName);
    EXPECT_DOUBLE_EQ(3.0, r.duration);
}

TEST(FfProbe, MissingFileIsAnError)
{
    if (!HostCommandAvailable())
        GTEST_SKIP() << "host programs cannot be run from this build";
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    ProbeResult r = ProbeFile(dir.File("absent.avi"));
    // Starting and succeeding are separate: ffprobe runs, then exits with an error.
    EXPECT_TRUE(r.ran);
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.errors.find("No such file")) << r.errors;
}

}  // namespace
}  // namespace kvtest

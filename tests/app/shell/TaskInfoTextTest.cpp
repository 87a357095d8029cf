// The information panel's size figures and texts, worked by hand from the bit rates.
#include "app/shell/ShellLinks.h"
#include "app/shell/TaskInfoText.h"

#include <gtest/gtest.h>

namespace {

// Checks the estimated output size, its formatted text, the panel's markup and the web address
// test against fixed results. Params and Source build the inputs, with rates in bits per second;
// the byte count from EstimateOutputBytes goes on to FormatSizeText, and the same figures return
// in the panel's size line.
CnvParams Params(bool video, int32_t videoBitrate, bool audio, int32_t audioBitrate)
{
    CnvParams p;
    // Runs before the assignments, so that nothing it writes can replace the four given values.
    InitCnvParams(p);
    p.videoEnabled = video;
    p.videoBitrate = videoBitrate;
    p.audioEnabled = audio;
    p.audioBitrate = audioBitrate;
    return p;
}

CnvMediaInfo Source(int64_t seconds)
{
    CnvMediaInfo m = {};
    m.width = 320;
    m.height = 240;
    m.frameRate = 25.0;
    m.sampleRate = 44100;
    m.channels = 2;
    // Durations count 100 ns units: 3600 s becomes 36,000,000,000, which needs 64 bits.
    m.duration = seconds * 10000000LL;
    return m;
}

TEST(TaskInfoText, EstimatesFromWholeSecondsAndBitRates)
{
    // The rate of a disabled stream must not count: the audio-only case still carries 512000 for
    // video. The texts divide by 1024 or 1,048,576, so 360,000 bytes give 351.56 KB and 4,560,000
    // give 4.35 MB.
    struct Case {
        const char* what;
        CnvParams params;
        int64_t seconds;
        uint64_t bytes;
        const char* text;
    } cases[] = {
        // 60 s x (512000 + 96000) / 8 = 4,560,000 bytes.
        {"minute of video and audio", Params(true, 512000, true, 96000), 60, 4560000, "4.35 MB"},
        // 30 s x 96000 / 8 = 360,000 bytes.
        {"half a minute of audio only", Params(false, 512000, true, 96000), 30, 360000, "351.56 KB"},
        // 3600 s x 1,500,000 / 8 = 675,000,000 bytes: the product 5.4e9 is past 32 bits.
        {"hour at 1.5 Mbit/s", Params(true, 1500000, false, 0), 3600, 675000000, "643.73 MB"},
        {"nothing enabled", Params(false, 512000, false, 96000), 60, 0, "0.00 KB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bytes, EstimateOutputBytes(c.params, Source(c.seconds))) << c.what;
        EXPECT_EQ(c.text, FormatSizeText(EstimateOutputBytes(c.params, Source(c.seconds)))) << c.what;
    }
}

TEST(TaskInfoText, KilobytesUpToOneMebibyte)
{
    // The limit itself still counts as kilobytes, 1,048,576 / 1024 = 1024.00; one byte more
    // switches the unit.
    EXPECT_EQ("1024.00 KB", FormatSizeText(1048576));
    EXPECT_EQ("1.00 MB", FormatSizeText(1048577));
    // A finished file beyond 4 GiB keeps its high bits.
    EXPECT_EQ("5120.00 MB", FormatSizeText(5ULL << 30));
}

TEST(TaskInfoText, SourceLineByKind)
{
    TaskInfoSource info;
    // A DVD source is shown by its drive alone, not by the folder path.
    info.kind = TaskKindDvd;
    info.srcFile = "E:\\VIDEO_TS";
    info.dstFile = "C:\\out\\DVD.mp4";
    info.dstExists = false;
    info.params = Params(true, 512000, true, 96000);
    info.params.width = 0;
    info.params.frameRate = 0.0;
    info.media = Source(60);
    info.media.channels = 1;
    const std::string head = BuildTaskInfoHead(info);
    EXPECT_NE(std::string::npos, head.find("Input: <font color=darkgreen>DVD Video (E:)</font>")) << head;
    EXPECT_NE(std::string::npos, head.find(" (320 x 240, 25.00 FPS, Mono, 44100 Hz)")) << head;
    EXPECT_NE(std::string::npos, head.find("<a msg=\"changedst\" tooltip=\"Change output file name?\">C:\\out\\DVD.mp4</a> "));
    // Width 0 and rate 0 take the source's.
    EXPECT_NE(std::string::npos, head.find("VIDEO: 320 x 240, 25.00 FPS, 512 kbps; AUDIO: 44100 Hz, 96 kbps)")) << head;

    // Reuses the same record, so parameters and media stay as they were. An existing output turns
    // its link from changedst into playdst.
    info.kind = TaskKindFile;
    info.srcFile = "C:\\in\\clip.avi";
    info.dstExists = true;
    const std::string file = BuildTaskInfoHead(info);
    EXPECT_NE(std::string::npos, file.find("<a msg=\"playsrc\" tooltip=\"Play source video?\">C:\\in\\clip.avi</a>"));
    EXPECT_NE(std::string::npos, file.find("<a msg=\"playdst\""));
    EXPECT_EQ("<br>Output file size: <font color=gray>2.00 KB", BuildTaskInfoSizeLine(info, 2048));
    // A size of -1 asks for the estimate instead: 60 s at 608,000 bit/s is 4,560,000 bytes.
    EXPECT_EQ("<br>Output file size estimation: <font color=gray>4.35 MB", BuildTaskInfoSizeLine(info, -1));
}

TEST(ShellLinks, OnlyWebAddressesGoToTheShell)
{
    EXPECT_TRUE(IsWebAddress("https://example.com/"));
    // The scheme is matched without regard to case.
    EXPECT_TRUE(IsWebAddress("HTTP://example.com/"));
    EXPECT_FALSE(IsWebAddress("file:///C:/windows/system32/calc.exe"));
    EXPECT_FALSE(IsWebAddress("C:\\windows\\notepad.exe"));
    EXPECT_FALSE(IsWebAddress(nullptr));
}

} // namespace

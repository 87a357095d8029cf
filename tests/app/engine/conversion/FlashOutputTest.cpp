// FLV and SWF output end to end under wine64: a generated AVI through CCnvManager with the
// Flash profiles into the kit's YV12 converter, VP6 encoder filter (the VP6 driver procedure)
// and FLV or SWF multiplexer; Debian's ffprobe reads VP6 and MP3 at the profile's size, rate
// and duration, and the FLV's metadata carries the chain's data rates.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"
#include "tests/support/SwfHeaderReader.h"

using namespace kvtest;

namespace {

// The stream bit rates ffprobe reports, one "codec,bit_rate" line per stream; the FLV reader
// takes them from the file's "videodatarate" and "audiodatarate" (kbit/s, as 1024 bit/s).
std::string StreamBitRates(const std::string &path)
{
    const HostCommandResult r = RunHostCommand({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                                "stream=codec_name,bit_rate", "-of", "csv=p=0", HostPathOf(path)});
    return r.started && r.exitCode == 0 ? r.output : std::string();
}

// The file's bytes hold the text.
bool FileHolds(const std::string &path, const std::string &text)
{
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return bytes.find(text) != std::string::npos;
}

// Seconds of sound ffmpeg decodes from the file (8 kHz mono 16-bit), -1 on failure.
double DecodedAudioSeconds(const std::string &path)
{
    const std::string raw = path + ".pcm";
    const HostCommandResult r = RunHostCommand({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", HostPathOf(path), "-vn",
                                                "-ac", "1", "-ar", "8000", "-f", "s16le", HostPathOf(raw)});
    std::ifstream f(raw, std::ios::binary | std::ios::ate);
    if (!r.started || r.exitCode != 0 || !f)
        return -1.0;
    return double(f.tellg()) / 16000.0;
}

class FlashOutput : public ConversionTest {
protected:
    ConversionResult ConvertWith(const char *profile, const AviParams &avi, const char *file, CnvParams *params)
    {
        const std::string src = m_scratch.File("source.avi");
        std::string error;
        EXPECT_TRUE(WriteAvi(src, avi, nullptr, &error)) << error;
        CCnvManager manager;
        EXPECT_TRUE(LoadProfileParams(profile, manager.Params())) << profile;
        manager.m_mediaInfo = MediaInfoOf(avi);
        *params = manager.Params();
        return Convert(manager, src, m_scratch.File(file));
    }

    void CheckStreams(const ConversionResult &r, const CnvParams &p, const char *format, double seconds, bool audio,
                      int sourceWidth = 640, int sourceHeight = 480)
    {
        ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
        ASSERT_TRUE(SUCCEEDED(r.runHr)) << HexCode(r.runHr) << ReadLog();
        ASSERT_EQ(EC_COMPLETE, r.endCode) << ReadLog();
        const ProbeResult probe = ProbeFile(r.dstFile);
        ASSERT_TRUE(probe.Ok()) << probe.errors;
        EXPECT_EQ(format, probe.formatName);
        const ProbeStream *v = probe.Video();
        ASSERT_TRUE(v);
        EXPECT_EQ("vp6f", v->codecName);
        // 0 in the profile: the source's size.
        EXPECT_EQ(p.width ? p.width : sourceWidth, v->width);
        EXPECT_EQ(p.height ? p.height : sourceHeight, v->height);
        EXPECT_NEAR(p.frameRate, v->frameRate, 0.01);
        ASSERT_GT(v->readFrames, 0);
        EXPECT_NEAR(seconds, v->readFrames / p.frameRate, 1.0 / p.frameRate + 1e-6) << v->readFrames << " frames";
        const ProbeStream *a = probe.Audio();
        if (audio) {
            ASSERT_TRUE(a);
            EXPECT_EQ("mp3", a->codecName);
            EXPECT_NEAR(seconds, DecodedAudioSeconds(r.dstFile), 0.2);
        } else {
            EXPECT_EQ(nullptr, a);
        }
        if (probe.duration > 0)
            EXPECT_NEAR(seconds, probe.duration, 0.2);
        EXPECT_TRUE(DecodesCleanly(r.dstFile));
        // The source's first picture, the right way up.
        EXPECT_EQ(0, FirstFrameIndex(r.dstFile, v->width, v->height));
    }
};

AviParams ThreeSeconds(bool audio)
{
    AviParams avi;
    avi.width = 640;
    avi.height = 480;
    avi.durationMs = 3000;
    avi.audio = audio;
    return avi;
}

}  // namespace

TEST_F(FlashOutput, FlvWithSoundCarriesVp6Mp3AndBothDataRates)
{
    CnvParams p;
    const ConversionResult r = ConvertWith("Flash Video", ThreeSeconds(true), "out.FLV", &p);
    ASSERT_NO_FATAL_FAILURE(CheckStreams(r, p, "flv", 3.0, true));
    const std::string rates = StreamBitRates(r.dstFile);
    EXPECT_NE(rates.find("vp6f," + std::to_string(p.videoBitrate / 1000 * 1024)), std::string::npos) << rates;
    EXPECT_NE(rates.find("mp3," + std::to_string(p.audioBitrate / 1000 * 1024)), std::string::npos) << rates;
    // The graph as the chain built it.
    const std::vector<std::wstring> &names = r.filterNames;
    for (const wchar_t *name : {L"Convert_to_YV12", L"VP62_FL8 Compressor", L"Mux", L"File Writer"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
}

TEST_F(FlashOutput, FlvWithoutSoundHasNoAudioDataRate)
{
    CnvParams p;
    const ConversionResult r = ConvertWith("Flash Video", ThreeSeconds(false), "silent.FLV", &p);
    ASSERT_NO_FATAL_FAILURE(CheckStreams(r, p, "flv", 3.0, false));
    const std::string rates = StreamBitRates(r.dstFile);
    EXPECT_NE(rates.find("vp6f," + std::to_string(p.videoBitrate / 1000 * 1024)), std::string::npos) << rates;
    EXPECT_TRUE(FileHolds(r.dstFile, "videodatarate"));
    EXPECT_FALSE(FileHolds(r.dstFile, "audiodatarate"));
}

TEST_F(FlashOutput, SwfCarriesVp6AndMp3)
{
    CnvParams p;
    const ConversionResult r = ConvertWith("Flash File", ThreeSeconds(true), "out.SWF", &p);
    ASSERT_NO_FATAL_FAILURE(CheckStreams(r, p, "swf", 3.0, true));
}

// The body of the file's first SWF tag of `code` (records walked from the header's end).
static std::vector<uint8_t> SwfTagBody(const std::vector<uint8_t> &bytes, size_t at, uint16_t code)
{
    while (at + 2 <= bytes.size()) {
        const uint32_t head = bytes[at] | bytes[at + 1] << 8;
        size_t length = head & 63, body = at + 2;
        if (length == 63 && body + 4 <= bytes.size()) {
            length = bytes[body] | bytes[body + 1] << 8 | bytes[body + 2] << 16 | size_t(bytes[body + 3]) << 24;
            body += 4;
        }
        if (body + length > bytes.size())
            break;
        if (head >> 6 == code)
            return std::vector<uint8_t>(bytes.begin() + long(body), bytes.begin() + long(body + length));
        at = body + length;
    }
    return {};
}

// A full-HD stage is 1920 x 20 twips wide: its RECT needs 17-bit fields (16-bit ones wrote
// 1920 px as -27136 twips), read here from the file's bytes by a reader of the format; the
// video stream's definition carries the picture's size.
TEST_F(FlashOutput, SwfOfAFullHdSourceStatesItsStageInTwips)
{
    AviParams avi = ThreeSeconds(true);
    avi.width = 1920;
    avi.height = 1080;
    avi.durationMs = 1000;
    CnvParams p;
    const ConversionResult r = ConvertWith("Flash File", avi, "fullhd.SWF", &p);
    ASSERT_EQ(0, p.width) << "the profile no longer keeps the source's size";
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    ASSERT_TRUE(SUCCEEDED(r.runHr)) << HexCode(r.runHr) << ReadLog();
    ASSERT_EQ(EC_COMPLETE, r.endCode) << ReadLog();
    const ProbeResult probe = ProbeFile(r.dstFile);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_EQ("swf", probe.formatName);
    const ProbeStream *v = probe.Video();
    ASSERT_TRUE(v);
    EXPECT_EQ("vp6f", v->codecName);
    // ffmpeg's SWF reader leaves the picture at its whole macroblocks (68 rows of 16); the
    // cut to 1080 lines is the stream definition's, checked below.
    EXPECT_EQ(1920, v->width);
    EXPECT_EQ(1088, v->height);
    EXPECT_NEAR(1.0, v->readFrames / p.frameRate, 1.0 / p.frameRate + 1e-6) << v->readFrames << " frames";
    EXPECT_TRUE(DecodesCleanly(r.dstFile));

    std::ifstream f(r.dstFile, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    SwfHeaderFields h;
    ASSERT_TRUE(ReadSwfHeader(bytes.data(), bytes.size(), &h));
    EXPECT_EQ(17, h.bits);
    EXPECT_EQ(0, h.xMin);
    EXPECT_EQ(0, h.yMin);
    EXPECT_EQ(38400, h.xMax);
    EXPECT_EQ(21600, h.yMax);
    EXPECT_EQ(bytes.size(), h.fileLength);
    const std::vector<uint8_t> define = SwfTagBody(bytes, h.headerBytes, 60);  // DefineVideoStream
    ASSERT_GE(define.size(), 10u);
    EXPECT_EQ(1920, define[4] | define[5] << 8);
    EXPECT_EQ(1080, define[6] | define[7] << 8);
    EXPECT_EQ(4, define[9]) << "VP6";
}

// The resizer ahead of the kit takes the source's size up to a width that is a multiple of 4
// and an even height, so the kit's converter gets even sides.
TEST_F(FlashOutput, FlvOfAnOddSizedSourceIsCodedAtTheResizersEvenSize)
{
    AviParams avi = ThreeSeconds(false);
    avi.width = 181;
    avi.height = 101;
    avi.durationMs = 2000;
    CnvParams p;
    const ConversionResult r = ConvertWith("Flash Video", avi, "odd.FLV", &p);
    ASSERT_EQ(0, p.width) << "the profile no longer keeps the source's size";
    ASSERT_NO_FATAL_FAILURE(CheckStreams(r, p, "flv", 2.0, false, 184, 102));
}

// File conversion end to end under wine64: generated AVI sources through CCnvManager with
// Vistrel, Sonquill, the MPEG-4 and MP3 encoders, the AVI multiplexer, WavDest and the File
// Writer, every output read back by ffprobe.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "app/engine/chains/OutputChain.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/support/FfProbe.h"
#include "tests/support/TestScratch.h"

using namespace kvtest;

namespace {

// Compares the whole name, case included, so a filter added under a numbered or longer name does
// not count.
bool HasName(const std::vector<std::wstring>& names, const wchar_t* name)
{
    return std::find(names.begin(), names.end(), std::wstring(name)) != names.end();
}

// The video stream's compression FOURCC as the AVI's stream format states it.
std::string AviVideoFourCC(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream headers are looked for in the first 16 KB alone; the text is then cut to the
    // bytes really read, so a shorter file is not padded with zeros.
    std::vector<char> head(16384);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    const std::string text(head.data(), static_cast<size_t>(in.gcount()));
    const size_t vids = text.find("vids");
    if (vids == std::string::npos)
        return "";
    // Searching on from "vids" skips the format chunk of a stream listed before the video one.
    const size_t strf = text.find("strf", vids);
    // The last byte needed is the end of the FOURCC: 8 bytes of chunk id and size, 16 bytes into
    // the BITMAPINFOHEADER, then 4 of biCompression. The check keeps substr from returning a cut
    // code.
    if (strf == std::string::npos || strf + 8 + 20 > text.size())
        return "";
    return text.substr(strf + 8 + 16, 4);
}

// Length of an MP3 stream from its decoded frames of 1152 samples (an AVI states none).
double Mp3Seconds(const ProbeStream& a)
{
    // For example, 192 frames at 44100 Hz are 192 * 1152 / 44100 = 5.02 s. The -1 for missing data
    // falls outside the ranges the tests accept. The frame size holds from 32 kHz up; MP3 at 22050
    // Hz has 576 samples a frame, so this would report twice the length.
    return a.sampleRate > 0 && a.readFrames > 0 ? a.readFrames * 1152.0 / a.sampleRate : -1.0;
}

// A test calls Source to write the input, then Setup, then changes single parameters, then
// Convert. Setup replaces the whole block, so a change made before it would be lost.
class FileConversion : public ConversionTest {
protected:
    std::string Source(const AviParams& avi, const char* name = "source.avi")
    {
        const std::string path = m_scratch.File(name);
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; the path is returned even when writing failed.
        EXPECT_TRUE(WriteAvi(path, avi, nullptr, &error)) << error;
        return path;
    }

    // The manager set up the way the task list does: the profile's block, the source's description.
    void Setup(CCnvManager& manager, const char* profile, const AviParams& avi)
    {
        // A fatal failure here leaves Setup, not the test that called it.
        ASSERT_TRUE(LoadProfileParams(profile, manager.Params())) << profile;
        manager.m_mediaInfo = MediaInfoOf(avi);
    }

};

// Frame rate and sound format stay at the AviParams defaults, and the tests count on 25 frames/s:
// 1000 ms is 25 pictures and 5000 ms is 125.
AviParams SourceParams(int width, int height, uint32_t ms, bool audio = true, bool video = true)
{
    AviParams avi;
    avi.video = video ? AviVideo::Bgr24 : AviVideo::None;
    avi.width = width;
    avi.height = height;
    avi.durationMs = ms;
    avi.audio = audio;
    return avi;
}

TEST_F(FileConversion, GeneralAviGivesMpeg4AndMp3WithEveryFrame)
{
    const AviParams avi = SourceParams(640, 480, 5000);
    const std::string src = Source(avi);
    CCnvManager manager;
    Setup(manager, "General AVI", avi);
    const ConversionResult r = Convert(manager, src, m_scratch.File("out.AVI"));
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    // Run on a filter graph answers S_FALSE while filters are still changing state, which is a
    // start too, so it is folded into S_OK.
    ASSERT_EQ(S_OK, r.runHr == S_FALSE ? S_OK : r.runHr);
    EXPECT_EQ(EC_COMPLETE, r.endCode);
    EXPECT_TRUE(r.stoppedAfterClose);
    EXPECT_EQ(100, r.percentAtEnd) << "progress at the end of the source";
    EXPECT_EQ("00:00:05 / 00:00:05", r.textAtEnd);

    // The graph holds the chain under its names.
    for (const wchar_t* name : {L"Vistrel", L"Sonquill", L"Video Encoder", L"Lame MP3 Encoder(DS)", L"AVI Mux", L"File Writer"})
        EXPECT_TRUE(HasName(r.filterNames, name)) << "missing filter";

    ProbeOptions options;
    // The sum of packet sizes is what the bit rate below is worked out from.
    options.sumPackets = true;
    const ProbeResult probe = ProbeFile(r.dstFile, options);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_EQ("avi", probe.formatName);
    const ProbeStream* v = probe.Video();
    const ProbeStream* a = probe.Audio();
    ASSERT_TRUE(v && a);
    EXPECT_EQ("mpeg4", v->codecName);
    // The codec name would be the same under another FOURCC, so the tag is read from the file
    // itself.
    EXPECT_EQ("XVID", AviVideoFourCC(r.dstFile));
    EXPECT_EQ(640, v->width);
    EXPECT_EQ(480, v->height);
    EXPECT_EQ(125, v->readFrames);
    // The tolerance is one frame at 25 frames/s.
    EXPECT_NEAR(5.0, v->duration, 0.04);
    EXPECT_EQ("mp3", a->codecName);
    EXPECT_EQ(44100, a->sampleRate);
    EXPECT_EQ(2, a->channels);
    const double seconds = Mp3Seconds(*a);
    EXPECT_NEAR(5.0, seconds, 0.1);
    // The profile's 128 kbit/s.
    ASSERT_GT(seconds, 0);
    // Bytes to kbit/s: 80,000 bytes over 5 s are 80,000 * 8 / 5 / 1000 = 128. The margin of 6
    // leaves room for frame padding and the encoder's delay.
    EXPECT_NEAR(128.0, a->packetBytes * 8.0 / seconds / 1000.0, 6.0);
}

TEST_F(FileConversion, RangeOfTwoSecondsFromOneEndsOnUserAbortWithACompleteFile)
{
    const AviParams avi = SourceParams(320, 240, 5000);
    const std::string src = Source(avi);
    CCnvManager manager;
    Setup(manager, "General AVI", avi);
    // Start and length are in seconds, so this asks for 1 s to 3 s of a 5 s source.
    manager.Params().startTime = 1;
    manager.Params().duration = 2;
    const ConversionResult r = Convert(manager, src, m_scratch.File("range.AVI"));
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    // The range stops before the source runs out, so the task ends by an abort instead of
    // EC_COMPLETE; here that is the normal end, and the file must still be whole.
    EXPECT_EQ(EC_USERABORT, r.endCode);
    EXPECT_TRUE(r.stoppedAfterClose);
    EXPECT_TRUE(r.seekOk);
    // Measured against the range, and reported once the video got to its end too.
    EXPECT_EQ(100, r.percentAtEnd);

    const ProbeResult probe = ProbeFile(r.dstFile);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    const ProbeStream* v = probe.Video();
    const ProbeStream* a = probe.Audio();
    ASSERT_TRUE(v && a);
    // Two seconds and the range's tenth of a second of grace, within one frame: the audio,
    // which reaches its range end first, does not cut the video short.
    EXPECT_GE(v->duration, 2.0 - 0.04);
    EXPECT_LE(v->duration, 2.1 + 0.1);
    // The same limits in frames: (2.0 - 0.04) * 25 = 49 and (2.1 + 0.1) * 25 = 55.
    EXPECT_GE(v->readFrames, 49);
    EXPECT_LE(v->readFrames, 55);
    EXPECT_GE(Mp3Seconds(*a), 2.0 - 0.1);
    EXPECT_LE(Mp3Seconds(*a), 2.1 + 0.1);
    // The first picture is the source's picture at 1 s.
    EXPECT_EQ(25, FirstFrameIndex(r.dstFile, 320, 240));
}

TEST_F(FileConversion, CropAndSmallerSizeGiveThatSize)
{
    const AviParams avi = SourceParams(320, 240, 1000);
    const std::string src = Source(avi);
    CCnvManager manager;
    Setup(manager, "General AVI", avi);
    manager.Params().cropEnabled = 1;
    manager.Params().cropRect = CnvCropRect{16, 8, 16, 8};
    // The output takes this size whatever the crop leaves over. The width has to be a multiple of
    // 4, as the next test shows with 322.
    manager.Params().width = 160;
    manager.Params().height = 112;
    const ConversionResult r = Convert(manager, src, m_scratch.File("crop.AVI"));
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    EXPECT_EQ(EC_COMPLETE, r.endCode);
    const ProbeResult probe = ProbeFile(r.dstFile);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_TRUE(probe.Video());
    EXPECT_EQ(160, probe.Video()->width);
    EXPECT_EQ(112, probe.Video()->height);
    // One second at 25 frames/s: cropping and resizing must not drop pictures.
    EXPECT_EQ(25, probe.Video()->readFrames);
}

// Follows a refusal from the resizer up to the caller: the same code has to come back from the
// preparation and stand in both log lines, and no output file may be left behind.
TEST_F(FileConversion, SizeTheResizerRefusesFailsThePreparation)
{
    const AviParams avi = SourceParams(320, 240, 1000);
    const std::string src = Source(avi);
    CCnvManager manager;
    Setup(manager, "General AVI", avi);
    manager.Params().width = 322;  // not a multiple of 4
    const ConversionResult r = Convert(manager, src, m_scratch.File("refused.AVI"));
    // E_INVALIDARG is 0x80070057, the code the log lines below carry.
    EXPECT_EQ(E_INVALIDARG, r.prepareHr);
    EXPECT_EQ(EC_USERABORT, r.endCode);  // the shell's Stop with notify
    const std::string log = ReadLog();
    EXPECT_NE(std::string::npos, log.find("CCnvManager::PrepareFileGraph [ ApplyResizeSettings(pResizeConfig, "
                                          "settings) ] - Failed: 0x80070057"));
    // The resizer's own line, written inside Vistrel.ax through the sink the engine handed it
    // when it created the filter, stands before the engine's line in the same log file.
    const size_t filterLine =
        log.find("] \r\nCIPPVideoResize::StoreSettingsLocked [ kv::ResizeSettingsUsable(s) ] - Failed: 0x80070057 \r\n");
    EXPECT_NE(std::string::npos, filterLine) << log;
    // A missing filter line fails here as well, because npos is larger than every real position.
    EXPECT_LT(filterLine, log.find("CCnvManager::PrepareFileGraph [ ApplyResizeSettings("));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(r.dstFile.c_str()));
}

// One row of the audio tests: the first fields choose the conversion, the last three say what the
// probe must report. channels is applied just when sampleRate is not 0, so a row cannot change the
// channel count alone.
struct AudioCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* profile;
    uint32_t sampleRate;  // 0 = the profile's
    uint32_t channels;
    const char* codec;
    int expectRate;
    int expectChannels;
};

// The rows with 0 keep the profile's sound format; the middle WAV row halves the rate and folds
// stereo into mono, so it also covers the format conversion.
const AudioCase kAudioCases[] = {
    {"WavAsSource", "General WAV", 0, 0, "pcm_s16le", 44100, 2},
    {"Wav22kMono", "General WAV", 22050, 1, "pcm_s16le", 22050, 1},
    {"Mp3", "General MP3", 0, 0, "mp3", 44100, 2},
};

class AudioOutput : public FileConversion, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(AudioOutput, ConvertsTheSourcesSound)
{
    const AudioCase& c = GetParam();
    const AviParams avi = SourceParams(160, 120, 3000);
    const std::string src = Source(avi);
    CCnvManager manager;
    Setup(manager, c.profile, avi);
    if (c.sampleRate) {
        manager.Params().sampleRate = c.sampleRate;
        manager.Params().channels = c.channels;
    }
    // Taken from the loaded block, so the extension and the checks below follow the type the
    // manager will really write.
    const bool mp3 = manager.Params().fileType == CNV_FILE_MP3;
    const ConversionResult r = Convert(manager, src, m_scratch.File(mp3 ? "out.MP3" : "out.WAV"));
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    EXPECT_EQ(EC_COMPLETE, r.endCode);
    // A file named .MP3 is the plain MP3 stream, written by Mp3Dest, not a WAV around it.
    EXPECT_TRUE(HasName(r.filterNames, mp3 ? L"Mp3Dest" : L"WavDest"));
    EXPECT_FALSE(HasName(r.filterNames, mp3 ? L"WavDest" : L"Mp3Dest"));
    EXPECT_TRUE(HasName(r.filterNames, L"File Writer"));
    // The source does have pictures, so this shows that an audio output leaves the video side out
    // of the graph.
    EXPECT_FALSE(HasName(r.filterNames, L"Vistrel"));
    EXPECT_FALSE(HasName(r.filterNames, L"InfTee"));
    // Checks both directions: the encoder is there for MP3 and absent for WAV.
    EXPECT_EQ(mp3, HasName(r.filterNames, L"Lame MP3 Encoder(DS)"));

    ProbeOptions options;
    options.sumPackets = true;
    const ProbeResult probe = ProbeFile(r.dstFile, options);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_EQ(mp3 ? "mp3" : "wav", probe.formatName);
    EXPECT_FALSE(probe.Video());
    const ProbeStream* a = probe.Audio();
    ASSERT_TRUE(a);
    EXPECT_EQ(c.codec, a->codecName);
    EXPECT_EQ(c.expectRate, a->sampleRate);
    EXPECT_EQ(c.expectChannels, a->channels);
    // A WAV states its exact length, while MP3 is counted in whole frames of 26 ms with encoder
    // padding, hence the wider tolerance for it.
    const double seconds = mp3 ? Mp3Seconds(*a) : a->duration;
    EXPECT_NEAR(3.0, seconds, mp3 ? 0.1 : 0.01);
    if (mp3) {
        // The length as the info frame at the file's start states it, without a decode.
        EXPECT_NEAR(seconds, probe.duration, 0.03);
        EXPECT_TRUE(DecodesCleanly(r.dstFile));
        ASSERT_GT(seconds, 0);
        EXPECT_NEAR(128.0, a->packetBytes * 8.0 / seconds / 1000.0, 6.0);
    } else {
        // PCM has no padding, so the size is exact at 2 bytes a sample: 3 * 44100 * 2 * 2 =
        // 529,200 bytes, or 3 * 22050 * 1 * 2 = 132,300 for the mono row.
        EXPECT_EQ(int64_t(3) * c.expectRate * c.expectChannels * 2, a->packetBytes);
    }
}

// The lambda names each instance after its row instead of its index, so a failure reads as
// Profiles/AudioOutput.ConvertsTheSourcesSound/Mp3.
INSTANTIATE_TEST_SUITE_P(Profiles, AudioOutput, ::testing::ValuesIn(kAudioCases),
                         [](const ::testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

// A source whose sound never reaches Sonquill gives a video-only AVI: no audio encoder, and no
// renderer the render put beside the own filters, which would play the sound aloud and hold the
// conversion to playing speed. (Sound of more than two channels is folded into stereo now:
// SourceShapesTest.)
TEST_F(FileConversion, SourceWhoseSoundMissesTheAudioFilterGivesVideoOnlyAvi)
{
    struct Case {
        const char* what;
        bool audio;
        int channels;
    } cases[] = {{"no sound", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AviParams avi = SourceParams(160, 120, 1000, c.audio);
        avi.pcm.channels = c.channels;
        const std::string src = Source(avi, c.audio ? "six.avi" : "silent.avi");
        CCnvManager manager;
        Setup(manager, "General AVI", avi);
        const ConversionResult r = Convert(manager, src, m_scratch.File(c.audio ? "six.AVI" : "silent.AVI"));
        ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
        EXPECT_EQ(EC_COMPLETE, r.endCode);
        // The profile asks for sound, and the manager itself switches it off in its own block;
        // that block can still be read after Close.
        EXPECT_FALSE(manager.Params().audioEnabled);
        EXPECT_FALSE(HasName(r.filterNames, L"Lame MP3 Encoder(DS)"));
        EXPECT_FALSE(HasName(r.filterNames, L"Sonquill"));
        // Parts of names are searched for, since a renderer picked while rendering can come under
        // a name not known beforehand.
        for (const std::wstring& name : r.filterNames)
            EXPECT_TRUE(name.find(L"Renderer") == std::wstring::npos && name.find(L"Sound") == std::wstring::npos)
                << "left in the graph: " << std::string(name.begin(), name.end());
        const ProbeResult probe = ProbeFile(r.dstFile);
        ASSERT_TRUE(probe.Ok()) << probe.errors;
        EXPECT_FALSE(probe.Audio());
        ASSERT_TRUE(probe.Video());
        EXPECT_EQ(25, probe.Video()->readFrames);
    }
}

// The output is named .WAV for all three profiles, so the refusal follows the profile's type and
// the source's missing sound, not the extension.
TEST_F(FileConversion, VideoOnlySourceToWavOrMp3AddsNoOutputFilter)
{
    const AviParams avi = SourceParams(160, 120, 1000, false);
    const std::string src = Source(avi);
    for (const char* profile : {"General WAV", "General MP3", "General M4A"}) {
        CCnvManager manager;
        Setup(manager, profile, avi);
        CEventRecorder recorder;
        manager.SetEventHandler(&recorder);
        // Refused like sound alone for a video type, with its reason in the log.
        EXPECT_EQ(VFW_E_UNSUPPORTED_AUDIO, manager.PrepareFileConvert(src.c_str(), m_scratch.File("none.WAV").c_str()))
            << profile;
        // 0x8004025C is VFW_E_UNSUPPORTED_AUDIO, the code just returned.
        EXPECT_NE(std::string::npos, ReadLog().find("CCnvManager::PrepareFileGraph [ audio stream in the source ] - "
                                                    "Failed: 0x8004025C"))
            << profile;
        // Read before Close, while the refused graph still exists, to show that the chain stopped
        // before adding its filters.
        const std::vector<std::wstring> names = FilterNames(manager.m_pGraph);
        for (const wchar_t* name : {L"WavDest", L"File Writer", L"Lame MP3 Encoder(DS)"})
            EXPECT_FALSE(HasName(names, name)) << profile;
        // The recorder is declared after the manager and so destroyed before it; closing here
        // takes the graph down while its handler still exists.
        manager.Close();
    }
}

TEST_F(FileConversion, WavAndMp3ChainsWithoutAnAudioPinAddNothing)
{
    CCnvManager manager;
    // Makes an empty graph without a source, so a filter found later could have come from the
    // chain functions alone.
    ASSERT_EQ(S_OK, manager.InitFilterGraph());
    // The null pins must be refused before a filter is added, or the graph would be left half
    // built.
    EXPECT_EQ(VFW_E_UNSUPPORTED_AUDIO, FinishWavGraph(manager.ChainContext(), nullptr, nullptr));
    EXPECT_EQ(VFW_E_UNSUPPORTED_AUDIO, FinishMp3Graph(manager.ChainContext(), nullptr, nullptr));
    EXPECT_TRUE(FilterNames(manager.m_pGraph).empty());
    // The same refusal through FinishCnvGraph, which picks the chain by fileType.
    manager.Params().fileType = CNV_FILE_WAV;
    EXPECT_EQ(VFW_E_UNSUPPORTED_AUDIO, manager.FinishCnvGraph(nullptr, nullptr));
    manager.Params().fileType = CNV_FILE_MP3;
    EXPECT_EQ(VFW_E_UNSUPPORTED_AUDIO, manager.FinishCnvGraph(nullptr, nullptr));
    EXPECT_TRUE(FilterNames(manager.m_pGraph).empty());
    // Two values no output chain takes; these are refused as a bad argument, not as missing sound.
    for (int32_t type : {0, 20}) {
        manager.Params().fileType = type;
        EXPECT_EQ(E_INVALIDARG, manager.FinishCnvGraph(nullptr, nullptr));
    }
    // Without an encoder there is nothing to set up: a failure, not a crash.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, COutputChain(manager.ChainContext()).ChangeMp3Settings(nullptr));
}

TEST_F(FileConversion, NonMediaSourceFailsWithTheLoggedLine)
{
    const std::string src = m_scratch.File("notes.avi");
    {
        // The inner block closes the stream, so the text is on disk and the file is free before
        // the conversion opens it.
        std::ofstream out(src, std::ios::binary);
        out << "These are not pictures.\n";
    }
    CCnvManager manager;
    // Setup is not used because there are no AviParams to describe this file; the media
    // description stays as the manager made it.
    ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
    const ConversionResult r = Convert(manager, src, m_scratch.File("never.AVI"));
    ASSERT_TRUE(FAILED(r.prepareHr));
    char line[160];
    // Which code a foreign file gives is left open, so the expected line is built from the one
    // returned; the log must name the same failure the caller saw.
    snprintf(line, sizeof line, "CCnvManager::PrepareFileConvert [ PrepareFileGraph(CT2W(srcFile)) ] - Failed: 0x%08X",
             static_cast<unsigned>(r.prepareHr));
    EXPECT_NE(std::string::npos, ReadLog().find(line)) << line;
    EXPECT_TRUE(r.stoppedAfterClose);
}

TEST_F(FileConversion, TruncatedSourceConvertsWhatItCanAndNeverLeavesAGraphRunning)
{
    AviParams avi = SourceParams(160, 120, 2000);
    // The plan gives the offsets of the undamaged file before anything is written.
    AviLayout layout = PlanAvi(avi);
    // Cuts halfway between the start of the picture and sound data and the index, so about half
    // the data and the whole index are lost. With the data at 2,000 and the index at 10,000 the
    // file would end at 6,000.
    avi.damage.truncateAt = layout.moviOffset + (layout.idx1Offset - layout.moviOffset) / 2;
    const std::string src = Source(avi, "cut.avi");
    CCnvManager manager;
    // The description still states the full 2 s, so the manager expects more than the file holds.
    Setup(manager, "General AVI", avi);
    const ConversionResult r = Convert(manager, src, m_scratch.File("cut.AVI"), 60000);
    EXPECT_TRUE(r.stoppedAfterClose);
    EXPECT_FALSE(manager.IsRunning());
    // Preparation may refuse such a file; once it accepts it, the task has to end by itself within
    // the 60 s allowed.
    if (SUCCEEDED(r.prepareHr)) {
        EXPECT_NE(0, r.endCode) << "the conversion never ended";
        const ProbeResult probe = ProbeFile(r.dstFile);
        if (r.endCode == EC_COMPLETE) {
            ASSERT_TRUE(probe.Ok()) << probe.errors;
            ASSERT_TRUE(probe.Video());
            EXPECT_GT(probe.Video()->readFrames, 0);
            // Two seconds at 25 frames/s are 50 pictures, the most an undamaged source could give.
            EXPECT_LE(probe.Video()->readFrames, 50);
        }
    }
}

// SetUp has written 0 to Overwrite, and this is the behaviour that goes with it: the manager
// changes the output name instead of replacing the file.
TEST_F(FileConversion, ExistingOutputIsKeptAndTheNextFreeNameTaken)
{
    const AviParams avi = SourceParams(160, 120, 1000);
    const std::string src = Source(avi);
    const std::string taken = m_scratch.File("clip.AVI");
    {
        std::ofstream out(taken, std::ios::binary);
        out << "first task's output";
    }
    CCnvManager manager;
    Setup(manager, "General AVI", avi);
    const ConversionResult r = Convert(manager, src, taken);
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    // The number goes before the extension, and the result carries the name the manager really
    // used, not the one asked for.
    EXPECT_EQ(m_scratch.File("clip(1).AVI"), r.dstFile);
    EXPECT_EQ(EC_COMPLETE, r.endCode);
    std::ifstream in(taken, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing the whole content also catches a file that was opened and cut to nothing, which a
    // check for its existence would miss.
    EXPECT_EQ("first task's output", kept);
    EXPECT_TRUE(ProbeFile(r.dstFile).Ok());
}

} // namespace

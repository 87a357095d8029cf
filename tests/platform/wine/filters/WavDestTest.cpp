// WavDest and the File Writer: PCM in, a WAV file out that ffprobe reads, with the source's
// samples byte for byte, whether the stream ends or the graph is stopped before it does.
#include "tests/platform/wine/filters/StandInFixture.h"

#include "platform/wine/filters/RiffHeaders.h"

using namespace kvtest;
using kvriff::FourCC;

namespace {

// One PCM format to carry through to a file. The name becomes the test's suffix, and codec is the
// name ffprobe gives that sample layout.
struct WavCase {
    const char *name;
    PcmFormat pcm;
    uint32_t durationMs;
    const char *codec;
};

// The codec follows the WAV convention that 8-bit samples are unsigned and wider ones are signed
// little-endian, hence pcm_u8 beside pcm_s16le and pcm_s24le.
const WavCase kWavCases[] = {
    {"Stereo16At44100", {44100, 2, 16}, 1000, "pcm_s16le"},
    {"Mono16At22050", {22050, 1, 16}, 700, "pcm_s16le"},
    {"Mono8At11025", {11025, 1, 8}, 500, "pcm_u8"},
    {"Stereo24At48000", {48000, 2, 24}, 300, "pcm_s24le"},
};

class WavDestPcm : public StandInTest, public ::testing::WithParamInterface<WavCase> {
protected:
    // Checks the file against the source: fmt, data and sizes, then ffprobe's reading.
    void ExpectWav(const std::string &path, const WavCase &c)
    {
        std::vector<uint8_t> file = ReadFileBytes(path);
        // 44 bytes is the smallest PCM WAV header: 12 for RIFF and WAVE, 24 for a 16-byte fmt
        // chunk and 8 for the data header. Stopping here keeps the fixed-offset reads below inside
        // the buffer.
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(FourCC('R', 'I', 'F', 'F'), ReadU32(file, 0));
        // The RIFF size leaves out its own 8-byte chunk header. A size never filled in after the
        // data was written would fail here.
        EXPECT_EQ(file.size() - 8, ReadU32(file, 4));
        EXPECT_EQ(FourCC('W', 'A', 'V', 'E'), ReadU32(file, 8));
        std::vector<uint8_t> fmt = RiffChunk(file, FourCC('f', 'm', 't', ' '));
        // The size must be right before the cast below reads the structure's fields.
        ASSERT_EQ(sizeof(WAVEFORMATEX), fmt.size()) << "fmt holds the WAVEFORMATEX with cbSize";
        const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(fmt.data());
        EXPECT_EQ(WAVE_FORMAT_PCM, wf->wFormatTag);
        EXPECT_EQ(0, wf->cbSize);
        EXPECT_TRUE(RiffChunk(file, FourCC('f', 'a', 'c', 't')).empty()) << "no fact chunk for PCM";
        std::vector<uint8_t> data = RiffChunk(file, FourCC('d', 'a', 't', 'a'));
        // Compared inside EXPECT_TRUE so that a mismatch reports the chunk's size instead of
        // printing sample bytes.
        EXPECT_TRUE(data == PcmBytes(c.pcm, c.durationMs)) << "data chunk of " << data.size() << " bytes";

        ProbeResult probe = ProbeFile(path);
        ASSERT_TRUE(probe.Ok()) << probe.errors;
        EXPECT_EQ("wav", probe.formatName);
        const ProbeStream *a = probe.Audio();
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(c.codec, a->codecName);
        EXPECT_EQ(c.pcm.sampleRate, a->sampleRate);
        EXPECT_EQ(c.pcm.channels, a->channels);
        // The tolerance covers durations that are not a whole number of samples: 500 ms at 11025
        // Hz is 5512.5 samples, and half a sample is about 0.05 ms.
        EXPECT_NEAR(c.durationMs / 1000.0, a->duration, 0.002);
    }
};

TEST_P(WavDestPcm, EndOfStreamGivesTheSourceAsWav)
{
    const WavCase &c = GetParam();
    // The sound arrives in 100 ms samples, so the 1000 ms case sends ten and the 300 ms case
    // three.
    CTestSource *source = Source(PcmType(c.pcm), PcmFrames(c.pcm, c.durationMs, 100));
    ComPtr<IBaseFilter> wav = Filter(CLSID_WavDest, L"WavDest");
    const std::string path = File("out.wav");
    ComPtr<IBaseFilter> writer = Writer(path);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, wav.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), wav.Get(), writer.Get()));
    RunToCompletion();
    ExpectWav(path, c);
}

TEST_P(WavDestPcm, StopWithoutEndOfStreamLeavesAWholeFile)
{
    const WavCase &c = GetParam();
    CTestSource *source = Source(PcmType(c.pcm), PcmFrames(c.pcm, c.durationMs, 100));
    ComPtr<IBaseFilter> blocker, wav = Filter(CLSID_WavDest, L"WavDest");
    // The blocker sits between source and WavDest and lets all samples through but not the end of
    // stream, so stopping the graph is the only signal left for completing the file. The expected
    // result is the same as in the test above.
    ASSERT_EQ(S_OK, AddEosBlocker(g.graph.Get(), blocker));
    const std::string path = File("out.wav");
    ComPtr<IBaseFilter> writer = Writer(path);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, blocker.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), blocker.Get(), wav.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), wav.Get(), writer.Get()));
    RunThenStop();
    ExpectWav(path, c);
}

// The generator names each test after its case, so a failure shows the format and not an index.
INSTANTIATE_TEST_SUITE_P(Formats, WavDestPcm, ::testing::ValuesIn(kWavCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A type changed in the stream cannot be described by the header written so far: the stream
// stops with an error and the file keeps what came before, whole.
TEST_F(StandInTest, WavDestRefusesATypeChangeAndKeepsTheFileWhole)
{
    // Only the sample rate differs, which is enough to make the header already written wrong for
    // later samples.
    const PcmFormat pcm{44100, 2, 16}, other{22050, 2, 16};
    CTestSource *source = Source(PcmType(pcm), PcmFrames(pcm, 1000, 100));
    ComPtr<IBaseFilter> changer, wav = Filter(CLSID_WavDest, L"WavDest");
    // Index 3 counts from 0, so three samples of 100 ms reach WavDest under the original type
    // before the change.
    ASSERT_EQ(S_OK, AddTypeChanger(g.graph.Get(), PcmType(other), 3, changer));
    const std::string path = File("out.wav");
    ComPtr<IBaseFilter> writer = Writer(path);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, changer.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), changer.Get(), wav.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), wav.Get(), writer.Get()));
    GraphRunResult r = RunGraphUntilDone(g.graph.Get(), 60000);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, r.abortHr);
    ASSERT_TRUE(SUCCEEDED(r.stopHr));

    std::vector<uint8_t> file = ReadFileBytes(path);
    EXPECT_EQ(file.size() - 8, ReadU32(file, 4));
    // 300 ms is what came before the change: 44100 * 4 * 0.3 = 52920 bytes. Neither the sample
    // with the new type nor those after it may be in the file.
    EXPECT_TRUE(RiffChunk(file, FourCC('d', 'a', 't', 'a')) == PcmBytes(pcm, 300));
    ProbeResult probe = ProbeFile(path);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_NEAR(0.3, probe.Audio()->duration, 0.002);
}

// Without AM_FILE_OVERWRITE an existing longer file is written into, never cut short;
// with it the file is replaced.
class WavDestExistingFile : public StandInTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WavDestExistingFile, OnlyOverwriteModeCutsTheFile)
{
    const bool overwrite = GetParam();
    const PcmFormat pcm{22050, 1, 16};
    const std::string path = File("existing.wav");
    // Longer than the WAV to be written, and filled with one value so that untouched bytes can be
    // recognised afterwards.
    const std::vector<uint8_t> old(200000, 0xAA);
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(old.data(), 1, old.size(), f);
    // Closing flushes the old content and releases the file before the File Writer opens it.
    fclose(f);

    CTestSource *source = Source(PcmType(pcm), PcmFrames(pcm, 1000, 100));
    ComPtr<IBaseFilter> wav = Filter(CLSID_WavDest, L"WavDest");
    ComPtr<IBaseFilter> writer = Writer(path, overwrite);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, wav.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), wav.Get(), writer.Get()));
    RunToCompletion();

    std::vector<uint8_t> file = ReadFileBytes(path);
    // The header takes 12 bytes for RIFF and WAVE, 8 + 18 for fmt with its WAVEFORMATEX, and 8 for
    // the data header. One second of 16-bit mono at 22050 Hz adds 44100, for a total of 44146.
    const size_t wavBytes = 46 + 44100;
    if (overwrite) {
        EXPECT_EQ(wavBytes, file.size());
    } else {
        // Must hold before the indexing below. The two bytes checked are the first one after the
        // WAV and the last of the file, so neither an overrun nor a changed tail goes unnoticed.
        ASSERT_EQ(old.size(), file.size());
        EXPECT_EQ(0xAA, file[wavBytes]);
        EXPECT_EQ(0xAA, file.back());
    }
    // In both modes the RIFF size covers only the new WAV, 44138, even when the old tail makes the
    // file 200000 bytes long. That is why it is not compared with the file size here.
    EXPECT_EQ(wavBytes - 8, ReadU32(file, 4));
    EXPECT_TRUE(RiffChunk(file, FourCC('d', 'a', 't', 'a')) == PcmBytes(pcm, 1000));
}

INSTANTIATE_TEST_SUITE_P(Modes, WavDestExistingFile, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "Overwrite" : "Keep"); });

}  // namespace

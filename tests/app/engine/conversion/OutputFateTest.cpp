// The output file of a conversion that does not end well: a conversion that delivers no
// sample ends failed and leaves no file, a cancelled one removes the file it created - never a
// file that was there before it - and a stopped one keeps a finished file of what it converted.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "app/engine/model/CnvRules.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/support/ByteBuffer.h"
#include "tests/support/FfProbe.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StreamSpans.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WavWriter.h"

using namespace kvtest;

namespace {

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        read = 0;
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

class OutputFate : public ConversionTest {
protected:
    void TearDown() override { GetOptionStore()->SetDWORD("Overwrite", 0); }
};

TEST_F(OutputFate, SourceThatDeliversNoSampleEndsFailedAndLeavesNoFile)
{
    // Cut inside the first sample: the graph builds and runs, the writer opens its file, and
    // the stream ends before anything reaches the own filters.
    WavParams wav;
    WavLayout wavLayout;
    BuildWav(wav, &wavLayout);
    wav.damage.truncateAt = wavLayout.dataOffset + 2;
    AviParams avi;
    const AviLayout aviLayout = PlanAvi(avi);
    avi.damage.truncateAt = aviLayout.firstChunkOffset + 8 + aviLayout.frameBytes / 2;

    const struct {
        const char* source;
        std::vector<uint8_t> bytes;
        const char* profile;
        const char* output;
    } cases[] = {{"cut.wav", BuildWav(wav), "General WAV", "cut.WAV"},
                 {"cut.avi", BuildAvi(avi), "General AVI", "cut.AVI"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string src = m_scratch.File(c.source);
        ASSERT_TRUE(WriteFileBytes(src, c.bytes));
        CCnvManager manager;
        ASSERT_TRUE(LoadProfileParams(c.profile, manager.Params()));
        manager.m_mediaInfo = MediaInfoOf(avi);
        const size_t logBefore = ReadLog().size();
        const ConversionResult r = Convert(manager, src, m_scratch.File(c.output));
        ASSERT_EQ(S_OK, r.prepareHr);
        ASSERT_TRUE(SUCCEEDED(r.runHr));
        EXPECT_EQ(EC_ERRORABORT, r.endCode);
        EXPECT_FALSE(Exists(r.dstFile));
        const std::string log = ReadLog().substr(logBefore);
        EXPECT_NE(std::string::npos, log.find("\nCCnvManagerBase::OnGraphNotify [ samples delivered > 0 ] - Failed: 0x" +
                                              HexCode(kNothingDelivered)))
            << log;
        EXPECT_NE(std::string::npos, log.find("CCnvManagerBase::Close - Removed the unfinished output " + r.dstFile))
            << log;
    }
}

TEST_F(OutputFate, CancelledConversionRemovesOnlyTheFileItCreated)
{
    AviParams avi;
    avi.width = 176;
    avi.height = 144;
    avi.durationMs = 2000;
    const std::string src = m_scratch.File("source.avi");
    ASSERT_TRUE(WriteAvi(src, avi));
    const std::vector<uint8_t> usersBytes = {'u', 's', 'e', 'r', '\'', 's', ' ', 'f', 'i', 'l', 'e'};

    const struct {
        const char* name;
        DWORD overwrite;
        bool fileThere;
        bool numbered;     // the conversion writes "(1)" beside the user's file
        bool removed;      // what it wrote is gone after the cancel
    } cases[] = {
        {"new name", 0, false, false, true},
        {"name taken, Overwrite off", 0, true, true, true},
        {"name taken, Overwrite on", 1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetOptionStore()->SetDWORD("Overwrite", c.overwrite);
        const std::string dst = m_scratch.File(std::string("cancel ") + c.name + ".AVI");
        if (c.fileThere)
            ASSERT_TRUE(WriteFileBytes(dst, usersBytes));

        CCnvManager manager;
        ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
        manager.m_mediaInfo = MediaInfoOf(avi);
        CEventRecorder recorder;
        manager.SetEventHandler(&recorder);
        ASSERT_EQ(S_OK, manager.PrepareFileConvert(src.c_str(), dst.c_str()));
        const std::string written = manager.m_dstFile;
        EXPECT_EQ(c.numbered ? NumberedOutputPath(dst, 1) : dst, written);
        manager.ApplyFilterSettings(true);
        // Paused, the writer has its file open: the conversion is under way.
        ASSERT_TRUE(SUCCEEDED(manager.Pause()));
        ASSERT_TRUE(Exists(written));

        manager.Cancel();
        EXPECT_EQ(EC_USERABORT, recorder.EndCode());
        manager.Close();
        EXPECT_EQ(!c.removed, Exists(written));
        if (c.numbered)
            EXPECT_EQ(usersBytes, ReadBytes(dst));
    }
}

// The user's stop in the middle of a long source: the output stays, finished by its
// multiplexer, and holds every picture the resizer had passed on when the stop came (those
// still queued behind it included).
TEST_F(OutputFate, StoppedConversionKeepsAFinishedFileOfWhatItConverted)
{
    AviParams avi;
    avi.width = 320;
    avi.height = 240;
    avi.durationMs = 20000;
    const std::string src = m_scratch.File("long.avi");
    ASSERT_TRUE(WriteAvi(src, avi));
    const LONGLONG sourceFrames = PlanAvi(avi).frames;

    const struct {
        const char* profile;
        const char* output;
        bool video;
        bool everyPicture;  // the encoder keeps every picture it is given
    } cases[] = {
        {"General AVI", "stop.AVI", true, true},      {"General MP4", "stop.MP4", true, true},
        {"MKV File", "stop.MKV", true, true},         {"General MPEG-1", "stop.MPG", true, true},
        {"Flash Video", "stop.FLV", true, false},     {"General WAV", "stop.WAV", false, false},
        {"General MP3", "stop.MP3", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        CCnvManager manager;
        ASSERT_TRUE(LoadProfileParams(c.profile, manager.Params()));
        manager.m_mediaInfo = MediaInfoOf(avi);
        CEventRecorder recorder;
        manager.SetEventHandler(&recorder);
        ASSERT_EQ(S_OK, manager.PrepareFileConvert(src.c_str(), m_scratch.File(c.output).c_str())) << ReadLog();
        const std::string dst = manager.m_dstFile;
        manager.SeekToStart();
        manager.ApplyFilterSettings(true);
        ASSERT_TRUE(SUCCEEDED(manager.Run()));
        const bool underWay = PumpUntil(
            [&] {
                return recorder.EndCode() != 0 ||
                       (c.video ? Delivered(manager.m_pGraph, L"Vistrel") >= 50 : Delivered(manager.m_pGraph, L"Sonquill") >= 30);
            },
            120000);
        ASSERT_TRUE(underWay);
        ASSERT_EQ(0, recorder.EndCode()) << "the conversion ended before the stop";
        const LONGLONG before = Delivered(manager.m_pGraph, L"Vistrel");

        manager.Stop(true);
        EXPECT_EQ(EC_USERABORT, recorder.EndCode());
        const LONGLONG after = Delivered(manager.m_pGraph, L"Vistrel");
        manager.Close();

        ASSERT_TRUE(Exists(dst)) << ReadLog();
        EXPECT_TRUE(DecodesCleanly(dst));
        const ProbeResult probe = ProbeFile(dst);
        ASSERT_TRUE(probe.Ok()) << probe.errors;
        ASSERT_TRUE(probe.Audio());
        EXPECT_GT(probe.duration, 0.5);
        EXPECT_LT(probe.duration, avi.durationMs / 1000.0 - 1.0) << "stopped in the middle";
        if (!c.video) {
            EXPECT_EQ(nullptr, probe.Video());
            continue;
        }
        const ProbeStream* v = probe.Video();
        ASSERT_TRUE(v);
        EXPECT_LT(v->readFrames, sourceFrames);
        // The sound is held to a second ahead of the pictures, so a stop ends both near one
        // time however fast the sound was converted.
        const kvtest::FileSpans spans = kvtest::ReadSpans(dst);
        ASSERT_TRUE(spans.ok) << spans.errors;
        EXPECT_LE(spans.audio.end, spans.video.end + 1.5) << "the sound ran past the last picture";
        if (c.everyPicture) {
            EXPECT_GE(v->readFrames, before);
            EXPECT_LE(v->readFrames, after);
        } else {
            EXPECT_GT(v->readFrames, 0);
        }
    }
}

}  // namespace

// Sound the analysis found but the conversion's graph cannot take (here: gone from the file
// since) must not give a file that ends as a success without it.
TEST_F(OutputFate, SoundTheAnalysisFoundFailsThePreparationWhenLost)
{
    AviParams withSound;
    AviParams silent;
    silent.audio = false;
    const std::string src = m_scratch.File("silent.avi");
    ASSERT_TRUE(WriteAvi(src, silent));
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
    manager.m_mediaInfo = MediaInfoOf(withSound);
    ASSERT_EQ(1, manager.m_mediaInfo.hasAudio);
    const size_t logBefore = ReadLog().size();
    const ConversionResult r = Convert(manager, src, m_scratch.File("silent.AVI"));
    EXPECT_EQ(VFW_E_UNSUPPORTED_AUDIO, r.prepareHr);
    EXPECT_FALSE(Exists(r.dstFile));
    const std::string log = ReadLog().substr(logBefore);
    EXPECT_NE(std::string::npos,
              log.find("\nCCnvManager::PrepareFileGraph [ audio stream taken by no filter ] - Failed: 0x" +
                       HexCode(VFW_E_UNSUPPORTED_AUDIO)))
        << log;
}

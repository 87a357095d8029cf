// Sources that cannot be converted as they claim: one cut before its first whole sample fails
// its analysis, and one whose video stream no filter takes is not passed as audio only - a
// video task of it fails with the reason logged, while its sound still converts to WAV.
#include <gtest/gtest.h>

#include "app/engine/conversion/CnvManager.h"
#include "app/engine/analysis/VideoParser.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FfProbe.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WavWriter.h"

namespace {

class SourceVerdictTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        GetOptionStore()->SetDWORD("Overwrite", 0);
        kvtest::RestartLog();
    }

    // Two seconds of 176x144 pictures at 25 frames/s and a tone, as ffmpeg writes 32-bit
    // uncompressed RGB (top-down, BI_RGB): Vistrel takes 24-bit RGB only, and no filter under
    // Wine converts this for it.
    // Uncompressed video wider than the resizer's largest side: no filter delivers it there.
    std::string MakeTooWideAvi(const char* name)
    {
        const std::string path = m_scratch.File(name);
        const kvtest::HostCommandResult made = kvtest::RunHostCommand(
            {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=16400x2:rate=25:duration=2",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:v", "rawvideo",
             "-pix_fmt", "bgr24", "-c:a", "pcm_s16le", kvtest::HostPathOf(path)});
        EXPECT_TRUE(made.started && made.exitCode == 0) << made.output << made.error;
        return path;
    }

    std::string WriteBytes(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_scratch.File(name);
        EXPECT_TRUE(kvtest::WriteFileBytes(path, bytes));
        return path;
    }

    kvtest::CComApartment m_com;
    kvtest::CScratchDir m_scratch = kvtest::ScratchForCurrentTest();
};

// An AVI cut the same way still states its length in its header: its conversion delivers
// nothing and fails instead (OutputFateTest).
TEST_F(SourceVerdictTest, SourceCutBeforeItsFirstWholeSampleFailsItsAnalysis)
{
    kvtest::WavParams wav;
    kvtest::WavLayout layout;
    kvtest::BuildWav(wav, &layout);
    wav.damage.truncateAt = layout.dataOffset + 2;  // half a sample frame of 16-bit stereo
    const std::string path = WriteBytes("cut.wav", kvtest::BuildWav(wav));

    CVideoParser parser;
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, parser.ParseVideoFile(path.c_str()));
    EXPECT_LT(parser.m_duration, 10000000 / 44100);
    const std::string log = kvtest::ReadLogText();
    EXPECT_EQ(1, kvtest::CountOf(log, "\nCVideoParser::ParseVideoFile [ media duration of a whole sample ] - Failed: 0x" +
                                          kvtest::HexCode(VFW_E_INVALID_FILE_FORMAT)))
        << log;
    EXPECT_EQ(0, kvtest::CountOf(log, "Parse done!"));

    // The same file whole is analysed.
    const std::string whole = WriteBytes("whole.wav", kvtest::BuildWav(kvtest::WavParams()));
    EXPECT_EQ(S_OK, parser.ParseVideoFile(whole.c_str()));
}

TEST_F(SourceVerdictTest, VideoStreamNoFilterTakesIsToldAndNotHidden)
{
    const std::string path = MakeTooWideAvi("wide.avi");

    CVideoParser parser;
    ASSERT_EQ(S_OK, parser.ParseVideoFile(path.c_str()));
    EXPECT_TRUE(parser.m_videoRefused);
    EXPECT_FALSE(parser.m_hasVideo);
    EXPECT_TRUE(parser.m_hasAudio);
    EXPECT_EQ(1, kvtest::CountOf(kvtest::ReadLogText(),
                                 "CVideoParser::ParseVideoFile - Video stream that no filter delivers into Vistrel"));

    // A source whose video reaches Vistrel is no such case, nor is a source without video.
    kvtest::AviParams plain;
    const std::string plainPath = m_scratch.File("plain.avi");
    ASSERT_TRUE(kvtest::WriteAvi(plainPath, plain));
    ASSERT_EQ(S_OK, parser.ParseVideoFile(plainPath.c_str()));
    EXPECT_FALSE(parser.m_videoRefused);
    const std::string wavPath = m_scratch.File("tone.wav");
    ASSERT_TRUE(kvtest::WriteWav(wavPath, kvtest::WavParams()));
    ASSERT_EQ(S_OK, parser.ParseVideoFile(wavPath.c_str()));
    EXPECT_FALSE(parser.m_videoRefused);
}

TEST_F(SourceVerdictTest, VideoTaskOfSuchASourceFailsAndItsSoundConvertsToWav)
{
    const std::string path = MakeTooWideAvi("wide.avi");
    CCnvTaskList list;
    kvtest::CTaskStateWindow window(&list);

    // A video output type: the analysis fails and says why.
    CCnvProfile avi;
    avi.SetDefaults(CNV_FILE_AVI);
    CCnvTask* videoTask = kvtest::AddAndStartTask(list, avi, path, m_scratch.Path(), window.Handle());
    ASSERT_NE(nullptr, videoTask);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !videoTask->IsParseRunning(); }, 60000));
    EXPECT_EQ(TaskParseFailed, videoTask->GetState());
    EXPECT_EQ(VFW_E_UNSUPPORTED_VIDEO, videoTask->GetError());
    EXPECT_EQ(1, kvtest::CountOf(kvtest::ReadLogText(), "\nParseTaskThread [ video stream taken by no filter ] - Failed: 0x" +
                                                            kvtest::HexCode(VFW_E_UNSUPPORTED_VIDEO)));

    // Sound only: the task is ready and its sound converts.
    CCnvProfile wav;
    ASSERT_TRUE(kvtest::LoadProfileParams("General WAV", wav.Params()));
    CCnvTask* soundTask = kvtest::AddAndStartTask(list, wav, path, m_scratch.Path(), window.Handle());
    ASSERT_NE(nullptr, soundTask);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !soundTask->IsParseRunning(); }, 60000));
    ASSERT_EQ(TaskReady, soundTask->GetState());
    const CnvMediaInfo info = soundTask->GetMediaInfo();
    EXPECT_EQ(0, info.hasVideo);
    EXPECT_EQ(1, info.hasAudio);
    CCnvManager wavManager;
    wavManager.Params() = soundTask->Params();
    wavManager.m_mediaInfo = info;
    const kvtest::ConversionResult r = kvtest::Convert(wavManager, path, m_scratch.File("sound.WAV"));
    ASSERT_EQ(S_OK, r.prepareHr);
    EXPECT_EQ(EC_COMPLETE, r.endCode);
    const kvtest::ProbeResult probe = kvtest::ProbeFile(r.dstFile);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_NE(nullptr, probe.Audio());
    EXPECT_EQ(nullptr, probe.Video());
    EXPECT_NEAR(2.0, probe.Audio()->duration, 0.05);

    // Converting to AVI anyway (a profile changed after the analysis) fails its preparation
    // with the reason in the log.
    kvtest::RestartLog();
    CCnvManager aviManager;
    aviManager.Params() = avi.Params();
    aviManager.m_mediaInfo = info;
    const kvtest::ConversionResult refused = kvtest::Convert(aviManager, path, m_scratch.File("picture.AVI"));
    EXPECT_EQ(VFW_E_UNSUPPORTED_VIDEO, refused.prepareHr);
    EXPECT_EQ(1, kvtest::CountOf(kvtest::ReadLogText(),
                                 "\nCCnvManager::PrepareFileGraph [ video stream taken by no filter ] - Failed: 0x" +
                                     kvtest::HexCode(VFW_E_UNSUPPORTED_VIDEO)));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(refused.dstFile.c_str()));
}

}  // namespace

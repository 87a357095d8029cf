// WMV, ASF and WMA output end to end under wine64: a generated 640x480 AVI with sound through
// CCnvManager into the ASF writer stand-in, configured with the profile the helper builds
// against our Windows Media runtime, loaded from the prefix's system folder. Every output is
// read back and decoded by Debian's ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <windows.h>
#include <nserror.h>

#include <algorithm>

#include "app/engine/wmv/WmRuntime.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/support/FfProbe.h"

using namespace kvtest;

namespace {

struct WmvCase {
    const char* name;
    const char* profile;
    const char* file;
    int width, height;  // 0: as the source
    double frameRate;   // 0: as the source
    bool video;         // the output has a video stream
};

class WmvOutput : public ConversionTest, public ::testing::WithParamInterface<WmvCase> {
protected:
    ConversionResult ConvertWith(const CnvParams& params, const char* file)
    {
        const AviParams avi = FiveSecondsWithSound();
        const std::string src = m_scratch.File("source.avi");
        std::string error;
        EXPECT_TRUE(WriteAvi(src, avi, nullptr, &error)) << error;
        CCnvManager manager;
        manager.Params() = params;
        manager.m_mediaInfo = MediaInfoOf(avi);
        return Convert(manager, src, m_scratch.File(file));
    }
};

TEST_P(WmvOutput, FiveSecondsWithSoundGiveAnAsfFileOfTheProfile)
{
    const WmvCase& c = GetParam();
    CnvParams params = {};
    ASSERT_TRUE(LoadProfileParams(c.profile, params)) << c.profile;
    params.width = c.width;
    params.height = c.height;
    params.frameRate = c.frameRate;
    const ConversionResult r = ConvertWith(params, c.file);
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    ASSERT_TRUE(SUCCEEDED(r.runHr)) << HexCode(r.runHr) << ReadLog();
    ASSERT_EQ(EC_COMPLETE, r.endCode) << ReadLog();
    EXPECT_NE(r.filterNames.end(), std::find(r.filterNames.begin(), r.filterNames.end(), L"WMV"));

    const ProbeResult probe = ProbeFile(r.dstFile);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_EQ("asf", probe.formatName);
    const ProbeStream* v = probe.Video();
    if (c.video) {
        const double rate = c.frameRate > 0 ? c.frameRate : 25.0;
        ASSERT_TRUE(v);
        EXPECT_EQ("wmv2", v->codecName);
        EXPECT_EQ(c.width ? c.width : 640, v->width);
        EXPECT_EQ(c.height ? c.height : 480, v->height);
        ASSERT_GT(v->readFrames, 0);
        // The source's five seconds within a frame, counted from the decoded frames.
        EXPECT_NEAR(5.0, v->readFrames / rate, 1.0 / rate + 1e-6) << v->readFrames << " frames";
    } else {
        EXPECT_EQ(nullptr, v);
    }
    const ProbeStream* a = probe.Audio();
    ASSERT_TRUE(a);
    EXPECT_EQ("wmav2", a->codecName);
    EXPECT_EQ(44100, a->sampleRate);
    EXPECT_EQ(2, a->channels);
    EXPECT_TRUE(DecodesCleanly(r.dstFile));
}

// Two programs share this file so each stays short: the default video profiles and the
// runtime's place; the audio profile, a stated size and rate, and a refused profile.
#ifdef KV_WMV_DEFAULT_VIDEO
INSTANTIATE_TEST_SUITE_P(
    Profiles, WmvOutput,
    ::testing::Values(WmvCase{"Wmv", "General WMV", "out.WMV", 0, 0, 0.0, true},
                      WmvCase{"Asf", "General ASF", "out.ASF", 0, 0, 0.0, true}),
    [](const ::testing::TestParamInfo<WmvCase>& info) { return std::string(info.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(
    Profiles, WmvOutput,
    ::testing::Values(WmvCase{"Wma", "General WMA", "out.WMA", 0, 0, 0.0, false},
                      WmvCase{"SizeAndRate", "General WMV", "small.WMV", 320, 240, 30.0, true}),
    [](const ::testing::TestParamInfo<WmvCase>& info) { return std::string(info.param.name); });
#endif

#ifndef KV_WMV_DEFAULT_VIDEO
struct SoundCase {
    const char* profile;
    const char* file;
    bool video;
    int rate, channels, bits;         // the source's sound
    int writtenRate, writtenChannels;  // what the file holds
};

class WmvSoundShapes : public ConversionTest, public ::testing::WithParamInterface<SoundCase> {};

// Sound the profile's formats do not fit as it is: mono, whose formats lie far below the
// profiles' 96 kbit/s, takes the nearest mono one; a studio recording comes at the rate and
// sample size the writer takes.
TEST_P(WmvSoundShapes, ConvertsWithTheNearestFormatTheCodecTakes)
{
    const SoundCase& c = GetParam();
    AviParams avi = FiveSecondsWithSound();
    avi.video = c.video ? AviVideo::Bgr24 : AviVideo::None;
    avi.width = 320;
    avi.height = 240;
    avi.durationMs = 2000;
    avi.pcm.sampleRate = c.rate;
    avi.pcm.channels = c.channels;
    avi.pcm.bitsPerSample = c.bits;
    const std::string src = m_scratch.File("source.avi");
    std::string error;
    ASSERT_TRUE(WriteAvi(src, avi, nullptr, &error)) << error;
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams(c.profile, manager.Params()));
    manager.m_mediaInfo = MediaInfoOf(avi);
    const ConversionResult r = Convert(manager, src, m_scratch.File(c.file));
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    ASSERT_EQ(EC_COMPLETE, r.endCode) << ReadLog();
    const ProbeResult probe = ProbeFile(r.dstFile);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_EQ("asf", probe.formatName);
    EXPECT_EQ(c.video, probe.Video() != nullptr);
    if (probe.Video()) {
        EXPECT_EQ("wmv2", probe.Video()->codecName);
        EXPECT_NEAR(2.0, probe.Video()->readFrames / 25.0, 0.04 + 1e-6);
    }
    const ProbeStream* a = probe.Audio();
    ASSERT_TRUE(a);
    EXPECT_EQ("wmav2", a->codecName);
    EXPECT_EQ(c.writtenChannels, a->channels);
    EXPECT_EQ(c.writtenRate, a->sampleRate);
    EXPECT_NEAR(2.0, a->duration, 0.15);
    if (c.channels == 1) {
        EXPECT_NE(std::string::npos, ReadLog().find("Mono sound written as 1 channel(s)"));
    }
    EXPECT_TRUE(DecodesCleanly(r.dstFile));
}

INSTANTIATE_TEST_SUITE_P(Profiles, WmvSoundShapes,
                         ::testing::Values(SoundCase{"General WMV", "mono.WMV", true, 44100, 1, 16, 44100, 1},
                                           SoundCase{"General ASF", "mono.ASF", true, 22050, 1, 16, 22050, 1},
                                           SoundCase{"General WMA", "mono.WMA", false, 44100, 1, 16, 44100, 1},
                                           SoundCase{"General WMA", "studio.WMA", false, 96000, 2, 24, 48000, 2}),
                         [](const ::testing::TestParamInfo<SoundCase>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.')) + name.substr(name.find('.') + 1);
                         });

// The user's stop in the middle: the ASF writer finishes what it was given, every picture
// passed on before the stop in it.
TEST_F(WmvOutput, AStopInTheMiddleLeavesAWholeAsfFile)
{
    AviParams avi;
    avi.width = 320;
    avi.height = 240;
    avi.durationMs = 20000;
    const std::string src = m_scratch.File("long.avi");
    ASSERT_TRUE(WriteAvi(src, avi));
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General WMV", manager.Params()));
    manager.m_mediaInfo = MediaInfoOf(avi);
    CEventRecorder recorder;
    manager.SetEventHandler(&recorder);
    ASSERT_EQ(S_OK, manager.PrepareFileConvert(src.c_str(), m_scratch.File("stop.WMV").c_str())) << ReadLog();
    const std::string dst = manager.m_dstFile;
    manager.SeekToStart();
    manager.ApplyFilterSettings(true);
    ASSERT_TRUE(SUCCEEDED(manager.Run()));
    const DWORD start = GetTickCount();
    while (recorder.EndCode() == 0 && Delivered(manager.m_pGraph, L"Vistrel") < 50 && GetTickCount() - start < 120000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    ASSERT_EQ(0, recorder.EndCode()) << "the conversion ended before the stop";
    const LONGLONG before = Delivered(manager.m_pGraph, L"Vistrel");
    ASSERT_GE(before, 50);
    manager.Stop(true);
    EXPECT_EQ(EC_USERABORT, recorder.EndCode());
    manager.Close();

    EXPECT_TRUE(DecodesCleanly(dst));
    const ProbeResult probe = ProbeFile(dst);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_EQ("asf", probe.formatName);
    ASSERT_TRUE(probe.Video() && probe.Audio());
    EXPECT_GE(probe.Video()->readFrames, before);
    EXPECT_LT(probe.Video()->readFrames, int64_t(500));
}
#endif

#ifndef KV_WMV_DEFAULT_VIDEO
TEST_F(WmvOutput, AProfileTheRuntimeCannotSatisfyFailsWithNoFile)
{
    CnvParams params = {};
    ASSERT_TRUE(LoadProfileParams("General WMA", params));
    // 125,000 bytes/s: further than 5000 from every format the runtime offers.
    params.audioBitrate = 1000000;
    const ConversionResult r = ConvertWith(params, "refused.WMA");
    EXPECT_EQ(NS_E_AUDIO_CODEC_NOT_INSTALLED, r.prepareHr);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_scratch.File("refused.WMA").c_str()));
    EXPECT_NE(std::string::npos,
              ReadLog().find("CCnvManagerBase::FinishWmvGraph [ wmvHelper.CreateCustomProfile(&pProfile, vcodec ? &vih : 0, "
                             "vcodec, acodec ? &wf : 0, (WORD)acodec) ] - Failed: 0xC00D0BC2"))
        << ReadLog();
}
#else
TEST_F(WmvOutput, TheRuntimeComesFromTheSystemFolderNeverFromTheSearchPath)
{
    // The first test of its program: no runtime is loaded yet.
    ASSERT_EQ(nullptr, GetModuleHandleA("wmvcore.dll"));
    char system[MAX_PATH] = {};
    ASSERT_NE(0u, GetSystemDirectoryA(system, MAX_PATH));
    // A runtime planted in a folder the search path holds before the system folder.
    const std::string planted = m_scratch.File("wmvcore.dll");
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\wmvcore.dll").c_str(), planted.c_str(), FALSE));
    ASSERT_TRUE(SetDllDirectoryA(m_scratch.File("").c_str()));

    IWMProfileManager* manager = nullptr;
    const HRESULT hr = CreateSystemWmProfileManager(&manager);
    SetDllDirectoryA(nullptr);
    ASSERT_EQ(S_OK, hr);
    // This program prefers the prefix's runtime to Wine's own: it is ours, with its codecs.
    IWMCodecInfo* info = nullptr;
    ASSERT_EQ(S_OK, manager->QueryInterface(__uuidof(IWMCodecInfo), (void**)&info));
    DWORD video = 0, audio = 0;
    EXPECT_EQ(S_OK, info->GetCodecInfoCount(MEDIATYPE_Video, &video));
    EXPECT_EQ(S_OK, info->GetCodecInfoCount(MEDIATYPE_Audio, &audio));
    EXPECT_EQ(3u, video);
    EXPECT_EQ(2u, audio);
    info->Release();
    manager->Release();

    HMODULE module = GetModuleHandleA("wmvcore.dll");
    ASSERT_NE(nullptr, module);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    EXPECT_EQ(0, _strnicmp(path, system, strlen(system))) << path;
    EXPECT_NE(0, _stricmp(path, planted.c_str())) << path;
}
#endif

}  // namespace

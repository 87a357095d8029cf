// The capture manager under wine64: the test devices connected into the real own filters
// (watched by spies), the output chains of the task's type, and recordings ended by the user.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/AppPaths.h"
#include "filters/include/IDeliveryCount.h"
#include "filters/include/IIPPVideoResizeConfig.h"
#include "tests/app/engine/capture/CaptureTestKit.h"
#include "tests/app/engine/capture/FilterSpies.h"
#include "tests/support/FfProbe.h"

namespace {

using namespace kvtest;

// Compares the whole name, case included, so a filter whose name merely contains the wanted text
// does not count.
bool HasName(const std::vector<std::wstring>& names, const wchar_t* name)
{
    for (const std::wstring& n : names)
        if (n == name)
            return true;
    return false;
}

// Fixture of the recording tests. It adds PrepareRecording to the shared Choose helper, so a test
// states only what differs from the profile, and each test keeps the manager and the event
// recorder as locals of its own.
class CaptureManager : public CaptureTest {
protected:
    // A recording prepared the way the shell prepares one: the profile's block changed by
    // `change`, the handler, the test devices chosen, PrepareConvert into the scratch folder.
    HRESULT PrepareRecording(CDevCnvManager& manager, CEventRecorder& events, const char* profile, const char* file,
                             const std::function<void(CnvParams&)>& change = nullptr)
    {
        // The handler is set before anything else, so events raised during the preparation already
        // reach the recorder.
        manager.SetEventHandler(&events);
        EXPECT_TRUE(LoadProfileParams(profile, manager.Params())) << profile;
        // The change is made after the profile is loaded, which would otherwise overwrite it, and
        // before Choose, so the source filters are added with the changed block in place.
        if (change)
            change(manager.Params());
        // Assertions inside Choose end only Choose. If the camera is missing the failure is
        // recorded there, and PrepareConvert below still runs and gives its own result.
        Choose(manager);
        return manager.PrepareConvert(m_scratch.File(file).c_str());
    }
};

// Checks the picture stream shared by the AVI recordings. Fifty frames over the two seconds the
// devices hold is 25 pictures a second. The checks are EXPECTs, so one run reports all mismatches
// together.
void ExpectPatternFrames(const ProbeStream& v)
{
    EXPECT_EQ("mpeg4", v.codecName);
    EXPECT_EQ(320, v.width);
    EXPECT_EQ(240, v.height);
    // Every picture the camera gave before the stop, those still queued behind the resizer
    // then included, and none it did not give.
    EXPECT_EQ(50, v.readFrames);
}

// Runs four combinations: no test device or the microphone alone, each with video on and off. A
// microphone by itself never makes a recording here, not even with video off, although the later
// WAV test records sound only when a camera is also present.
TEST_F(CaptureManager, WithoutAVideoDeviceNothingIsPrepared)
{
    for (const bool microphone : {false, true}) {
        std::unique_ptr<CTestCaptureDevices> devices;
        // The devices are made before the managers of the inner loop and outlive them, so a
        // manager finds the microphone in its list and closes before it goes away.
        if (microphone)
            devices.reset(new CTestCaptureDevices(MicrophoneOnly()));
        for (const uint8_t video : {1, 0}) {
            CDevCnvManager manager;
            ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
            manager.Params().videoEnabled = video;
            EXPECT_EQ(0, manager.m_pDeviceList->GetVideoDeviceCount());
            ASSERT_EQ(S_OK, manager.InitFilterGraph());
            // The index is looked up by name because the prefix may list audio inputs of its own
            // ahead of this one. With no test microphone the manager keeps its initial choice.
            if (microphone)
                manager.m_nAudioDevice = AudioDeviceIndex(*manager.m_pDeviceList, "Kinovar test microphone");
            EXPECT_EQ(E_FAIL, manager.AddSourceDevices());
            EXPECT_TRUE(FilterNames(manager.m_pGraph).empty()) << "no filter of either device";
            // The result depends on the video setting, not on the microphone:
            // VFW_E_UNSUPPORTED_VIDEO when video is wanted, plain E_FAIL when it is off. In the
            // log these are the 0x8004025D and 0x80004005 searched for at the end.
            const HRESULT expected = video ? VFW_E_UNSUPPORTED_VIDEO : E_FAIL;
            EXPECT_EQ(expected, manager.PrepareConvert(m_scratch.File("Recorded.AVI").c_str()))
                << "video " << int(video) << " microphone " << microphone;
            // The source name is set even though the preparation failed, so it says nothing about
            // success.
            EXPECT_EQ("CAPTURE", manager.m_srcFile);
            manager.Close();
        }
    }
    // A temporary manager that never had InitFilterGraph called: PreparePreview must refuse it,
    // not make the graph itself.
    EXPECT_EQ(E_FAIL, CDevCnvManager().PreparePreview()) << "no graph";
    const std::string log = ReadLog();
    EXPECT_NE(std::string::npos, log.find("CDevCnvManager::PrepareConvert [ PrepareCaptureGraph() ] - Failed: 0x8004025D"));
    EXPECT_NE(std::string::npos, log.find("CDevCnvManager::PrepareConvert [ PrepareCaptureGraph() ] - Failed: 0x80004005"));
}

// The settings are in the units of the parameter block, start and duration in seconds and shift in
// milliseconds. The expected times are in DirectShow's 100 ns units, so 10000000 is one second.
struct RangeCase {
    uint32_t start, duration;
    int32_t shift;
    LONGLONG videoStart, videoStop, audioStart, audioStop;
};

// The start and stop times given to the two streams. Stops lie 0.1 s behind the asked end: 60 s
// gives 601000000, which is 60.1 s. The shift moves one stream only.
TEST_F(CaptureManager, RangesCountFromTheStartOfTheRecording)
{
    CTestCaptureDevices devices(CameraAndMicrophone());
    ASSERT_EQ(S_OK, devices.Result());
    // In the second case the sound runs from 5 s to 5 + 10 + 0.1 = 15.1 s. The shift of -300 ms
    // delays the picture by 0.3 s, giving 5.3 s to 15.4 s, and leaves the sound where it was. The
    // third case asks for the whole source and gets a stop at 360000.1 s, a hundred hours and the
    // same 0.1 s.
    const RangeCase cases[] = {
        {0, 60, 0, 0, 601000000, 0, 601000000},
        {5, 10, -300, 53000000, 154000000, 50000000, 151000000},
        {0, kCnvWholeSource, 0, 0, 3600001000000LL, 0, 3600001000000LL},
    };
    for (const RangeCase& c : cases) {
        // A fresh set of spies for each case, in place before the manager prepares its filters.
        // Spies kept across cases would gather several ranges, and the size checks of 1 below
        // would no longer hold.
        CFilterSpies spies;
        ASSERT_EQ(S_OK, spies.Result());
        CDevCnvManager manager;
        CEventRecorder events;
        ASSERT_EQ(S_OK, PrepareRecording(manager, events, "General AVI", "Recorded.AVI", [&c](CnvParams& p) {
                      p.startTime = c.start;
                      p.duration = c.duration;
                      p.timeShift = c.shift;
                  }))
            << ReadLog();
        const FilterSpyLog video = spies.Video(), audio = spies.Audio();
        ASSERT_EQ(1u, video.ranges.size());
        ASSERT_EQ(1u, audio.ranges.size());
        EXPECT_EQ(c.videoStart, video.ranges[0].first);
        EXPECT_EQ(c.videoStop, video.ranges[0].second);
        EXPECT_EQ(c.audioStart, audio.ranges[0].first);
        EXPECT_EQ(c.audioStop, audio.ranges[0].second);
        // Comparing with a list of one TRUE checks two things: delivery was switched on, and it
        // was set exactly once.
        EXPECT_EQ(std::vector<BOOL>{TRUE}, video.delivery);
        EXPECT_EQ(std::vector<BOOL>{TRUE}, audio.delivery);
        EXPECT_EQ(1u, audio.outputFormats.size());
        manager.Close();
    }
}

struct SettingsCase {
    uint8_t cropEnabled;
    double frameRate;
    int expectedCrop;
};

// Checks the settings block that reaches the resizer, once with crop and frame rate set and once
// with both off. Brightness and gamma are the same in both cases, so they must arrive whatever the
// other two say.
TEST_F(CaptureManager, TheResizerGetsTheTasksPictureSettings)
{
    CTestCaptureDevices devices(CameraAndMicrophone());
    ASSERT_EQ(S_OK, devices.Result());
    // The value the resizer starts with, from a resizer of its own.
    ResizeSettings defaults = {};
    {
        // The scope releases this resizer before the spies are made, so its calls cannot be mixed
        // up with those of the manager's own resizer.
        CComRef<IIPPVideoResizeConfig> config;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_IPPVideoResize, nullptr, CLSCTX_INPROC, IID_IIPPVideoResizeConfig,
                                         reinterpret_cast<void**>(&config)));
        ASSERT_EQ(S_OK, config->GetParams(&defaults));
    }
    const SettingsCase cases[] = {{1, 29.97, 1}, {0, 0.0, 0}};
    for (const SettingsCase& c : cases) {
        CFilterSpies spies;
        CDevCnvManager manager;
        CEventRecorder events;
        ASSERT_EQ(S_OK, PrepareRecording(manager, events, "General AVI", "Recorded.AVI", [&c](CnvParams& p) {
                      p.cropRect = CnvCropRect{8, 8, 8, 8};
                      p.cropEnabled = c.cropEnabled;
                      p.frameRate = c.frameRate;
                      p.brightness = 12;
                      p.gamma = -7;
                  }))
            << ReadLog();
        const FilterSpyLog video = spies.Video();
        // One SetParams call is expected for the whole preparation. The settings arrive together,
        // not one field at a time.
        ASSERT_EQ(1u, video.setParams.size());
        const std::array<int, 17>& p = video.setParams[0];
        EXPECT_EQ(c.expectedCrop, p[3]);
        // The rectangle is passed on even when crop is off. Only the flag in element 3 changes
        // between the two cases.
        EXPECT_EQ((std::array<int, 4>{8, 8, 8, 8}), (std::array<int, 4>{p[4], p[5], p[6], p[7]}));
        EXPECT_EQ(12, p[10]);
        EXPECT_EQ(-7, p[14]);
        // The frame time is 10000000 / rate in 100 ns units: 10000000 / 29.97 gives 333667. A rate
        // of 0 means no rate was asked for, and the resizer's own default must stay.
        EXPECT_EQ(c.frameRate > 0 ? 333667 : int(defaults.avgTimePerFrame), p[15]);
        EXPECT_EQ(0, p[16] & 0xff) << "no clock offered";
        EXPECT_EQ("CAPTURE", manager.m_srcFile);
        manager.Close();
    }
}

// Choose picks the microphone as well, so the missing sound is the work of PreparePreview, not of
// the setup.
TEST_F(CaptureManager, APreviewShowsThePictureWithoutSound)
{
    CTestCaptureDevices devices(CameraAndMicrophone());
    ASSERT_EQ(S_OK, devices.Result());
    CFilterSpies spies;
    CDevCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
    Choose(manager);
    ASSERT_EQ(S_OK, manager.PreparePreview()) << ReadLog();
    manager.ApplyFilterSettings(true);
    const std::vector<std::wstring> names = FilterNames(manager.m_pGraph);
    EXPECT_TRUE(HasName(names, L"Video Device"));
    EXPECT_TRUE(HasName(names, L"Vistrel"));
    EXPECT_FALSE(HasName(names, L"Sonquill"));
    // The preview switches audio off in the manager's own parameter block, so a recording prepared
    // later from the same block would be silent unless audio is set again.
    EXPECT_EQ(0, manager.Params().audioEnabled);
    EXPECT_EQ(0, spies.Audio().created);
    EXPECT_EQ(std::vector<BOOL>{TRUE}, spies.Video().delivery);
    // A preview has no start or stop time, so no range is set on the video filter, not even by
    // ApplyFilterSettings.
    EXPECT_TRUE(spies.Video().ranges.empty());
    manager.Close();

    // With video off there is nothing to preview. The failure comes from PreparePreview, since
    // Choose still has to succeed with the camera and the microphone listed.
    CDevCnvManager videoOff;
    ASSERT_TRUE(LoadProfileParams("General AVI", videoOff.Params()));
    videoOff.Params().videoEnabled = 0;
    Choose(videoOff);
    EXPECT_EQ(E_FAIL, videoOff.PreparePreview());
    EXPECT_NE(std::string::npos, ReadLog().find("CDevCnvManager::PreparePreview [ PrepareCaptureGraph(TRUE) ] - Failed: 0x80004005"));
}

TEST_F(CaptureManager, WithoutAnAudioRecordTheEarlierAudioChoiceIsNotAddedAgain)
{
    CTestCaptureDevices devices(CameraAndMicrophone());
    CDevCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
    Choose(manager);
    EXPECT_TRUE(HasName(FilterNames(manager.m_pGraph), L"Audio Device"));
    // Valid indices run from 0 to count - 1, so the count itself is the first index without a
    // record. The second AddSourceDevices must drop the audio filter added by Choose and still
    // succeed with the camera alone.
    manager.m_nAudioDevice = manager.m_pDeviceList->GetAudioDeviceCount();  // past the list
    EXPECT_EQ(S_OK, manager.AddSourceDevices());
    EXPECT_FALSE(HasName(FilterNames(manager.m_pGraph), L"Audio Device"));
    EXPECT_FALSE(manager.m_pSrcAudioFilter);
}

// The input number counts through both crossbars as one flat list: 0 is crossbar 0's S-Video, 1 is
// crossbar 1's tuner and 2 its composite. Number 3 is therefore one past the end.
TEST_F(CaptureManager, TheChosenInputIsRoutedBeforeThePictureIsConnected)
{
    CTestCaptureDevices devices(CameraAndMicrophone());
    KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
    layout.crossbarCount = 2;
    layout.crossbars[0] = KvCrossbarLayout{2, {3, 2}, 0};
    layout.crossbars[1] = KvCrossbarLayout{2, {1, 2}, 0};
    layout.feedInput = 1;
    ASSERT_EQ(S_OK, devices.SetLayout(layout));
    // Input 2 is crossbar 1's composite through crossbar 0's input 1; -1 is an empty list's choice.
    const struct {
        // Numbers outside the list, below or above, route nothing and do not fail the preparation.
        int input;
        std::vector<std::string> routes;
    } cases[] = {{2, {"crossbar1.Route(0,1)", "crossbar0.Route(0,1)"}}, {-1, {}}, {3, {}}};
    for (const auto& c : cases) {
        CDevCnvManager chosen;
        ASSERT_TRUE(LoadProfileParams("General AVI", chosen.Params()));
        Choose(chosen);
        chosen.m_nVideoInput = c.input;
        // Calls made while the device was being chosen are dropped, so the routes compared below
        // come from PrepareConvert alone.
        devices.ClearCalls();
        ASSERT_EQ(S_OK, chosen.PrepareConvert(m_scratch.File("Recorded.AVI").c_str())) << ReadLog();
        EXPECT_EQ(c.routes, devices.CallsWith(".Route(")) << "input " << c.input;
        chosen.Close();
    }
}

// Runs a prepared recording until the devices have given everything they hold and the own
// filters have passed it on, then stops it as the user does.
void RecordUntilStopped(CDevCnvManager& manager, CTestCaptureDevices& devices, CEventRecorder& events, bool video,
                        bool audio)
{
    // The default layout gives the number of frames and milliseconds the devices hold, which is
    // what the wait below compares with.
    const KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
    devices.ClearCalls();
    ASSERT_TRUE(SUCCEEDED(manager.Run()));
    // Messages are pumped while waiting because the graph runs on this thread. Counting at the
    // devices is not enough for the picture: the frames must also have left the filter, or the
    // stop could come while some are still on their way. For sound it is enough that the filter
    // has delivered something. The wait gives up after 60000 ms.
    const bool given = PumpUntil(
        [&] {
            const KvCaptureDelivered d = devices.Delivered();
            // A stream that is not recorded counts as done at once, and its filter, absent from
            // the graph, is never asked.
            return (!video || (d.videoFrames >= layout.videoFrames &&
                               Delivered(manager.m_pGraph, L"Vistrel") >= layout.videoFrames)) &&
                   (!audio || (d.audioMs >= layout.audioMs && Delivered(manager.m_pGraph, L"Sonquill") > 0));
        },
        60000);
    ASSERT_TRUE(given) << "frames " << devices.Delivered().videoFrames << " audio ms " << devices.Delivered().audioMs;
    // Running out of data must not end a recording. Only the Stop that follows may set an end
    // code, and it must be the user's.
    EXPECT_EQ(0, events.EndCode()) << "a recording does not end by itself";
    manager.Stop(true);
    EXPECT_EQ(EC_USERABORT, events.EndCode());
    manager.Close();
}

TEST_F(CaptureManager, TwoSecondsOfPatternAndToneIntoRecordedAvi)
{
    CTestCaptureDevices devices(CameraAndMicrophone());
    ASSERT_EQ(S_OK, devices.Result());
    CDevCnvManager manager;
    CEventRecorder events;
    // The graph dumps of the log come from this preparation.
    for (const char* dump : {"\\LOG\\CNV_PrepareDevice.grf", "\\LOG\\CNV_FinalDevice.grf"})
        DeleteFileA(GetDataPath(dump));
    ASSERT_EQ(S_OK, PrepareRecording(manager, events, "General AVI", "Recorded.AVI")) << ReadLog();
    for (const char* dump : {"\\LOG\\CNV_PrepareDevice.grf", "\\LOG\\CNV_FinalDevice.grf"})
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(GetDataPath(dump))) << dump;
    // The path is copied now because the manager is closed by the time the file is probed.
    const std::string dst = manager.m_dstFile;
    const std::vector<std::wstring> names = FilterNames(manager.m_pGraph);
    for (const wchar_t* name : {L"Video Device", L"Audio Device", L"Vistrel", L"Sonquill", L"AVI Mux", L"File Writer"})
        EXPECT_TRUE(HasName(names, name));
    RecordUntilStopped(manager, devices, events, true, true);

    const ProbeResult probe = ProbeFile(dst);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_EQ("avi", probe.formatName);
    const ProbeStream* v = probe.Video();
    const ProbeStream* a = probe.Audio();
    ASSERT_TRUE(v && a);
    ExpectPatternFrames(*v);
    EXPECT_EQ("mp3", a->codecName);
    // An MPEG-1 Layer III frame holds 1152 samples, so 77 frames at 44100 Hz are about 2.01 s. An
    // unknown sample rate gives -1, which fails the comparison below instead of dividing by zero.
    const double mp3Seconds = a->sampleRate > 0 ? a->readFrames * 1152.0 / a->sampleRate : -1.0;
    EXPECT_NEAR(2.0, mp3Seconds, 0.15);
    EXPECT_NEAR(2.0, probe.duration, 0.2);
    EXPECT_EQ(0, FirstFrameIndex(dst, 320, 240)) << "the recording starts with the camera's first picture";
}

// The microphone is present and chosen, yet audio switched off in the block must keep both its
// device filter and the sound filter out of the graph.
TEST_F(CaptureManager, AVideoOnlyRecording)
{
    CTestCaptureDevices devices(CameraAndMicrophone());
    ASSERT_EQ(S_OK, devices.Result());
    CDevCnvManager manager;
    CEventRecorder events;
    ASSERT_EQ(S_OK, PrepareRecording(manager, events, "General AVI", "Recorded.AVI", [](CnvParams& p) { p.audioEnabled = 0; }))
        << ReadLog();
    const std::string dst = manager.m_dstFile;
    EXPECT_FALSE(HasName(FilterNames(manager.m_pGraph), L"Audio Device"));
    EXPECT_FALSE(HasName(FilterNames(manager.m_pGraph), L"Sonquill"));
    RecordUntilStopped(manager, devices, events, true, false);

    const ProbeResult probe = ProbeFile(dst);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_TRUE(probe.Video());
    EXPECT_EQ(nullptr, probe.Audio());
    ExpectPatternFrames(*probe.Video());
}

// The camera is still chosen here, but video off keeps it and the picture filter out. This is the
// allowed form of a sound-only recording: a camera exists and is not used.
TEST_F(CaptureManager, VideoOffRecordsTheMicrophoneIntoWav)
{
    CTestCaptureDevices devices(CameraAndMicrophone());
    ASSERT_EQ(S_OK, devices.Result());
    CDevCnvManager manager;
    CEventRecorder events;
    ASSERT_EQ(S_OK, PrepareRecording(manager, events, "General WAV", "Recorded.WAV", [](CnvParams& p) { p.videoEnabled = 0; }))
        << ReadLog();
    const std::string dst = manager.m_dstFile;
    const std::vector<std::wstring> names = FilterNames(manager.m_pGraph);
    EXPECT_TRUE(HasName(names, L"Audio Device"));
    EXPECT_TRUE(HasName(names, L"Sonquill"));
    EXPECT_FALSE(HasName(names, L"Video Device"));
    EXPECT_FALSE(HasName(names, L"Vistrel"));
    RecordUntilStopped(manager, devices, events, false, true);

    const ProbeResult probe = ProbeFile(dst);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    EXPECT_EQ("wav", probe.formatName);
    ASSERT_TRUE(probe.Audio());
    EXPECT_EQ(nullptr, probe.Video());
    EXPECT_NEAR(2.0, probe.duration, 0.05);
}

// Stop is called on a prepared graph that was never run. The end code is then EC_ERRORABORT, not
// the EC_USERABORT of a recording that got data, and no file may be left once the manager is
// closed.
TEST_F(CaptureManager, AStopBeforeAnythingArrivedLeavesNoFile)
{
    CTestCaptureDevices devices(CameraAndMicrophone());
    ASSERT_EQ(S_OK, devices.Result());
    CDevCnvManager manager;
    CEventRecorder events;
    ASSERT_EQ(S_OK, PrepareRecording(manager, events, "General AVI", "Recorded.AVI")) << ReadLog();
    const std::string dst = manager.m_dstFile;
    manager.Stop(true);
    EXPECT_EQ(EC_ERRORABORT, events.EndCode());
    manager.Close();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dst.c_str()));
}

}  // namespace

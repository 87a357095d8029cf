// A capture set up through the device dialog as the window sets one up: the manager with
// the task's parameters and its empty graph, the dialog run modally where the user picks
// the test camera and microphone, then the recording, judged by ffprobe.
// The window layers before DirectShow's headers, whose macros would rename their members.
#include "tests/app/shell/dialogs/DialogTestKit.h"
#include "app/shell/dialogs/DeviceSelDlg.h"

#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/platform/capture/TestCaptureDevices.h"
#include "tests/support/FfProbe.h"

namespace {

using namespace kvtest;

// Picks an entry as the user would: exact text search, selection, then the change notification to
// the dialog. It runs inside the answerer's callback, while the modal dialog is open.
void PickInList(HWND dlg, int id, const char* name)
{
    const LRESULT at = SendDlgItemMessageA(dlg, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(name));
    // CB_ERR is -1, so a missing entry fails here under its own name, before any later check on
    // the manager's device numbers.
    EXPECT_GE(at, 0) << name;
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    // The dialog learns of a selection through WM_COMMAND only, and a selection set by message
    // does not raise it.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

class CaptureThroughTheDialog : public ConversionTest {
protected:
    // A static suite setup hides the base one instead of overriding it, so the conversion setup is
    // called explicitly before the shell's is added.
    static void SetUpTestSuite()
    {
        ConversionTest::SetUpTestSuite();
        InitShellTestProcess();
    }
};

// Walks the audio or the video half of the list and returns the zero-based position of the first
// device with exactly this name, or -1 when there is none. That position is what the manager's
// device numbers are compared with.
int IndexOf(const CDeviceList& list, const char* name, bool audio)
{
    const int count = audio ? list.GetAudioDeviceCount() : list.GetVideoDeviceCount();
    for (int i = 0; i < count; ++i)
        if (strcmp(audio ? list.GetAudioDevice(i)->GetName() : list.GetVideoDevice(i)->GetName(), name) == 0)
            return i;
    return -1;
}

TEST_F(CaptureThroughTheDialog, TwoSecondsFromTheDevicesChosenThere)
{
    CTestCaptureDevices devices({{false, L"kv-camera", L"Kinovar test camera"},
                                 {true, L"kv-microphone", L"Kinovar test microphone"}});
    ASSERT_EQ(S_OK, devices.Result());
    CDevCnvManager manager;
    CEventRecorder events;
    manager.SetEventHandler(&events);
    ASSERT_TRUE(LoadProfileParams("General AVI", manager.m_cnvParams));
    ASSERT_EQ(S_OK, manager.InitFilterGraph());
    // Whatever the manager held before, the user's picks decide.
    manager.m_nVideoDevice = -1;
    manager.m_nAudioDevice = -1;

    // The dialog works on the manager it is given, so its picks are read back from the manager's
    // own members after DoModal.
    CDeviceSelDlg dlg(&manager);
    CDialogAnswerer answerer;
    answerer.Expect("Capture Device selection", [](HWND h) {
        PickInList(h, IDC_DEV_VIDEO, "Kinovar test camera");
        PickInList(h, IDC_DEV_AUDIO, "Kinovar test microphone");
        PickInList(h, IDC_DEV_AUDIO_INPUT, "Microphone");
        PostMessageA(h, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(IDOK, dlg.DoModal(nullptr));
    ASSERT_EQ(IndexOf(*manager.m_pDeviceList, "Kinovar test camera", false), manager.m_nVideoDevice);
    ASSERT_EQ(IndexOf(*manager.m_pDeviceList, "Kinovar test microphone", true), manager.m_nAudioDevice);
    EXPECT_EQ(1, manager.m_nAudioInput);
    // The pointers are compared, not the names: the check holds only when the device list hands
    // back the very filter the manager keeps as its video source.
    EXPECT_EQ(manager.m_pDeviceList->GetVideoDevice(manager.m_nVideoDevice)->CreateFilter().Get(),
              manager.m_pSrcVideoFilter.Get())
        << "the dialog left the chosen camera in the graph";

    ASSERT_EQ(S_OK, manager.PrepareConvert(m_scratch.File("Recorded.AVI").c_str()));
    // The name is copied out of the manager while it is still set up, because the file is probed
    // only after Close.
    const std::string dst = manager.m_dstFile;
    const KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
    ASSERT_TRUE(SUCCEEDED(manager.Run()));
    // Stopping before both the devices and the graph's filters have reached the layout's frame
    // count would shorten the file and fail the lower bound below. For sound, the filter needs to
    // have received something, while the full length is asked of the device.
    const bool given = PumpUntil(
        [&] {
            const KvCaptureDelivered d = devices.Delivered();
            return d.videoFrames >= layout.videoFrames && Delivered(manager.m_pGraph, L"Vistrel") >= layout.videoFrames &&
                   d.audioMs >= layout.audioMs && Delivered(manager.m_pGraph, L"Sonquill") > 0;
        },
        60000);
    ASSERT_TRUE(given) << "frames " << devices.Delivered().videoFrames << " audio ms " << devices.Delivered().audioMs;
    manager.Stop(true);
    // A stop by the user must be reported as an abort, not as a normal completion, and this is
    // checked before the manager is closed.
    EXPECT_EQ(EC_USERABORT, events.EndCode());
    manager.Close();

    const ProbeResult probe = ProbeFile(dst);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    const ProbeStream* v = probe.Video();
    const ProbeStream* a = probe.Audio();
    ASSERT_TRUE(v && a);
    EXPECT_EQ(320, v->width);
    EXPECT_EQ(240, v->height);
    EXPECT_LE(v->readFrames, 50);
    // With 50 pictures as the most, 46 leaves room for four still on their way when the stop came.
    EXPECT_GE(v->readFrames, 46) << "a stop drops only the pictures in flight";
    EXPECT_NEAR(2.0, probe.duration, 0.2);
}

}  // namespace

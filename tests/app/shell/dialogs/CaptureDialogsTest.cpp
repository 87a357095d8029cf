// The capture device dialogs on the test capture hardware (and on none): lists, inputs,
// lines and levels as the devices report them, what OK hands the manager, and when the
// manager's capture filters are rebuilt.
#include "tests/app/shell/dialogs/DialogTestKit.h"

#include <commctrl.h>

#include "app/shell/dialogs/DeviceSelDlg.h"
#include "tests/platform/capture/TestCaptureDevices.h"

namespace {

using kvtest::ComboCount;
using kvtest::ComboItem;
using kvtest::ComboSelection;
using kvtest::Enabled;

const char kCamera[] = "Kinovar test camera";
const char kMicrophone[] = "Kinovar test microphone";

// Finds a device by its exact name, the first one if two share it, and returns -1 if there is
// none. Tests look positions up this way because the machine may list devices of its own beside
// the test ones.
int IndexOf(const CDeviceList& list, const char* name, bool audio)
{
    const int count = audio ? list.GetAudioDeviceCount() : list.GetVideoDeviceCount();
    for (int i = 0; i < count; ++i) {
        const char* listed = audio ? list.GetAudioDevice(i)->GetName() : list.GetVideoDevice(i)->GetName();
        if (strcmp(listed, name) == 0)
            return i;
    }
    return -1;
}

// A missing name makes FindFilterByName fail, which counts as false here and is no test error.
bool GraphHolds(IGraphBuilder* graph, const wchar_t* name)
{
    CComRef<IBaseFilter> filter;
    return SUCCEEDED(graph->FindFilterByName(name, &filter)) && filter;
}

int LevelPosition(HWND dlg)
{
    return static_cast<int>(SendDlgItemMessageA(dlg, IDC_DEV_LEVEL, TBM_GETPOS, 0, 0));
}

// Moves the bar as a user would. TBM_SETPOS does not tell the parent, so the WM_VSCROLL that a
// real drag causes is sent by hand; without it the dialog would not learn of the new level.
void MoveLevel(HWND dlg, int position)
{
    HWND bar = GetDlgItem(dlg, IDC_DEV_LEVEL);
    SendMessageA(bar, TBM_SETPOS, TRUE, position);
    SendMessageA(dlg, WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(bar));
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so the notification follows by hand, as a choice with the
// mouse would send it. It is sent even when the index stays the same.
void SelectCombo(HWND dlg, int id, int index)
{
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

class CaptureDialogs : public kvtest::DialogTest {
protected:
    // A manager as the window makes one, with the test devices (when any) chosen by name.
    void Prepare(CDevCnvManager& manager, bool chooseTestDevices)
    {
        ASSERT_EQ(S_OK, manager.InitFilterGraph());
        if (!chooseTestDevices)
            return;
        manager.m_nVideoDevice = IndexOf(*manager.m_pDeviceList, kCamera, false);
        manager.m_nAudioDevice = IndexOf(*manager.m_pDeviceList, kMicrophone, true);
        // -1 would mean "no device" to the manager, and the test would then check the wrong case.
        // The assertion leaves this helper but not the calling test.
        ASSERT_GE(manager.m_nVideoDevice, 0);
        ASSERT_GE(manager.m_nAudioDevice, 0);
    }
};

TEST_F(CaptureDialogs, WithoutDevicesTheListsAreEmptyTheButtonsOffAndOkStoresMinusOneForAllFour)
{
    CDevCnvManager manager;
    // A machine without capture hardware: the prefix's own audio input is taken away too.
    manager.m_pDeviceList->Clear();
    Prepare(manager, false);
    CDeviceSelDlg dlg(&manager);
    ASSERT_NE(nullptr, dlg.Create(nullptr));

    // Each list holds only the note that no device was found, and is disabled.
    const struct {
        int id;
        const char* note;
    } lists[] = {{IDC_DEV_VIDEO, "No video capture device found"}, {IDC_DEV_AUDIO, "No audio capture device found"}};
    for (const auto& list : lists) {
        EXPECT_EQ(1, ComboCount(dlg, list.id));
        char text[128] = {};
        SendDlgItemMessageA(dlg, list.id, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(list.note, text);
        EXPECT_FALSE(Enabled(dlg, list.id));
    }
    EXPECT_FALSE(Enabled(dlg, IDC_DEV_CONFIGURE));
    EXPECT_FALSE(Enabled(dlg, IDC_DEV_PROPERTY));
    // The buttons have no device record behind them: a command that still arrives does nothing.
    SendMessageA(dlg, WM_COMMAND, IDC_DEV_CONFIGURE, 0);
    SendMessageA(dlg, WM_COMMAND, IDC_DEV_PROPERTY, 0);
    const kvtest::CPixelImage shot = ShowAndShoot(dlg, "device_selection_empty");
    ASSERT_FALSE(shot.Empty());

    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    // The note sits at index 0 of its list, so -1 shows that it was not taken for a device.
    EXPECT_EQ(-1, manager.m_nVideoDevice);
    EXPECT_EQ(-1, manager.m_nVideoInput);
    EXPECT_EQ(-1, manager.m_nAudioDevice);
    EXPECT_EQ(-1, manager.m_nAudioInput);
}

TEST_F(CaptureDialogs, TheTestDevicesTheirInputsLinesAndLevelAreShown)
{
    // The devices come before the manager, whose device list Prepare searches right after making
    // the graph.
    kvtest::CTestCaptureDevices devices({{false, L"kv-camera", L"Kinovar test camera"},
                                         {true, L"kv-microphone", L"Kinovar test microphone"}});
    ASSERT_EQ(S_OK, devices.Result());
    KvCaptureLayout layout = kvtest::CTestCaptureDevices::DefaultLayout();
    layout.enabledLine = 1;
    // Half level on the enabled line, so that the bar's place can be told from both of its ends.
    layout.mixLevels[1] = 0.5;
    ASSERT_EQ(S_OK, devices.SetLayout(layout));
    CDevCnvManager manager;
    Prepare(manager, true);
    CDeviceSelDlg dlg(&manager);
    ASSERT_NE(nullptr, dlg.Create(nullptr));

    ASSERT_EQ(1, ComboCount(dlg, IDC_DEV_VIDEO));
    EXPECT_EQ(kCamera, ComboItem(dlg, IDC_DEV_VIDEO, ComboSelection(dlg, IDC_DEV_VIDEO)));
    // The number of audio devices is not checked, as the machine's own input may be listed too.
    EXPECT_EQ(kMicrophone, ComboItem(dlg, IDC_DEV_AUDIO, ComboSelection(dlg, IDC_DEV_AUDIO)));
    EXPECT_TRUE(Enabled(dlg, IDC_DEV_CONFIGURE));
    EXPECT_TRUE(Enabled(dlg, IDC_DEV_PROPERTY));
    // The crossbar's three inputs, none chosen yet.
    EXPECT_TRUE(Enabled(dlg, IDC_DEV_VIDEO_INPUT));
    EXPECT_EQ(3, ComboCount(dlg, IDC_DEV_VIDEO_INPUT));
    EXPECT_EQ(-1, ComboSelection(dlg, IDC_DEV_VIDEO_INPUT));
    // The mixer's lines with the enabled one chosen, its name under the bar, its level on it.
    ASSERT_EQ(3, ComboCount(dlg, IDC_DEV_AUDIO_INPUT));
    EXPECT_EQ("Line In", ComboItem(dlg, IDC_DEV_AUDIO_INPUT, 0));
    EXPECT_EQ("CD Audio", ComboItem(dlg, IDC_DEV_AUDIO_INPUT, 2));
    EXPECT_EQ(1, ComboSelection(dlg, IDC_DEV_AUDIO_INPUT));
    EXPECT_EQ("Microphone", kvtest::ControlText(dlg, IDC_DEV_LINE_NAME));
    EXPECT_TRUE(Enabled(dlg, IDC_DEV_LEVEL));
    // The bar counts downwards in ten steps: (1 - 0.5) * 10 = 5.
    EXPECT_EQ(5, LevelPosition(dlg));

    const kvtest::CPixelImage shot = ShowAndShoot(dlg, "device_selection");
    ASSERT_FALSE(shot.Empty());
    // The chosen microphone's name is written in its box (the camera's box has the focus and
    // shows its name highlighted): dark text on the box's face.
    const RECT box = kvtest::ControlRectInShot(dlg, IDC_DEV_AUDIO);
    EXPECT_GT(kvtest::CountNear(shot, box, RGB(0, 0, 0), 60), 40) << "no name in the audio device box";
    const RECT focused = kvtest::ControlRectInShot(dlg, IDC_DEV_VIDEO);
    // The highlight colour is asked of the system, so the check follows the desktop's colour
    // scheme.
    EXPECT_GT(kvtest::CountNear(shot, focused, GetSysColor(COLOR_HIGHLIGHT), 8), 200) << "no chosen camera";

    // The bar's ends: the top is the full level, the bottom silence.
    devices.ClearCalls();
    MoveLevel(dlg, 0);
    MoveLevel(dlg, kLevelSteps);
    EXPECT_EQ((std::vector<std::string>{"line1.put_MixLevel(1.00)", "line1.put_MixLevel(0.00)"}),
              devices.CallsWith("put_MixLevel"));

    // OK: the line keeps the bar's level; an input was never chosen.
    SelectCombo(dlg, IDC_DEV_VIDEO_INPUT, 2);
    MoveLevel(dlg, 3);
    // The move to 3 has already written its level; clearing it leaves just what OK itself writes.
    devices.ClearCalls();
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(IndexOf(*manager.m_pDeviceList, kCamera, false), manager.m_nVideoDevice);
    EXPECT_EQ(2, manager.m_nVideoInput);
    EXPECT_EQ(IndexOf(*manager.m_pDeviceList, kMicrophone, true), manager.m_nAudioDevice);
    // Nobody touched the audio input box: 1 is the line that was enabled when the dialog opened.
    EXPECT_EQ(1, manager.m_nAudioInput);
    // Position 3 of ten from the top is 1 - 3 / 10 = 0.70.
    EXPECT_EQ(std::vector<std::string>{"line1.put_MixLevel(0.70)"}, devices.CallsWith("put_MixLevel"));
}

TEST_F(CaptureDialogs, ALineWhoseLevelCannotBeReadDisablesTheBarAndOkLeavesItsLevelAlone)
{
    kvtest::CTestCaptureDevices devices({{false, L"kv-camera", L"Kinovar test camera"},
                                         {true, L"kv-microphone", L"Kinovar test microphone"}});
    ASSERT_EQ(S_OK, devices.Result());
    KvCaptureLayout layout = kvtest::CTestCaptureDevices::DefaultLayout();
    layout.enabledLine = 2;
    // A negative level marks the line as one whose level cannot be read.
    layout.mixLevels[2] = -1.0;
    ASSERT_EQ(S_OK, devices.SetLayout(layout));
    CDevCnvManager manager;
    Prepare(manager, true);
    CDeviceSelDlg dlg(&manager);
    ASSERT_NE(nullptr, dlg.Create(nullptr));

    EXPECT_EQ(2, ComboSelection(dlg, IDC_DEV_AUDIO_INPUT));
    EXPECT_EQ("CD Audio", kvtest::ControlText(dlg, IDC_DEV_LINE_NAME));
    EXPECT_FALSE(Enabled(dlg, IDC_DEV_LEVEL));
    EXPECT_EQ(kUnreadLevelPosition, LevelPosition(dlg));
    devices.ClearCalls();
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(2, manager.m_nAudioInput);
    // The bar's position does not come from the device here; writing it on OK would change a level
    // that the user never saw or moved.
    EXPECT_TRUE(devices.CallsWith("put_MixLevel").empty()) << devices.Calls();
}

TEST_F(CaptureDialogs, OnlyAnotherVideoDeviceRebuildsTheCaptureFilters)
{
    kvtest::CTestCaptureDevices devices({{false, L"kv-camera", L"Kinovar test camera"},
                                         {false, L"kv-camera2", L"Kinovar second camera"},
                                         {true, L"kv-microphone", L"Kinovar test microphone"}});
    ASSERT_EQ(S_OK, devices.Result());
    CDevCnvManager manager;
    Prepare(manager, true);
    CDeviceSelDlg dlg(&manager);
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    // Kept now, because choosing another camera below changes the manager's index at once, before
    // any OK.
    const int first = manager.m_nVideoDevice;
    const int second = IndexOf(*manager.m_pDeviceList, "Kinovar second camera", false);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(GraphHolds(manager.m_pGraph, L"Video Device"));

    // A marker in the graph survives as long as the filters are not rebuilt.
    CComRef<IBaseFilter> marker;
    // A filter that the manager did not add itself and that is connected to nothing. A rebuild
    // empties the graph and takes it along, which tells a rebuild from filters that were merely
    // left in place.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&marker)));
    ASSERT_EQ(S_OK, manager.m_pGraph->AddFilter(marker, L"marker"));
    // Sends the change notification with the index already in use; the dialog has to compare it
    // with the manager's device and leave the graph alone.
    SelectCombo(dlg, IDC_DEV_VIDEO, first);
    EXPECT_TRUE(GraphHolds(manager.m_pGraph, L"marker")) << "the same device again rebuilt the filters";
    EXPECT_EQ(first, manager.m_nVideoDevice);

    SelectCombo(dlg, IDC_DEV_VIDEO, second);
    EXPECT_FALSE(GraphHolds(manager.m_pGraph, L"marker")) << "another device did not rebuild the filters";
    EXPECT_EQ(second, manager.m_nVideoDevice);
    EXPECT_TRUE(GraphHolds(manager.m_pGraph, L"Video Device"));
    // Compares object addresses: the device has to hand out the filter it already made, and the
    // manager has to hold that same one, not a second instance.
    EXPECT_EQ(manager.m_pDeviceList->GetVideoDevice(second)->CreateFilter().Get(), manager.m_pSrcVideoFilter.Get());
}

// One run of the dialog test: whether the camera's layout has a tuner, and the picture's name,
// different per run so that one does not overwrite the other.
struct TunerCase {
    BOOL tuner;
    const char* shot;
};

class VideoCaptureDeviceDialog : public kvtest::DialogTest, public ::testing::WithParamInterface<TunerCase> {};

TEST_P(VideoCaptureDeviceDialog, NamesTheDeviceAndOffersTheTunerOnlyWhenThereIsOne)
{
    kvtest::CTestCaptureDevices devices({{false, L"kv-camera", L"Kinovar test camera"}});
    ASSERT_EQ(S_OK, devices.Result());
    KvCaptureLayout layout = kvtest::CTestCaptureDevices::DefaultLayout();
    layout.tuner = GetParam().tuner;
    ASSERT_EQ(S_OK, devices.SetLayout(layout));
    CDevCnvManager manager;
    ASSERT_EQ(S_OK, manager.InitFilterGraph());
    manager.m_nVideoDevice = IndexOf(*manager.m_pDeviceList, kCamera, false);
    // No audio device, so the graph is built for the camera alone.
    manager.m_nAudioDevice = -1;
    // Called directly because no selection dialog has been opened yet to prepare the camera for
    // the device dialog.
    ASSERT_EQ(S_OK, manager.AddSourceDevices());

    CVideoDevice* device = manager.m_pDeviceList->GetVideoDevice(manager.m_nVideoDevice);
    ASSERT_NE(nullptr, device);
    {
        CVCapCfgDlg dlg;
        // Set before Create, which fills in the name and enables the buttons from the device.
        dlg.m_pDevice = device;
        ASSERT_NE(nullptr, dlg.Create(nullptr));
        EXPECT_EQ(kCamera, kvtest::ControlText(dlg, IDC_VCAP_NAME));
        EXPECT_TRUE(Enabled(dlg, IDC_VCAP_CAMERA));
        EXPECT_TRUE(Enabled(dlg, IDC_VCAP_VIDEO));
        EXPECT_EQ(GetParam().tuner != FALSE, Enabled(dlg, IDC_VCAP_TUNER));
        EXPECT_FALSE(ShowAndShoot(dlg, GetParam().shot).Empty());
    }

    // The same dialog, run modally from the selection dialog's "&Configure...".
    CDeviceSelDlg selection(&manager);
    ASSERT_NE(nullptr, selection.Create(nullptr));
    bool shown = false;
    kvtest::CDialogAnswerer answerer;
    // Registered before the command is sent: the modal dialog opens inside that call, which does
    // not return until the dialog has closed. For the same reason the lambda can use the test's
    // locals by reference.
    answerer.Expect("Video Capture Device", [&](HWND dlg) {
        shown = true;
        EXPECT_EQ(kCamera, kvtest::ControlText(dlg, IDC_VCAP_NAME));
        EXPECT_EQ(GetParam().tuner != FALSE, Enabled(dlg, IDC_VCAP_TUNER));
        // Posted, so that this callback returns first and the dialog closes from its own message
        // loop.
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessageA(selection, WM_COMMAND, IDC_DEV_CONFIGURE, 0);
    // If the dialog never opened, the checks inside the callback would not run at all; this one
    // makes that a failure.
    EXPECT_TRUE(shown);
}

TEST_F(CaptureDialogs, WithoutADeviceTheVideoDeviceDialogOffersNothing)
{
    CVCapCfgDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    // With no device set, the label shows this general text in place of a name.
    EXPECT_EQ("Video capture device", kvtest::ControlText(dlg, IDC_VCAP_NAME));
    EXPECT_FALSE(Enabled(dlg, IDC_VCAP_CAMERA));
    EXPECT_FALSE(Enabled(dlg, IDC_VCAP_VIDEO));
    EXPECT_FALSE(Enabled(dlg, IDC_VCAP_TUNER));
    // Disabling a button does not stop a WM_COMMAND sent straight to the dialog, so the handlers
    // themselves have to cope without a device. Nothing is compared afterwards: returning from
    // both calls is the test.
    SendMessageA(dlg, WM_COMMAND, IDC_VCAP_CAMERA, 0);
    SendMessageA(dlg, WM_COMMAND, IDC_VCAP_TUNER, 0);
}

TEST_F(CaptureDialogs, RunModallyItEndsWithTheButtonPressed)
{
    CDevCnvManager manager;
    manager.m_pDeviceList->Clear();
    ASSERT_EQ(S_OK, manager.InitFilterGraph());
    // A new dialog and a new answerer for each button, so the second round owes nothing to the
    // first.
    for (int button : {IDOK, IDCANCEL}) {
        CDeviceSelDlg dlg(&manager);
        kvtest::CDialogAnswerer answerer;
        answerer.Expect("Capture Device selection", [button](HWND h) { PostMessageA(h, WM_COMMAND, button, 0); });
        EXPECT_EQ(button, dlg.DoModal(nullptr));
        // No expected dialog may be left over, which shows that the one awaited did appear and was
        // answered.
        EXPECT_EQ(0u, answerer.Pending());
    }
}

// Runs the device dialog test twice, without and with a tuner, so both states of the tuner button
// are covered.
INSTANTIATE_TEST_SUITE_P(Tuner, VideoCaptureDeviceDialog,
                         ::testing::Values(TunerCase{FALSE, "video_device_without_tuner"},
                                           TunerCase{TRUE, "video_device_with_tuner"}));

}  // namespace

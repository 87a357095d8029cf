// Crossbar routes, mixer lines and the device interfaces of the test capture hardware, reached
// the way the device dialogs reach them: through the records of the device list.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/app/engine/capture/CaptureTestKit.h"

namespace {

using namespace kvtest;

// Base of the crossbar and mixer tests. CrossbarOf puts a layout into effect and returns the
// crossbar of the camera's record, and the call log then shows what the crossbar did to the
// hardware.
class CrossbarTest : public CaptureTest {
protected:
    // The camera made with this layout, its filter bound, and its crossbar.
    CCrossbar* CrossbarOf(const KvCaptureLayout& layout)
    {
        // The layout comes first and the shared device list is read again after it, so the record
        // looked up next belongs to the new hardware.
        EXPECT_EQ(S_OK, m_devices.SetLayout(layout));
        EXPECT_EQ(S_OK, CDeviceList::GetInstance()->Refresh());
        m_device = CDeviceList::GetInstance()->GetVideoDevice(VideoDeviceIndex(*CDeviceList::GetInstance(), "Kinovar test camera"));
        if (!m_device)
            return nullptr;
        // The filter is made before the crossbar is asked for, as the crossbar is reached through
        // it. The log is then cleared, so it holds only calls made from here on.
        m_filter = m_device->CreateFilter();
        m_devices.ClearCalls();
        return m_device->CreateDeviceCrossbar();
    }

    // Reads the input names in index order, so a comparison with a list checks count, order and
    // text at once.
    std::vector<std::string> Names(CCrossbar* crossbar)
    {
        std::vector<std::string> names;
        LONG count = 0;
        EXPECT_EQ(S_OK, crossbar->GetInputCount(&count));
        for (LONG i = 0; i < count; ++i) {
            std::string name;
            EXPECT_EQ(S_OK, crossbar->GetInputName(i, name));
            names.push_back(name);
        }
        return names;
    }

    // Declared first and so destroyed last: the filter below is released while the test devices
    // still exist. The device pointer is borrowed from the list and not released here.
    CTestCaptureDevices m_devices{CameraAndMicrophone()};
    CVideoDevice* m_device = nullptr;
    CComRef<IBaseFilter> m_filter;
};

TEST_F(CrossbarTest, TunerCompositeAndSVideoAreThreeNamedInputs)
{
    ASSERT_EQ(S_OK, m_devices.Result());
    CCrossbar* crossbar = CrossbarOf(CTestCaptureDevices::DefaultLayout());
    ASSERT_NE(nullptr, crossbar);
    EXPECT_EQ((std::vector<std::string>{"Video Tuner", "Video Composite", "Video SVideo"}), Names(crossbar));
    LONG type = 0;
    EXPECT_EQ(S_OK, crossbar->GetInputType(2, &type));
    EXPECT_EQ(PhysConn_Video_SVideo, type);

    // One past the end, and -1 (what an empty input list stores), change nothing.
    std::string text = "kept";
    // A refused index must leave the caller's string as it was and must not reach the hardware,
    // which the empty route list after the loop confirms.
    for (LONG bad : {3L, -1L}) {
        EXPECT_EQ(E_FAIL, crossbar->GetInputName(bad, text));
        EXPECT_EQ(E_FAIL, crossbar->GetInputType(bad, &type));
        EXPECT_EQ(E_FAIL, crossbar->SetInputIndex(bad));
    }
    EXPECT_EQ("kept", text);
    EXPECT_TRUE(m_devices.CallsWith(".Route(").empty());
    // A start value that no input has, so the 0 read back really was written: input 0 is the one
    // in effect before anything is routed.
    LONG index = -5;
    EXPECT_EQ(S_OK, crossbar->GetInputIndex(&index));
    EXPECT_EQ(0, index);

    EXPECT_EQ(S_OK, crossbar->SetInputIndex(1));
    EXPECT_EQ((std::vector<std::string>{"crossbar0.Route(0,1)"}), m_devices.CallsWith(".Route("));
    EXPECT_EQ(S_OK, crossbar->GetInputIndex(&index));
    EXPECT_EQ(1, index);
}

// Numbers are added only to a name that occurs more than once among the routable inputs. The last
// pin has bit 4 set in the mask, so it gets no entry and there is no third composite: five pins
// give four names.
TEST_F(CrossbarTest, RepeatedTypesAreNumberedInRouteOrderAndOthersAreUnknown)
{
    KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
    // Composite, S-Video, composite, type 14, and a composite that cannot be routed.
    layout.crossbars[0] = KvCrossbarLayout{5, {2, 3, 2, 14, 2}, 1u << 4};
    CCrossbar* crossbar = CrossbarOf(layout);
    ASSERT_NE(nullptr, crossbar);
    EXPECT_EQ((std::vector<std::string>{"Video Composite 1", "Video SVideo", "Video Composite 2", "Unknown"}),
              Names(crossbar));
    EXPECT_EQ(2, crossbar->FindInputByName("Video Composite 2"));
    EXPECT_EQ(-1, crossbar->FindInputByName("video composite 2")) << "case counts";
    EXPECT_EQ(-1, crossbar->FindInputByName("Video Composite")) << "the bare name is not the numbered one";
    EXPECT_EQ(3, crossbar->FindInputByName("Unknown"));
    // Routing the unknown input names its own pin, not the unroutable one after it.
    EXPECT_EQ(S_OK, crossbar->SetInputIndex(3));
    EXPECT_EQ((std::vector<std::string>{"crossbar0.Route(0,3)"}), m_devices.CallsWith(".Route("));
}

// The two crossbars form one list in which the linking input does not appear; the inputs behind it
// take its place. Index 0 is crossbar 0's own S-Video, 1 and 2 are crossbar 1's tuner and
// composite.
TEST_F(CrossbarTest, TwoCrossbarsAreRoutedFromTheUpstreamOne)
{
    KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
    layout.crossbarCount = 2;
    // Crossbar 0 (next to the camera): S-Video, and input 1 fed by crossbar 1 (tuner, composite).
    layout.crossbars[0] = KvCrossbarLayout{2, {3, 2}, 0};
    layout.crossbars[1] = KvCrossbarLayout{2, {1, 2}, 0};
    layout.feedInput = 1;
    CCrossbar* crossbar = CrossbarOf(layout);
    ASSERT_NE(nullptr, crossbar);
    EXPECT_EQ((std::vector<std::string>{"Video SVideo", "Video Tuner", "Video Composite"}), Names(crossbar));

    // Index 2 needs both switches: crossbar 1 puts its input 1 on the link, then crossbar 0
    // selects the link, its own input 1. Index 0 below needs crossbar 0 alone.
    EXPECT_EQ(S_OK, crossbar->SetInputIndex(2));
    EXPECT_EQ((std::vector<std::string>{"crossbar1.Route(0,1)", "crossbar0.Route(0,1)"}), m_devices.CallsWith(".Route("));
    LONG index = -1;
    EXPECT_EQ(S_OK, crossbar->GetInputIndex(&index));
    EXPECT_EQ(2, index);
    m_devices.ClearCalls();
    EXPECT_EQ(S_OK, crossbar->SetInputIndex(0));
    EXPECT_EQ((std::vector<std::string>{"crossbar0.Route(0,0)"}), m_devices.CallsWith(".Route("));
}

// Same wiring as the two-crossbar case, but crossbar 1's composite leads back to crossbar 0. That
// input is left out of the list, so two names remain of three, and the search must return instead
// of going round.
TEST_F(CrossbarTest, AWiringCycleEndsTheSearch)
{
    KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
    layout.crossbarCount = 2;
    layout.crossbars[0] = KvCrossbarLayout{2, {3, 2}, 0};
    layout.crossbars[1] = KvCrossbarLayout{2, {1, 2}, 0};
    layout.feedInput = 1;
    layout.cycleInput = 1;  // crossbar 0 feeds crossbar 1's composite input back
    CCrossbar* crossbar = CrossbarOf(layout);
    ASSERT_NE(nullptr, crossbar);
    EXPECT_EQ((std::vector<std::string>{"Video SVideo", "Video Tuner"}), Names(crossbar));
}

TEST_F(CrossbarTest, ADeviceWithoutCrossbarHasNoInputList)
{
    KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
    layout.crossbarCount = 0;
    EXPECT_EQ(nullptr, CrossbarOf(layout));
    // A record whose filter was never made has no crossbar either, and asking must give null.
    EXPECT_EQ(nullptr, CVideoDevice(nullptr, "unbound").CreateDeviceCrossbar());
}

// Runs with and without a tuner. Choose puts the camera into a manager's graph first, because the
// interfaces are looked for there and not on a loose filter.
TEST_F(CrossbarTest, StreamFormatAndTunerAreFoundThroughTheGraphsBuilder)
{
    for (BOOL tuner : {FALSE, TRUE}) {
        KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
        layout.tuner = tuner;
        ASSERT_EQ(S_OK, m_devices.SetLayout(layout));
        CDevCnvManager manager;
        ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
        Choose(manager);
        CVideoDevice* device = manager.m_pDeviceList->GetVideoDevice(manager.m_nVideoDevice);
        ASSERT_NE(nullptr, device);
        CComRef<IAMStreamConfig> config;
        ASSERT_TRUE(device->GetCaptureStreamConfig(config));
        AM_MEDIA_TYPE* type = nullptr;
        ASSERT_EQ(S_OK, config->GetFormat(&type));
        // The format type is checked before the cast, since the format block is a VIDEOINFOHEADER
        // only for this type.
        ASSERT_EQ(FORMAT_VideoInfo, type->formattype);
        const VIDEOINFOHEADER* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        EXPECT_EQ(320, vih->bmiHeader.biWidth);
        EXPECT_EQ(240, vih->bmiHeader.biHeight);
        // GetFormat hands the caller an allocated media type. The format block goes first, as its
        // address is stored in the structure freed after it.
        CoTaskMemFree(type->pbFormat);
        CoTaskMemFree(type);

        CComRef<IAMTVTuner> found;
        EXPECT_EQ(tuner != FALSE, device->GetTVTuner(found));
        if (tuner) {
            LONG channel = 0, video = 0, audio = 0;
            ASSERT_TRUE(found);
            EXPECT_EQ(S_OK, found->get_Channel(&channel, &video, &audio));
            EXPECT_EQ(4, channel);
        }
    }
}

// Uses the devices and the filter reference of the crossbar fixture for the microphone's input
// lines.
class MixerTest : public CrossbarTest {
protected:
    CAudioMixer* MixerOf(const KvCaptureLayout& layout)
    {
        EXPECT_EQ(S_OK, m_devices.SetLayout(layout));
        EXPECT_EQ(S_OK, CDeviceList::GetInstance()->Refresh());
        CAudioDevice* device =
            CDeviceList::GetInstance()->GetAudioDevice(AudioDeviceIndex(*CDeviceList::GetInstance(), "Kinovar test microphone"));
        if (!device)
            return nullptr;
        // The mixer works on the bound filter, so before CreateFilter there is none. The same call
        // succeeds a few lines on.
        EXPECT_EQ(nullptr, device->CreateAudioMixer()) << "no mixer before the filter is bound";
        m_filter = device->CreateFilter();
        m_devices.ClearCalls();
        return device->CreateAudioMixer();
    }
};

// EnableInput writes to the lines in order, switching the others off as well as the chosen one on,
// so at most one is left enabled.
TEST_F(MixerTest, LinesAreEnabledOneAtATimeAndTheirLevelsReadAndWritten)
{
    CAudioMixer* mixer = MixerOf(CTestCaptureDevices::DefaultLayout());
    ASSERT_NE(nullptr, mixer);
    EXPECT_EQ(0, mixer->GetEnabledInput()) << "none enabled";
    mixer->EnableInput(1);
    EXPECT_EQ((std::vector<std::string>{"line0.put_Enable(0)", "line1.put_Enable(1)", "line2.put_Enable(0)"}),
              m_devices.CallsWith("put_Enable"));
    EXPECT_EQ(1, mixer->GetEnabledInput());
    mixer->EnableInput(2);
    EXPECT_EQ(2, mixer->GetEnabledInput());

    EXPECT_DOUBLE_EQ(0.5, mixer->GetMixLevel(1));
    mixer->SetMixLevel(0.3, 1);
    EXPECT_EQ((std::vector<std::string>{"line1.put_MixLevel(0.30)"}), m_devices.CallsWith("put_MixLevel"));
    EXPECT_DOUBLE_EQ(0.3, mixer->GetMixLevel(1));
    EXPECT_DOUBLE_EQ(-1.0, mixer->GetMixLevel(5)) << "no such line";
    mixer->SetMixLevel(0.9, 5);
    EXPECT_EQ(1u, m_devices.CallsWith("put_MixLevel").size()) << "nothing set on a missing line";
}

TEST_F(MixerTest, ALineWithoutMixerCountsButIsLeftAlone)
{
    KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
    layout.lineWithoutMixer = 0;
    layout.enabledLine = 2;
    CAudioMixer* mixer = MixerOf(layout);
    ASSERT_NE(nullptr, mixer);
    EXPECT_EQ(2, mixer->GetEnabledInput()) << "line numbers count the pin without a mixer";
    EXPECT_DOUBLE_EQ(-1.0, mixer->GetMixLevel(0));
    mixer->EnableInput(1);
    EXPECT_EQ((std::vector<std::string>{"line1.put_Enable(1)", "line2.put_Enable(0)"}), m_devices.CallsWith("put_Enable"));

    // Without a filter the enabled input is -1, unlike the 0 given when a filter has no line
    // enabled.
    CAudioMixer none(nullptr);
    EXPECT_EQ(-1, none.GetEnabledInput());
    EXPECT_DOUBLE_EQ(-1.0, none.GetMixLevel(0));
}

TEST_F(MixerTest, TheComboBoxListsEveryInputPin)
{
    KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
    layout.lineWithoutMixer = 1;
    CAudioMixer* mixer = MixerOf(layout);
    ASSERT_NE(nullptr, mixer);
    // A popup style lets the combo box exist without a parent window. It is never made visible;
    // messages are enough to fill and read it.
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, combo);
    // The old entry must be gone afterwards, which shows that filling replaces the list and does
    // not add to it.
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    mixer->FillInputCombo(combo);
    std::vector<std::string> items;
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    DestroyWindow(combo);
    EXPECT_EQ((std::vector<std::string>{"Line In", "Microphone", "CD Audio"}), items);
}

}  // namespace

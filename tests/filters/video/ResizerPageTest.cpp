// The resizer's property page under Xvfb, driven through IPropertyPage as a property frame
// would: title and size, controls that show the filter's record, check boxes and trackbars
// that apply at once, number fields that wait for Apply, and an Apply the filter refuses
// reported as a failure. A screenshot of the page is saved in the build tree.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <memory>
#include <string>

#include "tests/filters/video/ResizerTestKit.h"
#include "tests/support/WindowShot.h"
#include "tests/platform/dshow/TestPageSite.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

// Identifiers of the controls in the page's dialog. The tests find each control by these numbers,
// so they have to match the dialog that the page creates.
const int kWidth = 1000, kHeight = 1001, kInterpolation = 1002, kCropTop = 1004, kFrameTime = 1005,
          kCropLeft = 1006, kCropRight = 1007, kKeepAspect = 1019, kLetterBox = 1020, kCrop = 1023,
          kCropBottom = 1026, kBrightness = 1027, kContrast = 1028, kHue = 1029, kDeinterlace = 1030,
          kSaturation = 1031, kGamma = 1032;

// Drains the thread's queue and returns once it is empty, without waiting for new messages.
void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// SetUp creates the filter and the page but leaves them unconnected, so a test can write settings
// into the filter before Open lets the page read them.
class ResizerPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, yet TearDown still runs, so it has to cope
        // with members that are still null.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        parent = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 560, 420, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(parent != nullptr) << "no display";
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_IPPVideoResize, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void **>(filter.GetAddressOf())))
            << "is Vistrel.ax registered?";
        // The same filter object seen through another interface: what is written through config is
        // what the page finds behind the pointer given to SetObjects.
        ASSERT_EQ(S_OK, filter.As(&config));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_IPPVideoResizePage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                         reinterpret_cast<void **>(page.GetAddressOf())));
        ASSERT_EQ(S_OK, page->SetPageSite(&site));
    }
    // Undoes the setup from the page outwards. The page gives up its dialog while the parent
    // window still exists, then lets go of the filter and the site. The smart pointers are reset
    // by hand because their destructors would run only after CoUninitialize.
    void TearDown() override
    {
        if (page) {
            if (active)
                page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page.Reset();
        }
        config.Reset();
        filter.Reset();
        if (parent)
            DestroyWindow(parent);
        CoUninitialize();
    }

    // Keeps a property frame's order: the object comes first and activation second, so the page
    // has a record to show when its controls appear.
    void Open()
    {
        IUnknown *object = filter.Get();
        ASSERT_EQ(S_OK, page->SetObjects(1, &object));
        RECT rc = {0, 0, 520, 380};
        ASSERT_EQ(S_OK, page->Activate(parent, &rc, FALSE));
        active = true;
        // IPropertyPage does not hand out its window, so the dialog is picked up as the first
        // child of a parent that has no other children.
        dlg = GetWindow(parent, GW_CHILD);
        ASSERT_TRUE(dlg != nullptr);
    }
    std::string Text(int id)
    {
        char text[64] = {};
        GetDlgItemTextA(dlg, id, text, sizeof(text));
        return text;
    }
    bool Checked(int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
    LRESULT Position(int id) { return SendDlgItemMessageA(dlg, id, TBM_GETPOS, 0, 0); }
    // EXPECT is used because ASSERT cannot return from a function with a result; if GetParams
    // fails, the test goes on with a zeroed record.
    ResizeSettings Params()
    {
        ResizeSettings s = {};
        EXPECT_EQ(S_OK, config->GetParams(&s));
        return s;
    }
    // A trackbar moved by the user: its new position, then the scroll message to the page.
    void MoveTrackbar(int id, int position)
    {
        HWND bar = GetDlgItem(dlg, id);
        // TBM_SETPOS moves the thumb without notifying the parent, hence the separate scroll
        // message.
        SendMessageA(bar, TBM_SETPOS, TRUE, position);
        // The position half of wParam is 0 here, so the page has to ask the bar itself for the
        // value. SendMessage returns after the page has handled it.
        SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
    }

    HWND parent = nullptr;
    HWND dlg = nullptr;
    bool active = false;
    // Held by value and lent to the page by address, so TearDown detaches it before the fixture is
    // destroyed.
    CTestPageSite site;
    ComPtr<IBaseFilter> filter;
    ComPtr<IIPPVideoResizeConfig> config;
    ComPtr<IPropertyPage> page;
};

}  // namespace

TEST_F(ResizerPage, ControlsShowTheFiltersRecord)
{
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_STREQ(L"Vistrel filter", info.pszTitle);
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    // The page allocates the title with the COM task allocator and the caller frees it.
    CoTaskMemFree(info.pszTitle);

    // The four crop values differ (4, 6, 8, 10), so two swapped fields would show up below.
    const ResizeSettings s = DistinctSettings();
    ASSERT_EQ(S_OK, ApplySettings(config.Get(), s));
    Open();

    EXPECT_EQ("352", Text(kWidth));
    EXPECT_EQ("288", Text(kHeight));
    EXPECT_EQ("4", Text(kCropLeft));
    EXPECT_EQ("6", Text(kCropTop));
    EXPECT_EQ("8", Text(kCropRight));
    EXPECT_EQ("10", Text(kCropBottom));
    EXPECT_EQ("333667", Text(kFrameTime));
    EXPECT_TRUE(Checked(kCrop));
    EXPECT_FALSE(Checked(kKeepAspect));
    EXPECT_TRUE(Checked(kLetterBox));
    EXPECT_TRUE(Checked(kDeinterlace));
    EXPECT_EQ(-12, Position(kBrightness));
    EXPECT_EQ(34, Position(kContrast));
    EXPECT_EQ(-56, Position(kHue));
    EXPECT_EQ(78, Position(kSaturation));
    EXPECT_EQ(-90, Position(kGamma));
    EXPECT_EQ(-255, SendDlgItemMessageA(dlg, kGamma, TBM_GETRANGEMIN, 0, 0));
    EXPECT_EQ(255, SendDlgItemMessageA(dlg, kGamma, TBM_GETRANGEMAX, 0, 0));

    const char *const texts[] = {"IPPI_INTER_LINEAR", "IPPI_INTER_NN",      "IPPI_INTER_CUBIC",
                                 "IPPI_INTER_SUPER",  "IPPI_INTER_LANCZOS", "IPPI_SMOOTH_EDGE"};
    ASSERT_EQ(6, SendDlgItemMessageA(dlg, kInterpolation, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < 6; ++i) {
        char item[32] = {};
        SendDlgItemMessageA(dlg, kInterpolation, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(texts[i], item);
    }
    // Index 4 counts from zero and is IPPI_INTER_LANCZOS in the list above.
    EXPECT_EQ(4, SendDlgItemMessageA(dlg, kInterpolation, CB_GETCURSEL, 0, 0));
    // Opening the page changes nothing.
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    // Comparing the whole record also catches changes to fields that have no control.
    ResizeSettings after = Params();
    EXPECT_EQ(0, memcmp(&s, &after, sizeof(s)));

    ShowWindow(parent, SW_SHOW);
    // Paints the parent and its children immediately, so the picture does not depend on a later
    // paint message.
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
    EXPECT_TRUE(SaveWindowShot(parent, "resizer_property_page.png"));
}

TEST_F(ResizerPage, ClicksAndTrackbarsApplyAtOnceTypedNumbersWaitForApply)
{
    Open();
    // Counted after Open, so that notices sent while the page was being opened are left out.
    const int dirtyBefore = site.dirtyChanges;
    SetDlgItemInt(dlg, kWidth, 640, FALSE);
    EXPECT_EQ(S_OK, page->IsPageDirty());
    EXPECT_GT(site.dirtyChanges, dirtyBefore);
    EXPECT_EQ(320, Params().width);

    // A click on "Letter box" applies every control at once, the typed width included.
    SendDlgItemMessageA(dlg, kLetterBox, BM_CLICK, 0, 0);
    ResizeSettings s = Params();
    // The box was checked when the page opened, so one click turns it off.
    EXPECT_EQ(0, s.letterBox);
    EXPECT_EQ(640, s.width);

    // A trackbar at its left end gives -255.
    MoveTrackbar(kBrightness, -255);
    EXPECT_EQ(-255, Params().brightness);
    MoveTrackbar(kSaturation, 255);
    EXPECT_EQ(255, Params().saturation);

    // The frame duration waits for Apply too.
    SetDlgItemInt(dlg, kFrameTime, 333667, FALSE);
    EXPECT_EQ(0u, Params().avgTimePerFrame);
    ASSERT_EQ(S_OK, page->Apply());
    EXPECT_EQ(333667u, Params().avgTimePerFrame);
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    // The clock offer is not on the page and keeps its value.
    EXPECT_EQ(1, Params().offerClock);
}

TEST_F(ResizerPage, ApplyOfAValueTheFilterRefusesReportsTheFailure)
{
    Open();
    const ResizeSettings before = Params();
    // 322 leaves a remainder of 2 when divided by 4, while 324 further down leaves none; the
    // filter refuses the first and accepts the second.
    SetDlgItemInt(dlg, kWidth, 322, FALSE);
    ASSERT_EQ(S_OK, page->IsPageDirty());
    EXPECT_EQ(E_INVALIDARG, page->Apply());
    ResizeSettings after = Params();
    EXPECT_EQ(0, memcmp(&before, &after, sizeof(after)));
    // Still dirty, with the typed value kept on the page.
    EXPECT_EQ(S_OK, page->IsPageDirty());
    EXPECT_EQ("322", Text(kWidth));

    SetDlgItemInt(dlg, kWidth, 324, FALSE);
    EXPECT_EQ(S_OK, page->Apply());
    EXPECT_EQ(324, Params().width);
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
}

TEST_F(ResizerPage, ValuesTypedBeforeTheTabChangesAreAppliedLater)
{
    Open();
    SetDlgItemInt(dlg, kHeight, 480, FALSE);
    ASSERT_EQ(S_OK, page->Deactivate());
    // Keeps TearDown from deactivating the page a second time.
    active = false;
    EXPECT_EQ(240, Params().height);
    // The dialog is closed by now, so the 480 has to come from what the page kept when it was
    // deactivated.
    ASSERT_EQ(S_OK, page->Apply());
    EXPECT_EQ(480, Params().height);
}

TEST_F(ResizerPage, AnObjectWithoutTheConfigurationInterfaceIsRefused)
{
    // The site serves as a valid COM object that lacks the resizer's configuration interface.
    IUnknown *object = &site;
    EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, &object));
    // A count of 1 with no array is an error, unlike the count of 0 with which TearDown releases
    // the objects.
    EXPECT_EQ(E_POINTER, page->SetObjects(1, nullptr));
}

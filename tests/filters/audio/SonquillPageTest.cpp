// Sonquill's property page under Xvfb, driven through IPropertyPage as a property frame
// would: texts of an unconnected and a connected filter, the delivery box acting at once,
// and Apply of the output format and channel mode.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <string>

#include "tests/filters/audio/SonquillTestKit.h"
#include "tests/platform/dshow/TestPageSite.h"

using namespace sqtest;
using namespace kvtest;

namespace {

// Drives the property page the way a host would and compares what its controls show with what the
// filter's configuration interface reports. Open hands the filter to the page, activates it inside
// a parent window and keeps the dialog handle, through which the tests read and change controls.
// Changes to the format and channel mode reach the filter through Apply, while the delivery box
// acts on the click. Filter state meant to appear in the controls is set before Open. The numbers
// here are the dialog's control IDs and have to match the page's own.
const int kChannelMode = 1001, kInputFormat = 1002, kRate = 1004, kChannels = 1005, kBits = 1006, kEnabled = 1007;

class SonquillPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The page owns windows, so these tests use a single-threaded apartment, unlike the graph
        // fixture's multithreaded one.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // The parent is created without WS_VISIBLE; it only has to exist as a window for the
        // page's dialog to live in.
        parent = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(parent != nullptr) << "no display";
        graph.reset(new CSonquillGraph());
        ASSERT_EQ(S_OK, graph->Init());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SonquillPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                         reinterpret_cast<void **>(page.GetAddressOf())));
        ASSERT_EQ(S_OK, page->SetPageSite(&site));
    }
    // Undoes SetUp and Open in reverse: the dialog goes first, then the page lets go of the filter
    // and of the site, which is a plain member of this fixture, and only then are the graph and
    // the parent window destroyed. CoUninitialize comes last because the releases before it still
    // need COM.
    void TearDown() override
    {
        if (page) {
            if (active)
                page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page.Reset();
        }
        graph.reset();
        if (parent)
            DestroyWindow(parent);
        CoUninitialize();
    }

    // SetObjects has to come before Activate so that the page has a filter to show when its dialog
    // appears. The parent has no other child, so its first child is that dialog. The active flag
    // is set only after success, which keeps TearDown from deactivating a page that was never
    // opened.
    void Open()
    {
        IUnknown *object = graph->Filter();
        ASSERT_EQ(S_OK, page->SetObjects(1, &object));
        RECT rc = {0, 0, 500, 300};
        ASSERT_EQ(S_OK, page->Activate(parent, &rc, FALSE));
        active = true;
        dlg = GetWindow(parent, GW_CHILD);
        ASSERT_TRUE(dlg != nullptr);
    }
    // Reads at most 255 characters; longer control text would come back cut.
    std::string Text(int id)
    {
        char text[256] = {};
        GetDlgItemTextA(dlg, id, text, sizeof(text));
        return text;
    }

    HWND parent = nullptr;
    HWND dlg = nullptr;
    bool active = false;
    CTestPageSite site;
    ComPtr<IPropertyPage> page;
    std::unique_ptr<CSonquillGraph> graph;
};

}  // namespace

TEST_F(SonquillPage, TitleAndUnconnectedTexts)
{
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_STREQ(L"Sonquill filter", info.pszTitle);
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    // The title string is allocated for the caller, who has to free it.
    CoTaskMemFree(info.pszTitle);

    Open();
    EXPECT_EQ("Not connected!", Text(kInputFormat));
    EXPECT_EQ("0", Text(kRate));
    EXPECT_EQ("0", Text(kChannels));
    EXPECT_EQ("0", Text(kBits));
    // The list index equals the channel mode, so the four entries stand for modes 0 to 3.
    EXPECT_EQ(0, SendDlgItemMessageA(dlg, kChannelMode, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(4, SendDlgItemMessageA(dlg, kChannelMode, CB_GETCOUNT, 0, 0));
    char item[32] = {};
    SendDlgItemMessageA(dlg, kChannelMode, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ("L<->R", item);
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, kEnabled));
}

TEST_F(SonquillPage, ConnectedInputFormatText)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {Frame(0, 1000000, StereoRamp16(4410))}));
    ASSERT_EQ(S_OK, graph->Config()->SetChannelMode(3));
    Open();
    EXPECT_EQ("FmtTag: 0x0001, Channels: 2, \r\nbps: 16, Samples/Sec: 44100.", Text(kInputFormat));
    EXPECT_EQ("44100", Text(kRate));
    EXPECT_EQ("2", Text(kChannels));
    EXPECT_EQ("16", Text(kBits));
    EXPECT_EQ(3, SendDlgItemMessageA(dlg, kChannelMode, CB_GETCURSEL, 0, 0));
}

TEST_F(SonquillPage, UncheckingOutputEnabledStopsDeliveryBeforeApply)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {Frame(0, 1000000, StereoRamp16(4410))}));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    Open();
    // Opening the page may already have notified the site, so only notifications after this point
    // count.
    int dirtyBefore = site.dirtyChanges;
    // BM_CLICK goes through the button's own click handling, which toggles the box and notifies
    // the dialog. Setting the check state directly would send no notification.
    SendDlgItemMessageA(dlg, kEnabled, BM_CLICK, 0, 0);
    ASSERT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dlg, kEnabled));
    EXPECT_EQ(S_OK, page->IsPageDirty());
    EXPECT_GT(site.dirtyChanges, dirtyBefore);

    // No Apply: the filter already holds its output back.
    ASSERT_EQ(S_OK, graph->RunToEnd());
    EXPECT_TRUE(graph->Sink()->Samples().empty());
    // With delivery off the sink gets nothing, yet the filter still notes the time of the first
    // sample that reached it.
    REFERENCE_TIME first = -1;
    EXPECT_EQ(S_OK, graph->Config()->GetFirstSampleTime(&first));
    // The first run has to be stopped before the graph can play the source again with delivery
    // switched back on.
    ASSERT_EQ(S_OK, graph->Stop());

    SendDlgItemMessageA(dlg, kEnabled, BM_CLICK, 0, 0);
    ASSERT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, kEnabled));
    graph->Sink()->KeepData(true);
    ASSERT_EQ(S_OK, graph->RunToEnd());
    EXPECT_EQ(1u, graph->Sink()->Samples().size());
}

TEST_F(SonquillPage, ApplySetsFormatAndChannelMode)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {Frame(0, 1000000, StereoRamp16(4410))}));
    Open();
    SetDlgItemTextA(dlg, kRate, "22050");
    SetDlgItemTextA(dlg, kChannels, "1");
    SetDlgItemTextA(dlg, kBits, "8");
    // CB_SETCURSEL sends no selection notification, so the dirty state checked next rests on the
    // three texts set above.
    SendDlgItemMessageA(dlg, kChannelMode, CB_SETCURSEL, 2, 0);
    ASSERT_EQ(S_OK, page->IsPageDirty());
    ASSERT_EQ(S_OK, page->Apply());
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    LONG rate, channels, bits, mode;
    ASSERT_EQ(S_OK, graph->Config()->GetOutputFormat(&rate, &channels, &bits));
    EXPECT_EQ(22050, rate);
    EXPECT_EQ(1, channels);
    EXPECT_EQ(8, bits);
    ASSERT_EQ(S_OK, graph->Config()->GetChannelMode(&mode));
    EXPECT_EQ(2, mode);

    // Channels 0 gives the filter the input's format whatever rate and bits the page holds.
    SetDlgItemTextA(dlg, kRate, "8000");
    SetDlgItemTextA(dlg, kChannels, "0");
    SetDlgItemTextA(dlg, kBits, "24");
    // 8000/0/24 is applied as a whole, and channels 0 overrides the other two: the filter ends up
    // at 44100/2/16.
    ASSERT_EQ(S_OK, page->Apply());
    ASSERT_EQ(S_OK, graph->Config()->GetOutputFormat(&rate, &channels, &bits));
    EXPECT_EQ(44100, rate);
    EXPECT_EQ(2, channels);
    EXPECT_EQ(16, bits);
}

TEST_F(SonquillPage, RefusedFormatIsReportedAndThePageStaysDirty)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {Frame(0, 1000000, StereoRamp16(4410))}));
    Open();
    SetDlgItemTextA(dlg, kChannels, "7");
    // The filter's refusal is passed on as Apply's result. The page stays dirty so that the entry
    // can be corrected and applied again, and the filter keeps the two channels it had.
    EXPECT_EQ(E_INVALIDARG, page->Apply());
    EXPECT_EQ(S_OK, page->IsPageDirty());
    LONG rate, channels, bits;
    ASSERT_EQ(S_OK, graph->Config()->GetOutputFormat(&rate, &channels, &bits));
    EXPECT_EQ(2, channels);
}

TEST_F(SonquillPage, ConnectRefusesObjectsThatAreNoSonquill)
{
    ComPtr<IGraphBuilder> other;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void **>(other.GetAddressOf())));
    // A filter graph is a valid COM object without the filter's configuration interface, so the
    // page has to refuse it when it is handed over, before any activation.
    IUnknown *object = other.Get();
    EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, &object));
}

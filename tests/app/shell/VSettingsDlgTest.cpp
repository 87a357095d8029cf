// The output settings dialog on a generated pattern AVI (video only, 320x240, 3 s): the live
// preview in its frame, the adjustments reaching the preview's resizer, the rebuild rules,
// the position bar and the loop, and what OK, Default and Cancel do to the task. The main
// window opens it from a ready task's action link.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include "MainWindowHarness.h"
#include "app/engine/model/CnvProfile.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "app/shell/dialogs/VSettingsDlg.h"
#include "filters/include/IIPPVideoResizeConfig.h"
#include "platform/widgets/ListCtrl.h"
#include "tests/support/AviWriter.h"
#include "tests/support/MediaPattern.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "tests/support/TaskTestAccess.h"

namespace {

using kvtest::PumpProgramUntil;

constexpr REFERENCE_TIME kSecond = 10000000;
constexpr uint32_t kClipMs = 3000;

// The script of one dialog session: run from the dialog's own modal loop once it is up.
std::function<void()> g_script;

void CALLBACK RunScript(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    std::function<void()> script = std::move(g_script);
    g_script = nullptr;
    if (script)
        script();
}

struct Session {
    bool opened = false;
    bool result = false;
};

// Opens the dialog for the task over the main window, runs body from the dialog's own modal
// loop once it is up, and then presses closeId, unless the body ended the dialog itself.
Session RunDialog(CCnvTask* task, const std::function<void(CVSettingsDlg&, HWND)>& body, WORD closeId = IDCANCEL)
{
    Session session;
    CVSettingsDlg dlg(task);
    g_script = [&] {
        if (!dlg.IsWindow())
            return;
        session.opened = true;
        const HWND hWnd = dlg.m_hWnd;
        // Above the main window, so the screen shows the preview.
        SetWindowPos(hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        body(dlg, hWnd);
        if (IsWindow(hWnd))
            PostMessageA(hWnd, WM_COMMAND, closeId, 0);
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 0, RunScript);
    session.result = dlg.DoModal(GetActiveWindow());
    KillTimer(nullptr, timer);
    g_script = nullptr;
    return session;
}

CComRef<IIPPVideoResizeConfig> Resizer(CVSettingsDlg& dlg)
{
    CComRef<IIPPVideoResizeConfig> config;
    CCnvManagerBase* manager = dlg.GetPreviewManager();
    CComRef<IBaseFilter> filter;
    if (manager && manager->m_pGraph && SUCCEEDED(manager->m_pGraph->FindFilterByName(L"Vistrel", &filter)) && filter)
        filter->QueryInterface(IID_IIPPVideoResizeConfig, reinterpret_cast<void**>(&config));
    return config;
}

ResizeSettings ResizerParams(CVSettingsDlg& dlg)
{
    ResizeSettings s = {};
    CComRef<IIPPVideoResizeConfig> config = Resizer(dlg);
    EXPECT_TRUE(config);
    if (config) {
        EXPECT_EQ(S_OK, config->GetParams(&s));
    }
    return s;
}

REFERENCE_TIME Position(CVSettingsDlg& dlg)
{
    CCnvManagerBase* manager = dlg.GetPreviewManager();
    return manager ? manager->GetCurrentPosition() : -1;
}

// The preview plays until its position has passed `after`: new pictures were drawn since.
bool PlaysPast(CVSettingsDlg& dlg, REFERENCE_TIME after)
{
    return PumpProgramUntil([&] {
        const REFERENCE_TIME now = Position(dlg);
        return now > after || (after > 0 && now >= 0 && now < after - kSecond / 2);
    });
}

void Click(HWND dlg, int id)
{
    SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
}

bool Checked(HWND dlg, int id)
{
    return SendMessageA(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Moves a trackbar as the user's drag ends there.
void Slide(HWND dlg, int id, int pos)
{
    HWND bar = GetDlgItem(dlg, id);
    SendMessageA(bar, TBM_SETPOS, TRUE, pos);
    SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
}

std::string ItemText(HWND dlg, int id)
{
    char text[128] = {};
    GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

std::string ToolText(HWND dlg, int id)
{
    HWND tip = nullptr;
    // The dialog's tooltip is the top-level tooltip window it owns.
    for (HWND w = FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASSA, nullptr); w;
         w = FindWindowExA(nullptr, w, TOOLTIPS_CLASSA, nullptr))
        if (GetWindow(w, GW_OWNER) == dlg)
            tip = w;
    if (!tip)
        return "<no tooltip>";
    char text[256] = {};
    TTTOOLINFOA info = {};
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.hwnd = dlg;
    info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg, id));
    info.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&info));
    return text;
}

// Mean BT.601 luma of the screen over the video window in the preview frame.
double FrameLuma(HWND dlg, kvtest::CPixelImage* shot = nullptr)
{
    HWND video = FindWindowExA(GetDlgItem(dlg, IDC_VS_PREVIEW), nullptr, nullptr, nullptr);
    if (!video)
        return -1;
    RECT rc = {};
    GetWindowRect(video, &rc);
    const kvtest::CPixelImage image = kvtest::CaptureScreen(rc);
    if (shot)
        *shot = image;
    if (image.Empty())
        return -1;
    double sum = 0;
    for (uint32_t px : image.argb)
        sum += 0.299 * ((px >> 16) & 0xFF) + 0.587 * ((px >> 8) & 0xFF) + 0.114 * (px & 0xFF);
    return sum / double(image.argb.size());
}

class VSettingsDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        s_window = new kvtest::CMainWindowFixture;
        ASSERT_TRUE(s_window->Open());
        s_scratch = new kvtest::CScratchDir("VSettingsDlgTest", "fixtures");
        ASSERT_TRUE(s_scratch->Ok());
        kvtest::AviParams avi;
        avi.width = 320;
        avi.height = 240;
        avi.audio = false;
        avi.durationMs = kClipMs;
        ASSERT_TRUE(kvtest::WriteAvi(s_scratch->File("pattern.avi"), avi));
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
        delete s_scratch;
        s_scratch = nullptr;
    }
    void SetUp() override { s_window->Reset(); }
    void TearDown() override { s_window->Reset(); }

    // A ready AVI task on the pattern, analysed; its profile keeps the audio on.
    CCnvTask* PatternTask(const std::string& name = "pattern.avi")
    {
        CCnvProfile profile;
        profile.SetDefaults(CNV_FILE_AVI);
        profile.SetName("General AVI");
        CCnvTask* task = g_TaskList.AddTask(&profile, s_scratch->File(name).c_str(), s_scratch->Path().c_str());
        if (!task || !task->StartParseThread())
            return nullptr;
        if (!PumpProgramUntil([task] { return !task->IsParseRunning() && task->GetState() != TaskParsing; }))
            return nullptr;
        return task;
    }

    static kvtest::CMainWindowFixture* s_window;
    static kvtest::CScratchDir* s_scratch;
};

kvtest::CMainWindowFixture* VSettingsDlgTest::s_window = nullptr;
kvtest::CScratchDir* VSettingsDlgTest::s_scratch = nullptr;

TEST_F(VSettingsDlgTest, PreviewShowsThePictureAndBrightnessRaisesItsLuma)
{
    CCnvTask* task = PatternTask();
    ASSERT_TRUE(task);
    ASSERT_EQ(TaskReady, task->GetState());
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    const Session s = RunDialog(task, [&](CVSettingsDlg& dlg, HWND hWnd) {
        ASSERT_TRUE(dlg.GetPreviewManager());
        // Pictures drawn since the dialog came to the top.
        ASSERT_TRUE(PlaysPast(dlg, Position(dlg) + kSecond / 4));
        EXPECT_EQ("320 x 240", ItemText(hWnd, IDC_VS_SRCSIZE));
        EXPECT_EQ(-255, SendDlgItemMessageA(hWnd, IDC_VS_BRIGHTNESS, TBM_GETRANGEMIN, 0, 0));
        EXPECT_EQ(255, SendDlgItemMessageA(hWnd, IDC_VS_GAMMA, TBM_GETRANGEMAX, 0, 0));

        // The video window fills the frame's height (320x240 fitted, centred), and shows
        // the pattern, no flat colour.
        HWND video = FindWindowExA(GetDlgItem(hWnd, IDC_VS_PREVIEW), nullptr, nullptr, nullptr);
        ASSERT_TRUE(video);
        RECT frame = {}, placed = {};
        GetClientRect(GetDlgItem(hWnd, IDC_VS_PREVIEW), &frame);
        GetWindowRect(video, &placed);
        MapWindowPoints(HWND_DESKTOP, GetDlgItem(hWnd, IDC_VS_PREVIEW), reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(frame.bottom, placed.bottom - placed.top);
        EXPECT_NEAR((frame.right - (placed.right - placed.left)) / 2, placed.left, 1);
        kvtest::CPixelImage before;
        const double lumaBefore = FrameLuma(hWnd, &before);
        ASSERT_FALSE(before.Empty());
        kvtest::SavePng(before, scratch.File("preview.png"));
        // The pattern's red grows left to right and its green top to bottom (its blue
        // changes from frame to frame); the moving white square may cover one sample.
        int matching = 0;
        for (const POINT& p : {POINT{40, 60}, POINT{280, 60}, POINT{40, 200}, POINT{280, 200}}) {
            const kvtest::Rgb want = kvtest::PatternPixel(0, p.x, p.y, 320, 240);
            const COLORREF got = before.Color(p.x * before.width / 320, p.y * before.height / 240);
            const bool alike = std::abs(GetRValue(got) - want.r) <= 24 && std::abs(GetGValue(got) - want.g) <= 24;
            matching += alike;
            if (!alike)
                std::cout << "(" << p.x << "," << p.y << ") shows " << kvtest::ColorText(got) << "\n";
        }
        EXPECT_GE(matching, 3) << "the frame does not show the pattern";

        Slide(hWnd, IDC_VS_BRIGHTNESS, 200);
        EXPECT_EQ(200, ResizerParams(dlg).brightness);
        ASSERT_TRUE(PlaysPast(dlg, Position(dlg) + kSecond / 5));
        kvtest::CPixelImage after;
        const double lumaAfter = FrameLuma(hWnd, &after);
        kvtest::SavePng(after, scratch.File("brightness_200.png"));
        // The whole dialog as the screen shows it (a repaint would blank the video window).
        RECT whole = {};
        GetWindowRect(hWnd, &whole);
        kvtest::SavePng(kvtest::CaptureScreen(whole), scratch.File("dialog.png"));
        EXPECT_GT(lumaAfter, lumaBefore + 60) << lumaBefore << " -> " << lumaAfter;
    });
    EXPECT_TRUE(s.opened);
    EXPECT_FALSE(s.result);
}

TEST_F(VSettingsDlgTest, CropReachesTheResizerAndNoNegativeMarginCanBeTyped)
{
    CCnvTask* task = PatternTask();
    ASSERT_TRUE(task);
    RunDialog(task, [&](CVSettingsDlg& dlg, HWND hWnd) {
        ASSERT_TRUE(dlg.GetPreviewManager());
        // Crop off: the edits are disabled and the resizer keeps its own margins.
        EXPECT_FALSE(Checked(hWnd, IDC_VS_CROP));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hWnd, IDC_VS_CROP_LEFT)));
        EXPECT_EQ(0, ResizerParams(dlg).cropEnabled);

        Click(hWnd, IDC_VS_CROP);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hWnd, IDC_VS_CROP_BOTTOM)));
        for (int id : {IDC_VS_CROP_LEFT, IDC_VS_CROP_TOP, IDC_VS_CROP_RIGHT, IDC_VS_CROP_BOTTOM})
            SetDlgItemTextA(hWnd, id, "8");
        ResizeSettings s = ResizerParams(dlg);
        EXPECT_EQ(1, s.cropEnabled);
        EXPECT_EQ(8, s.cropLeft);
        EXPECT_EQ(8, s.cropTop);
        EXPECT_EQ(8, s.cropRight);
        EXPECT_EQ(8, s.cropBottom);

        // Typing: the minus sign is refused, the digits after it are taken.
        HWND left = GetDlgItem(hWnd, IDC_VS_CROP_LEFT);
        SetFocus(left);
        SendMessageA(left, EM_SETSEL, 0, -1);
        for (char c : std::string("-12"))
            SendMessageA(left, WM_CHAR, static_cast<WPARAM>(c), 1);
        EXPECT_EQ("12", ItemText(hWnd, IDC_VS_CROP_LEFT));
        EXPECT_EQ(12, ResizerParams(dlg).cropLeft);

        // A pasted sign still gets through the edit; the margin stays at 0.
        SetDlgItemTextA(hWnd, IDC_VS_CROP_TOP, "-8");
        s = ResizerParams(dlg);
        EXPECT_EQ(0, s.cropTop);
        EXPECT_EQ(12, s.cropLeft);
        EXPECT_EQ(8, s.cropBottom);
    });
}

TEST_F(VSettingsDlgTest, KeepAspectRebuildsOnlyWhileLetterBoxIsClear)
{
    CCnvTask* task = PatternTask();
    ASSERT_TRUE(task);
    // The profile starts with letter box set and keep aspect clear.
    ASSERT_EQ(0, task->Params().keepAspect);
    ASSERT_EQ(1, task->Params().letterBox);
    task->Params().letterBox = 0;
    RunDialog(task, [&](CVSettingsDlg& dlg, HWND hWnd) {
        ASSERT_TRUE(dlg.GetPreviewManager());
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hWnd, IDC_VS_LETTERBOX)));
        EXPECT_EQ("Stretch to fit", ToolText(hWnd, IDC_VS_LETTERBOX));

        struct Step {
            int click;
            bool rebuilt;
            bool keepAspect, letterBox;
            const char* tip;
        };
        const Step steps[] = {
            {IDC_VS_KEEPASPECT, true, true, false, "Stretch to fit"},            // letter box clear
            {IDC_VS_LETTERBOX, true, true, true, "Add blank border to keep aspect if need"},
            {IDC_VS_KEEPASPECT, false, false, true, "Add blank border to keep aspect if need"},  // letter box set
            {IDC_VS_KEEPASPECT, false, true, true, "Add blank border to keep aspect if need"},
            {IDC_VS_LETTERBOX, true, true, false, "Stretch to fit"},
            {IDC_VS_KEEPASPECT, true, false, false, "Stretch to fit"},
        };
        int n = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "step " << n++);
            // Held here, the old graph cannot be freed, so a new one is a new pointer.
            CComRef<IFilterGraph2> before = dlg.GetPreviewManager()->m_pGraph;
            Click(hWnd, step.click);
            IFilterGraph2* now = dlg.GetPreviewManager()->m_pGraph;
            ASSERT_TRUE(now);
            EXPECT_EQ(step.rebuilt, static_cast<IFilterGraph2*>(before) != now);
            EXPECT_EQ(step.keepAspect, Checked(hWnd, IDC_VS_KEEPASPECT));
            EXPECT_EQ(step.letterBox, Checked(hWnd, IDC_VS_LETTERBOX));
            EXPECT_EQ(step.keepAspect, IsWindowEnabled(GetDlgItem(hWnd, IDC_VS_LETTERBOX)) != FALSE);
            EXPECT_EQ(step.tip, ToolText(hWnd, IDC_VS_LETTERBOX));
            const ResizeSettings s = ResizerParams(dlg);
            EXPECT_EQ(step.keepAspect, s.keepAspect != 0);
            EXPECT_EQ(step.letterBox, s.letterBox != 0);
            EXPECT_TRUE(dlg.GetPreviewManager()->IsRunning());
        }
    });
}

TEST_F(VSettingsDlgTest, PositionHundredSeeksASecondBeforeTheEndAndThePreviewLoops)
{
    CCnvTask* task = PatternTask();
    ASSERT_TRUE(task);
    RunDialog(task, [&](CVSettingsDlg& dlg, HWND hWnd) {
        CCnvManagerBase* manager = dlg.GetPreviewManager();
        ASSERT_TRUE(manager);
        const REFERENCE_TIME duration = manager->GetDuration();
        ASSERT_EQ(REFERENCE_TIME(kClipMs) * 10000, duration);
        // The range and page size of the position bar.
        HWND bar = GetDlgItem(hWnd, IDC_VS_POSITION);
        EXPECT_EQ(0, SendMessageA(bar, TBM_GETRANGEMIN, 0, 0));
        EXPECT_EQ(100, SendMessageA(bar, TBM_GETRANGEMAX, 0, 0));
        EXPECT_EQ(10, SendMessageA(bar, TBM_GETPAGESIZE, 0, 0));

        Slide(hWnd, IDC_VS_POSITION, 100);
        const REFERENCE_TIME landed = Position(dlg);
        EXPECT_GE(landed, duration - kSecond);
        EXPECT_LT(landed, duration - kSecond / 2);
        // It plays the last second, ends, and starts again from the beginning by itself.
        ASSERT_TRUE(PumpProgramUntil([&] { return Position(dlg) >= duration - kSecond / 4; }));
        ASSERT_TRUE(PumpProgramUntil([&] { return Position(dlg) < kSecond / 2; }));
        EXPECT_TRUE(manager->IsRunning());
        ASSERT_TRUE(PlaysPast(dlg, kSecond / 2));
        EXPECT_EQ(manager, dlg.GetPreviewManager()) << "the loop keeps its manager";
    });
}

TEST_F(VSettingsDlgTest, OkWritesOnlyThePictureFieldsAndTheAudioStaysOn)
{
    CCnvTask* task = PatternTask();
    ASSERT_TRUE(task);
    ASSERT_EQ(1, task->Params().audioEnabled);
    // Copied byte for byte: a member-wise copy may leave the padding the last comparison reads.
    CnvParams before;
    std::memcpy(&before, &task->Params(), sizeof before);
    const Session s = RunDialog(
        task,
        [&](CVSettingsDlg& dlg, HWND hWnd) {
            ASSERT_TRUE(dlg.GetPreviewManager());
            // The preview of a source without sound has switched the manager's audio off.
            EXPECT_EQ(0, dlg.GetPreviewManager()->Params().audioEnabled);
            Slide(hWnd, IDC_VS_BRIGHTNESS, 40);
            Slide(hWnd, IDC_VS_CONTRAST, -30);
            Slide(hWnd, IDC_VS_HUE, 20);
            Slide(hWnd, IDC_VS_SATURATION, -10);
            Slide(hWnd, IDC_VS_GAMMA, 5);
            Click(hWnd, IDC_VS_DEINTERLACE);
            Click(hWnd, IDC_VS_CROP);
            SetDlgItemTextA(hWnd, IDC_VS_CROP_LEFT, "4");
            SetDlgItemTextA(hWnd, IDC_VS_CROP_TOP, "6");
            SetDlgItemTextA(hWnd, IDC_VS_CROP_RIGHT, "8");
            SetDlgItemTextA(hWnd, IDC_VS_CROP_BOTTOM, "10");
        },
        IDOK);
    EXPECT_TRUE(s.result);
    CnvParams expected;
    std::memcpy(&expected, &before, sizeof expected);
    expected.brightness = 40;
    expected.contrast = -30;
    expected.hue = 20;
    expected.saturation = -10;
    expected.gamma = 5;
    expected.deinterlace = 1;
    expected.cropEnabled = 1;
    expected.cropRect = {4, 6, 8, 10};
    const CnvParams& after = task->Params();
    EXPECT_EQ(1, after.audioEnabled);
    EXPECT_EQ(40, after.brightness);
    EXPECT_EQ(1, after.deinterlace);
    EXPECT_EQ(10, after.cropRect.bottom);
    EXPECT_EQ(0, std::memcmp(&expected, &after, sizeof after)) << "a field beside the picture changed";
}

TEST_F(VSettingsDlgTest, DefaultBringsBackTheTasksValuesAndCancelLeavesTheTask)
{
    CCnvTask* task = PatternTask();
    ASSERT_TRUE(task);
    task->Params().brightness = 30;
    task->Params().cropEnabled = 1;
    task->Params().cropRect = {2, 4, 6, 8};
    const CnvParams before = task->Params();
    const Session s = RunDialog(task, [&](CVSettingsDlg& dlg, HWND hWnd) {
        ASSERT_TRUE(dlg.GetPreviewManager());
        // The task's values are shown and already in the preview.
        EXPECT_EQ(30, SendDlgItemMessageA(hWnd, IDC_VS_BRIGHTNESS, TBM_GETPOS, 0, 0));
        EXPECT_EQ("4", ItemText(hWnd, IDC_VS_CROP_TOP));
        ResizeSettings r = ResizerParams(dlg);
        EXPECT_EQ(30, r.brightness);
        EXPECT_EQ(6, r.cropRight);

        Slide(hWnd, IDC_VS_BRIGHTNESS, -100);
        SetDlgItemTextA(hWnd, IDC_VS_CROP_LEFT, "40");
        Click(hWnd, IDC_VS_CROP);
        Click(hWnd, IDC_VS_DEINTERLACE);
        EXPECT_EQ(-100, ResizerParams(dlg).brightness);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hWnd, IDC_VS_CROP_LEFT)));

        SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDC_VS_DEFAULT, BN_CLICKED), 0);
        EXPECT_EQ(30, SendDlgItemMessageA(hWnd, IDC_VS_BRIGHTNESS, TBM_GETPOS, 0, 0));
        EXPECT_EQ("2", ItemText(hWnd, IDC_VS_CROP_LEFT));
        EXPECT_TRUE(Checked(hWnd, IDC_VS_CROP));
        EXPECT_FALSE(Checked(hWnd, IDC_VS_DEINTERLACE));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hWnd, IDC_VS_CROP_LEFT)));
        r = ResizerParams(dlg);
        EXPECT_EQ(30, r.brightness);
        EXPECT_EQ(2, r.cropLeft);
        EXPECT_EQ(0, r.deinterlace);

        // Changes again, then Cancel.
        Slide(hWnd, IDC_VS_GAMMA, 90);
        Click(hWnd, IDC_VS_DEINTERLACE);
    });
    EXPECT_TRUE(s.opened);
    EXPECT_FALSE(s.result);
    EXPECT_EQ(0, std::memcmp(&before, &task->Params(), sizeof before));
}

TEST_F(VSettingsDlgTest, ASourceThatCannotPlayEndsTheDialogWithTheFailureBox)
{
    kvtest::AviParams avi;
    avi.audio = false;
    ASSERT_TRUE(kvtest::WriteAvi(s_scratch->File("vanishing.avi"), avi));
    CCnvTask* task = PatternTask("vanishing.avi");
    ASSERT_TRUE(task);
    const CnvParams before = task->Params();
    ASSERT_TRUE(DeleteFileA(task->GetSourceFile().c_str()));
    CVSettingsDlg dlg(task);
    EXPECT_FALSE(dlg.DoModal(s_window->Dlg().m_hWnd));
    ASSERT_EQ(1u, s_window->Shell().boxes.size());
    EXPECT_EQ("Failed to play this video!", s_window->Shell().boxes[0].text);
    EXPECT_EQ("Error", s_window->Shell().boxes[0].caption);
    EXPECT_EQ(UINT(MB_ICONERROR), s_window->Shell().boxes[0].style);
    EXPECT_EQ(nullptr, dlg.GetPreviewManager());
    EXPECT_EQ(0, std::memcmp(&before, &task->Params(), sizeof before));
}

TEST_F(VSettingsDlgTest, TheSettingsLinkOfAReadyTaskOpensTheDialog)
{
    CCnvTask* task = PatternTask();
    ASSERT_TRUE(task);
    CMainDlg& main = s_window->Dlg();
    main.GetTaskList().ReloadRows();
    main.GetTaskList().SelectItem(0, true);
    kvtest::PumpProgramPending();
    ASSERT_EQ("Settings", main.GetTaskList().GetItemText(0, TLC_ACTION));

    auto clickLink = [&] {
        NMLISTCTRL nm = {};
        nm.hdr.hwndFrom = GetDlgItem(main.m_hWnd, IDC_MAIN_TASKS);
        nm.hdr.idFrom = IDC_MAIN_TASKS;
        nm.hdr.code = static_cast<UINT>(LCN_HYPERLINK);
        nm.iItem = 0;
        nm.iSubItem = TLC_ACTION;
        SendMessageA(main.m_hWnd, WM_NOTIFY, IDC_MAIN_TASKS, reinterpret_cast<LPARAM>(&nm));
    };
    kvtest::CDialogAnswerer answerer;
    HWND seen = nullptr;
    answerer.Expect("Video Settings", [&](HWND hWnd) {
        seen = hWnd;
        PostMessageA(hWnd, WM_COMMAND, IDCANCEL, 0);
    });
    clickLink();
    EXPECT_NE(nullptr, seen);
    EXPECT_EQ(0u, answerer.Pending());
    EXPECT_FALSE(IsWindow(seen));

    // A task that is not ready opens nothing.
    CCnvTaskTestAccess::SetState(*task, TaskDone);
    answerer.Expect("Video Settings", [](HWND hWnd) { PostMessageA(hWnd, WM_COMMAND, IDCANCEL, 0); });
    clickLink();
    EXPECT_EQ(1u, answerer.Pending());
    CCnvTaskTestAccess::SetState(*task, TaskReady);
}

} // namespace

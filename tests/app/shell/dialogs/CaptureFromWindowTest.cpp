// A capture task converted from the main window: added by its command, its devices picked
// in the device dialog that Convert all opens, recorded until the test camera has given its
// two seconds, stopped by the user's Stop, and the file judged by ffprobe.
#include "tests/app/shell/convert/ConvertTestKit.h"

#include "app/shell/dialogs/DeviceSelDlg.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/platform/capture/TestCaptureDevices.h"
#include "tests/support/FfProbe.h"

namespace {

using namespace kvtest;

// Selects a combo entry by its whole text and then tells the dialog about it, the way a user's
// pick arrives. The search starts at -1, which covers the list from its first entry, and
// CB_FINDSTRINGEXACT ignores case.
void PickInList(HWND dlg, int id, const char* name)
{
    const LRESULT at = SendDlgItemMessageA(dlg, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(name));
    // A name that is not in the list gives CB_ERR, which is -1. The failure is recorded with the
    // name, the test goes on, and CB_SETCURSEL with -1 leaves the combo without a selection.
    EXPECT_GE(at, 0) << name;
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    // CB_SETCURSEL raises no CBN_SELCHANGE, so the notification is sent by hand; without it the
    // dialog would not hear of the new selection.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

class CaptureFromWindow : public CConvertWindowTest {};

TEST_F(CaptureFromWindow, TheDevicesPickedInTheDialogRecordTwoSecondsUntilStop)
{
    // The devices come before the capture task and stay in scope until the test ends, so they
    // outlast the recording.
    CTestCaptureDevices devices({{false, L"kv-camera", L"Kinovar test camera"},
                                 {true, L"kv-microphone", L"Kinovar test microphone"}});
    ASSERT_EQ(S_OK, devices.Result());
    Command(Dlg(), ID_TASK_ADDCAPTURE);
    ASSERT_EQ(1u, g_TaskList.GetCount());
    CCnvTask* task = g_TaskList.GetAt(0);
    ASSERT_EQ(TaskKindCapture, task->GetKind());
    ASSERT_TRUE(StepUntil([&] { return task->GetState() == TaskReady; }));

    // Cancel first: the task stays ready and nothing is current.
    CDialogAnswerer answerer;
    // The button is posted, not sent, so the callback returns without waiting for the dialog to
    // close.
    answerer.Expect("Capture Device selection", [](HWND h) { PostMessageA(h, WM_COMMAND, IDCANCEL, 0); });
    Command(Dlg(), ID_CONVERT_ALL);
    EXPECT_EQ(0u, answerer.Pending());
    EXPECT_EQ(TaskReady, task->GetState());
    EXPECT_EQ(nullptr, g_TaskList.Driver().GetCurrentTask());
    EXPECT_EQ(nullptr, g_TaskList.Driver().GetManagerForTest());

    answerer.Expect("Capture Device selection", [](HWND h) {
        PickInList(h, IDC_DEV_VIDEO, "Kinovar test camera");
        PickInList(h, IDC_DEV_AUDIO, "Kinovar test microphone");
        PostMessageA(h, WM_COMMAND, IDOK, 0);
    });
    devices.ClearCalls();
    Command(Dlg(), ID_CONVERT_ALL);
    ASSERT_EQ(0u, answerer.Pending()) << "no device dialog";
    ASSERT_EQ(TaskConverting, task->GetState()) << Status();
    const KvCaptureLayout layout = CTestCaptureDevices::DefaultLayout();
    // Both ends are watched: what the devices gave out and what reached the two named filters of
    // the graph. The manager is looked up again at each poll because it can be null, and then the
    // condition simply stays false.
    const bool given = StepUntil([&] {
        const KvCaptureDelivered d = devices.Delivered();
        IGraphBuilder* graph = g_TaskList.Driver().GetManagerForTest() ? g_TaskList.Driver().GetManagerForTest()->m_pGraph.Get() : nullptr;
        return d.videoFrames >= layout.videoFrames && d.audioMs >= layout.audioMs && graph &&
               Delivered(graph, L"Vistrel") >= layout.videoFrames && Delivered(graph, L"Sonquill") > 0;
    });
    ASSERT_TRUE(given) << "frames " << devices.Delivered().videoFrames << " audio ms " << devices.Delivered().audioMs;
    Command(Dlg(), ID_CONVERT_STOP);
    ASSERT_TRUE(WaitAllFinished());

    const ProbeResult probe = ProbeFile(task->GetOutputFile());
    ASSERT_TRUE(probe.Ok()) << task->GetOutputFile() << ": " << probe.errors;
    const ProbeStream* v = probe.Video();
    const ProbeStream* a = probe.Audio();
    ASSERT_TRUE(v && a);
    EXPECT_EQ(320, v->width);
    EXPECT_EQ(240, v->height);
    // The bounds allow zero to four lost pictures out of 50.
    EXPECT_LE(v->readFrames, 50);
    EXPECT_GE(v->readFrames, 46) << "a stop drops only the pictures in flight";
    EXPECT_NEAR(2.0, probe.duration, 0.2);
}

}  // namespace

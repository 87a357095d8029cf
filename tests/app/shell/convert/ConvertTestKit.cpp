/*
 * Drives the real main window for the conversion tests by sending it the messages a user's actions
 * would cause, and reads results back from the task list, the list cells and the disk. A test
 * makes a source, adds it as a task, sends a command and then pumps messages until its condition
 * holds; the waits must pump, since the conversion reports back through the window's thread. The
 * suite shares one window, so profile, options and output folder are set again before each test.
 */
#include "ConvertTestKit.h"

#include <fstream>
#include <sstream>

#include "app/engine/conversion/CnvManagerBase.h"
#include "app/services/RegistryStore.h"
#include "base/ComRef.h"
#include "filters/include/IDeliveryCount.h"
#include "platform/widgets/ListCtrl.h"
#include "tests/support/AviWriter.h"

namespace kvtest {

void ChooseGeneralAvi(CMainDlg& dlg)
{
    ClearProfilesFolder();
    // The old selection is cleared and the wanted name stored before the combo is refilled, so an
    // earlier choice cannot survive. SetUp asserts that the profile was really chosen.
    SendMessageA(GetDlgItem(dlg.m_hWnd, IDC_MAIN_PROFILE), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    GetMruStore()->WriteString("DefaultProfile", "General AVI");
    dlg.FillProfileCombo();
    COptionStore* options = GetOptionStore();
    options->SetDWORD("AutoCnv", 1);
    options->SetDWORD("autoShutDown", 0);
    options->SetDWORD("Overwrite", 0);
}

std::string MakeSource(const CScratchDir& scratch, const std::string& name, uint32_t durationMs)
{
    AviParams params;
    params.width = 176;
    params.height = 144;
    params.durationMs = durationMs;
    const std::string path = scratch.File(name);
    // An empty path reports that writing failed; callers check for it before adding a task.
    return WriteAvi(path, params) ? path : std::string();
}

CCnvTask* AddAnalysed(CMainDlg& dlg, const std::string& path)
{
    CCnvTask* task = dlg.AddTask(path.c_str());
    if (!task)
        return nullptr;
    // The task is looked up by id on each pass, because it may leave the list while messages are
    // pumped and a kept pointer would then dangle. A vanished task, a timeout after 60 seconds or
    // any final state but ready gives null.
    const uint32_t id = task->GetId();
    auto find = [id]() -> CCnvTask* {
        for (const auto& t : g_TaskList)
            if (t->GetId() == id)
                return t.get();
        return nullptr;
    };
    if (!PumpProgramUntil([&] { return !find() || (!find()->IsParseRunning() && find()->GetState() != TaskParsing); }, 60000))
        return nullptr;
    CCnvTask* settled = find();
    return settled && settled->GetState() == TaskReady ? settled : nullptr;
}

CCnvTask* AddReady(CMainDlg& dlg, const std::string& path, const std::string& outFolder)
{
    CCnvTask* task = g_TaskList.AddTask(dlg.GetSelectedProfile(), path.c_str(), outFolder.c_str());
    if (!task)
        return nullptr;
    // The task goes straight into the list, past the dialog, so its window and the visible rows
    // have to be set here.
    task->SetNotifyWindow(dlg.m_hWnd);
    dlg.GetTaskList().ReloadRows();
    return task;
}

bool StepUntil(const std::function<bool()>& done, DWORD guardMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (done())
            return true;
        MSG msg;
        // One message is handled per pass, so the condition sees every step between messages. The
        // time limit is tested only when the queue is empty.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            continue;
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        if (GetTickCount() - start > guardMs)
            return false;
        // Wakes after 50 ms even without a message, so conditions that change on other threads are
        // read again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

void Command(CMainDlg& dlg, WORD id)
{
    SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void NotifyFromList(CMainDlg& dlg, int code)
{
    CTaskListCtrl& list = dlg.GetTaskList();
    // The notification speaks for the selected row, so SelectTask has to come first.
    const int row = list.GetSelectedRow();
    NMLISTCTRL nm = {};
    nm.hdr.hwndFrom = list.m_hWnd;
    nm.hdr.idFrom = IDC_MAIN_TASKS;
    nm.hdr.code = static_cast<UINT>(code);
    nm.iItem = row;
    nm.iSubItem = code == LCN_HYPERLINK ? TLC_ACTION : 1;
    nm.itemData = list.GetItemData(row);
    SendMessageA(dlg.m_hWnd, WM_NOTIFY, IDC_MAIN_TASKS, reinterpret_cast<LPARAM>(&nm));
}

void SelectTask(CMainDlg& dlg, const CCnvTask* task)
{
    dlg.GetTaskList().SelectTaskRow(task);
    PumpProgramPending();
}

bool WaitAllFinished(DWORD guardMs)
{
    return PumpProgramUntil(
        [] {
            if (g_TaskList.Driver().GetCurrentTask())
                return false;
            // A task still ready keeps the wait going, so this suits only runs that reach every
            // task; an empty list counts as finished.
            for (const auto& task : g_TaskList) {
                const CnvTaskState state = task->GetState();
                if (state != TaskDone && state != TaskFailed)
                    return false;
            }
            return true;
        },
        guardMs);
}

std::string CellText(CMainDlg& dlg, const CCnvTask* task, int column)
{
    return dlg.GetTaskList().GetItemText(dlg.GetTaskList().FindTaskRow(task), column);
}

std::string ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

CMainWindowFixture* CConvertWindowTest::s_window = nullptr;

void CConvertWindowTest::SetUpTestSuite()
{
    s_window = new CMainWindowFixture;
    ASSERT_TRUE(s_window->Open());
}

void CConvertWindowTest::TearDownTestSuite()
{
    delete s_window;
    s_window = nullptr;
}

void CConvertWindowTest::SetUp()
{
    ASSERT_NE(nullptr, s_window);
    // Stops each test if the suite's window failed to open.
    ASSERT_NE(nullptr, s_window->Dlg().m_hWnd);
    s_window->Reset();
    ChooseGeneralAvi(Dlg());
    ASSERT_EQ("General AVI", Dlg().GetSelectedProfile() ? Dlg().GetSelectedProfile()->GetName() : "");
    ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
    m_out = m_scratch.File("out");
    ASSERT_TRUE(CreateDirectoryA(m_out.c_str(), nullptr));
    SetDlgItemTextA(Dlg().m_hWnd, IDC_MAIN_OUTFOLDER, m_out.c_str());
}

void CConvertWindowTest::TearDown()
{
    if (s_window)
        s_window->Reset();
}

LONGLONG ResizerDelivered()
{
    CCnvManagerBase* manager = g_TaskList.Driver().GetManagerForTest();
    CComRef<IBaseFilter> resizer;
    CComRef<IDeliveryCount> count;
    // Stays -1 while there is no manager, graph or such filter, so a wait for a minimum count
    // simply goes on.
    LONGLONG delivered = -1;
    if (manager && manager->m_pGraph && SUCCEEDED(manager->m_pGraph->FindFilterByName(L"Vistrel", &resizer)) &&
        resizer && SUCCEEDED(resizer.QueryInterface(IID_IDeliveryCount, count)))
        static_cast<void>(count->GetDeliveredSamples(&delivered));
    return delivered;
}

}  // namespace kvtest

// What the conversion tests of the main window share: one window per suite on the default
// profiles with "General AVI" chosen, generated sources added as the drop and the file
// dialog add them, the list's notifications as the list sends them, and waits decided by the
// tasks' states.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The window's header first: it orders the window layers before DirectShow's macros.
#include "app/shell/MainDlg.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "tests/app/shell/MainWindowHarness.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestScratch.h"

namespace kvtest {

// The profiles folder back to its defaults and "General AVI" chosen in the profile box;
// AutoCnv 1, autoShutDown 0, Overwrite 0.
void ChooseGeneralAvi(CMainDlg& dlg);
// An uncompressed AVI of 176 x 144 at 25 frames per second with stereo PCM; empty on failure.
std::string MakeSource(const CScratchDir& scratch, const std::string& name, uint32_t durationMs);
// Adds the file as a task and waits for its analysis; null unless it ended ready.
CCnvTask* AddAnalysed(CMainDlg& dlg, const std::string& path);
// Adds the file as a ready task without an analysis (the source description stays empty).
CCnvTask* AddReady(CMainDlg& dlg, const std::string& path, const std::string& outFolder);
void Command(CMainDlg& dlg, WORD id);
// The task list's notification for its selected row, as a click or double click sends it.
void NotifyFromList(CMainDlg& dlg, int code);
// Makes the task's row the only selected one.
void SelectTask(CMainDlg& dlg, const CCnvTask* task);
// Dispatches the thread's messages one at a time, asking done() before each, so a test sees
// every state between two messages; false when done() never held within the guard.
bool StepUntil(const std::function<bool()>& done, DWORD guardMs = 120000);
// Runs the loop until every task has finished (done or failed) and nothing is current.
bool WaitAllFinished(DWORD guardMs = 120000);
// The pictures the running conversion's resizer has passed on; -1 without one.
LONGLONG ResizerDelivered();
std::string CellText(CMainDlg& dlg, const CCnvTask* task, int column);
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

// A suite on one window (a window costs seconds under Wine): made once, reset around each
// test, with "General AVI" chosen and the test's own output folder in control 1020.
class CConvertWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    CMainDlg& Dlg() { return s_window->Dlg(); }
    CFakeShell& Shell() { return s_window->Shell(); }
    std::string Status() const { return s_window->StatusText(); }

    static CMainWindowFixture* s_window;
    CScratchDir m_scratch = ScratchForCurrentTest();
    std::string m_out;
};

}  // namespace kvtest

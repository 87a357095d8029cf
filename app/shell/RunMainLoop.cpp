#include "app/shell/RunMainLoop.h"

#include <memory>

#include "app/services/AppPaths.h"
#include "app/services/LogFile.h"
#include "app/shell/MainDlg.h"
#include "base/log/StepLog.h"
#include "platform/atl/AppModule.h"
#include "platform/atl/MessageLoop.h"
#include "platform/widgets/ListCtrl.h"

int RunMainLoop(LPSTR, int showCommand)
{
    auto loop = std::make_unique<CMessageLoop>();
    g_Module.AddMessageLoop(loop.get());

    // A second instance runs like the first; the mutex only marks that one is running.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\KinovarMutex");
    GetLastError();

    OpenLogWhenRecording();
    LoadColorScheme(GetProgramPath("\\Skin\\Lacquera.thm"), 0);
    // The main window's template names the list kit's class.
    CListCtrl::RegisterWindowClass(g_Module.GetModuleInstance());

    auto dlg = std::make_unique<CMainDlg>();
    if (!dlg->Create(nullptr, 0)) {
        KV_PROGRESS("the main window could not be created (%lu)", GetLastError());
        dlg.reset();
        g_Module.RemoveMessageLoop();
        return 0;
    }
    ShowWindow(dlg->m_hWnd, showCommand);
    const int exitCode = loop->Run();

    if (mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    g_Module.RemoveMessageLoop();
    dlg.reset();
    return exitCode;
}

// The main window in the test's own process: the program's message loop and module, a
// desktop stand-in that records what the window would show and answers its dialogs, and a
// pump that runs the loop until something has happened.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/MainDlg.h"
#include "app/shell/ShellServices.h"
#include "tests/support/MessagePump.h"

namespace kvtest {

struct CShownBox {
    std::string text;
    std::string caption;
    UINT style;
};

// The desktop as the test wants it. File dialogs take their answers from queues (an empty
// queue cancels).
class CFakeShell : public IShellServices {
public:
    std::vector<CShownBox> boxes;
    std::deque<int> boxAnswers;  // empty: IDOK
    std::deque<std::vector<char>> openAnswers;
    std::deque<std::string> saveAnswers;
    std::vector<std::string> saveStarts;  // what each save dialog started on
    std::vector<std::string> opened;
    int beeps = 0;

    int MessageBox(HWND, const char* html, const char* caption, UINT style) override;
    BOOL GetOpenFileName(OPENFILENAMEA* ofn) override;
    BOOL GetSaveFileName(OPENFILENAMEA* ofn) override;
    bool BrowseForFolder(HWND, const char*, const char*, std::string&) override { return false; }
    bool ShellOpen(HWND, const char*, const char* target) override;
    bool OpenFolderAndSelect(const char* path) override;
    void Beep(UINT) override { ++beeps; }
    std::vector<std::string> shutdowns;  // the command lines the window would have run
    bool RunShutdown(const char* commandLine) override
    {
        shutdowns.push_back(commandLine ? commandLine : "");
        return true;
    }
    // The clock conversions are timed by: the system's, or `clock` once fakeClock is set.
    bool fakeClock = false;
    DWORD clock = 0;
    DWORD TickCount() override { return fakeClock ? clock : GetTickCount(); }
};

// Answers the next modal window with the given caption as it activates.
class CDialogAnswerer {
public:
    using Action = std::function<void(HWND)>;
    CDialogAnswerer();
    ~CDialogAnswerer();
    void Expect(const std::string& caption, Action action);
    size_t Pending() const { return m_actions.size(); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
    std::deque<std::pair<std::string, Action>> m_actions;
};

// Types the text into the input dialog and presses OK (or Cancel with cancel).
CDialogAnswerer::Action AnswerInput(const std::string& text, bool cancel = false);

// Types the text into a file dialog's file-name box key by key, then presses its Open or Save
// button; the keys and the press wait in the dialog's queue until its own loop runs.
CDialogAnswerer::Action TypeIntoFileDialog(const std::string& text);

// The system's own desktop (its real file dialogs) for the scope; the stand-in comes back,
// and so does the current folder, which the file dialogs move to the files picked (the
// tests' scratch folders hang off it).
class CSystemDesktop {
public:
    explicit CSystemDesktop(CFakeShell& standIn);
    ~CSystemDesktop();
    CSystemDesktop(const CSystemDesktop&) = delete;
    CSystemDesktop& operator=(const CSystemDesktop&) = delete;

private:
    CFakeShell& m_standIn;
    char m_folder[MAX_PATH] = {};
};

// The thread's messages through the program's own loop (its accelerators and dialogs first):
// until done() holds, false when it never did within the failure guard.
bool PumpProgramUntil(const std::function<bool()>& done, DWORD guardMs = 60000);
void PumpProgramPending();

// Drive letters of the prefix pointed at host folders for a while; the links found before
// come back afterwards.
class CDriveMapping {
public:
    bool Map(char letter, const std::string& hostFolder);
    ~CDriveMapping();

private:
    std::vector<std::pair<std::string, std::string>> m_links;  // link, target before ("": none)
};

// One main window per test with a fresh task list and the fake desktop installed.
class CMainWindowFixture {
public:
    CMainWindowFixture();
    ~CMainWindowFixture();
    bool Open();
    // Between tests: no tasks, no rows, an empty desktop record, the first status text.
    void Reset();
    CMainDlg& Dlg() { return *m_dlg; }
    CFakeShell& Shell() { return m_shell; }
    std::string StatusText() const;

private:
    CFakeShell m_shell;
    std::unique_ptr<CMainDlg> m_dlg;
};

// Deletes every profile file of the profiles folder (made when missing), so the next load
// writes the defaults.
void ClearProfilesFolder();

// Once per process: COM, the library, the module, the loop and the list class.
void InitShellTestProcess();

} // namespace kvtest

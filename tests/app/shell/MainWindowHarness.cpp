/*
 * Runs the real main window inside the test process and stands in for the user and the desktop.
 * The fixture prepares the process once, installs the fake shell and then creates the window, so
 * requests to the shell end in queues of answers and lists of records. Real modal dialogs are
 * answered by a hook on window activation. Answers must be queued before the command that opens a
 * dialog, because that command returns only after the dialog closes. The current answerer and the
 * message loop are globals, reached by callbacks that carry no context.
 */
#include "MainWindowHarness.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TaskTestAccess.h"

#include "app/engine/model/CnvProfile.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/AppPaths.h"
#include "platform/atl/AppModule.h"
#include "platform/atl/MessageLoop.h"
#include "platform/atl/PathText.h"
#include "platform/widgets/ListCtrl.h"
#include "uilib/include/Lacquera.h"

namespace kvtest {

namespace {

// Set and cleared by the answerer's constructor and destructor, so only one may be alive at a
// time.
CDialogAnswerer* g_pAnswerer = nullptr;
CMessageLoop* g_pLoop = nullptr;

std::string CaptionOf(HWND hWnd)
{
    char text[256] = {};
    GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

} // namespace

int CFakeShell::MessageBox(HWND, const char* html, const char* caption, UINT style)
{
    boxes.push_back({html ? html : "", caption ? caption : "", style});
    // An empty queue means OK; the box is recorded either way.
    if (boxAnswers.empty())
        return IDOK;
    const int answer = boxAnswers.front();
    boxAnswers.pop_front();
    return answer;
}

// The answer is copied as raw bytes because a multiple selection holds nulls between folder and
// names. One too large for the caller's buffer is used up and counts as a cancel.
BOOL CFakeShell::GetOpenFileName(OPENFILENAMEA* ofn)
{
    if (openAnswers.empty())
        return FALSE;
    const std::vector<char> answer = openAnswers.front();
    openAnswers.pop_front();
    if (answer.size() > ofn->nMaxFile)
        return FALSE;
    memcpy(ofn->lpstrFile, answer.data(), answer.size());
    return TRUE;
}

BOOL CFakeShell::GetSaveFileName(OPENFILENAMEA* ofn)
{
    // Read before the answer overwrites the same buffer, which still holds the proposed name here.
    saveStarts.push_back(ofn->lpstrFile);
    if (saveAnswers.empty())
        return FALSE;
    lstrcpynA(ofn->lpstrFile, saveAnswers.front().c_str(), static_cast<int>(ofn->nMaxFile));
    saveAnswers.pop_front();
    return TRUE;
}

bool CFakeShell::ShellOpen(HWND, const char*, const char* target)
{
    opened.push_back(target ? target : "");
    return true;
}

bool CFakeShell::OpenFolderAndSelect(const char* path)
{
    opened.push_back(std::string("select:") + path);
    return true;
}

CDialogAnswerer::CDialogAnswerer()
{
    g_pAnswerer = this;
    // Limited to this thread, so windows of other threads do not reach the hook.
    m_hook = SetWindowsHookExA(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

CDialogAnswerer::~CDialogAnswerer()
{
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
    g_pAnswerer = nullptr;
}

void CDialogAnswerer::Expect(const std::string& caption, Action action)
{
    m_actions.emplace_back(caption, std::move(action));
}

LRESULT CALLBACK CDialogAnswerer::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    CDialogAnswerer* self = g_pAnswerer;
    // Only the front entry is compared. A window with another caption passes by and leaves the
    // queue waiting, so entries are used strictly in the order expected.
    if (self && code == HCBT_ACTIVATE && !self->m_actions.empty()) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        if (CaptionOf(hWnd) == self->m_actions.front().first) {
            // Taken off the queue before it runs: the action may activate a window and enter this
            // hook again, which must then see the next entry.
            Action action = std::move(self->m_actions.front().second);
            self->m_actions.pop_front();
            action(hWnd);
        }
    }
    return CallNextHookEx(self ? self->m_hook : nullptr, code, wParam, lParam);
}

CDialogAnswerer::Action AnswerInput(const std::string& text, bool cancel)
{
    // Captures copies, as the action runs long after this function has returned. The button is
    // posted so the dialog ends from its own loop, not in the middle of its activation.
    return [text, cancel](HWND dlg) {
        SetDlgItemTextA(dlg, 1042, text.c_str());
        PostMessageA(dlg, WM_COMMAND, cancel ? IDCANCEL : IDOK, 0);
    };
}

namespace {

// Returning FALSE stops the enumeration at the first edit; the result goes back through the
// pointer in found.
BOOL CALLBACK FindEdit(HWND hWnd, LPARAM found)
{
    char name[16] = {};
    GetClassNameA(hWnd, name, sizeof name);
    if (lstrcmpiA(name, "Edit") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = hWnd;
    return FALSE;
}

// The explorer-style dialog's file-name box is combo box 1148 with an edit inside; the
// older layout has edit 1152.
HWND FileNameEdit(HWND dlg)
{
    HWND edit = nullptr;
    if (HWND box = GetDlgItem(dlg, 1148))
        EnumChildWindows(box, FindEdit, reinterpret_cast<LPARAM>(&edit));
    return edit ? edit : GetDlgItem(dlg, 1152);
}

} // namespace

CSystemDesktop::CSystemDesktop(CFakeShell& standIn) : m_standIn(standIn)
{
    GetCurrentDirectoryA(MAX_PATH, m_folder);
    SetShellServices(nullptr);
}

CSystemDesktop::~CSystemDesktop()
{
    SetShellServices(&m_standIn);
    SetCurrentDirectoryA(m_folder);
}

CDialogAnswerer::Action TypeIntoFileDialog(const std::string& text)
{
    // Keys and click are posted in this order, so the click is handled after the last character.
    // With empty text only the click is posted, which accepts the name the dialog proposes.
    return [text](HWND dlg) {
        HWND edit = FileNameEdit(dlg);
        // The text is UTF-8, as the program holds file names.
        for (wchar_t c : WideFromPath(text))
            PostMessageW(edit, WM_CHAR, c, 1);
        PostMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
    };
}

namespace {

// Before InitShellTestProcess there is no loop, and messages go on untranslated.
bool ProgramPreTranslate(MSG* msg) { return g_pLoop && g_pLoop->PreTranslateMessage(msg); }

}  // namespace

void PumpProgramPending() { PumpPending(ProgramPreTranslate); }

bool PumpProgramUntil(const std::function<bool()>& done, DWORD guardMs)
{
    return PumpUntil(done, guardMs, ProgramPreTranslate);
}

// Only *.cpf files go; the folder itself is made first if missing, and an empty one ends at the
// failed search.
void ClearProfilesFolder()
{
    const std::string folder = GetProfilesFolder();
    CreateFolderTree(folder);
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((folder + "\\*.cpf").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
        DeleteFileA((folder + "\\" + fd.cFileName).c_str());
    while (FindNextFileA(find, &fd));
    FindClose(find);
}

void InitShellTestProcess()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CoInitialize(nullptr);
    lqaStartup(0);
    g_Module.Init(GetModuleHandleA(nullptr));
    // Kept until the process ends, since the pump functions use it between fixtures too.
    g_pLoop = new CMessageLoop;
    g_Module.AddMessageLoop(g_pLoop);
    CListCtrl::RegisterWindowClass(GetModuleHandleA(nullptr));
}

CMainWindowFixture::CMainWindowFixture()
{
    InitShellTestProcess();
    // Installed before Open creates the window, so even its start-up finds the fake desktop.
    SetShellServices(&m_shell);
}

namespace {

void RemoveAllTasks()
{
    // Analyses still running are waited for before their tasks go, and so are their threads:
    // a thread still tears its apartment down after its task reads finished, and must not
    // meet the next test, nor the process's exit, half way through.
    g_TaskList.WaitForParseThreads(30000);
    PumpProgramUntil([] { return GetRunningParseThreads() == 0; }, 30000);
    while (g_TaskList.GetCount() > 0) {
        // The list can refuse to remove a task that is busy, so each is set ready first. If a
        // removal still fails, the break keeps the loop from running forever.
        CCnvTaskTestAccess::SetState(*g_TaskList.GetAt(0), TaskReady);
        if (!g_TaskList.RemoveAt(0))
            break;
    }
    g_TaskList.Driver().ReleaseCurrent();
}

} // namespace

CMainWindowFixture::~CMainWindowFixture()
{
    if (m_dlg && m_dlg->IsWindow())
        m_dlg->DestroyWindow();
    // Handles what the destroyed window left in the queue while its object still exists; only then
    // is the object freed. The shell pointer is cleared last, before m_shell goes away.
    PumpProgramPending();
    m_dlg.reset();
    RemoveAllTasks();
    SetShellServices(nullptr);
}

void CMainWindowFixture::Reset()
{
    PumpProgramPending();
    RemoveAllTasks();
    if (m_dlg) {
        m_dlg->GetTaskList().ReloadRows();
        m_dlg->OnTaskSelChanged();
    }
    // Pumped before the records are cleared, so a box caused by removing the old tasks does not
    // show up in the next test.
    PumpProgramPending();
    m_shell.boxes.clear();
    m_shell.boxAnswers.clear();
    m_shell.openAnswers.clear();
    m_shell.saveAnswers.clear();
    m_shell.saveStarts.clear();
    m_shell.opened.clear();
    m_shell.beeps = 0;
    m_shell.shutdowns.clear();
    m_shell.fakeClock = false;
}

bool CMainWindowFixture::Open()
{
    m_dlg = std::make_unique<CMainDlg>();
    if (!m_dlg->Create(nullptr, 0))
        return false;
    SetWindowPos(m_dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    PumpProgramPending();
    return true;
}

std::string CMainWindowFixture::StatusText() const
{
    char text[256] = {};
    GetSkinSbPartText(m_dlg->m_hWnd, 0, text, sizeof text);
    return text;
}

bool CDriveMapping::Map(char letter, const std::string& hostFolder)
{
    char prefix[1024] = {};
    const DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    // Zero means the variable is not set; a value of the buffer's size or more means it did not
    // fit.
    if (length == 0 || length >= sizeof prefix)
        return false;
    const std::string link = std::string(prefix) + "/dosdevices/" + static_cast<char>(tolower(letter)) + ":";
    const kvtest::HostCommandResult old = kvtest::RunHostCommand({"/bin/readlink", link});
    std::string target = old.started && old.exitCode == 0 ? old.output : "";
    // readlink ends its output with a line break, which would otherwise become part of the
    // restored target.
    while (!target.empty() && (target.back() == '\n' || target.back() == '\r'))
        target.pop_back();
    // Noted before the link is changed, so the destructor restores it even if the command below
    // fails.
    m_links.emplace_back(link, target);
    // With -n an existing link to a folder is itself replaced; without it the new link would be
    // made inside that folder.
    const kvtest::HostCommandResult mapped = kvtest::RunHostCommand({"/bin/ln", "-sfn", hostFolder, link});
    return mapped.started && mapped.exitCode == 0;
}

CDriveMapping::~CDriveMapping()
{
    // Newest first: if a letter was mapped twice, the second entry holds the first mapping, and
    // undoing it last would leave that in place of the original.
    for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
        if (it->second.empty())
            kvtest::RunHostCommand({"/bin/rm", "-f", it->first});
        else
            kvtest::RunHostCommand({"/bin/ln", "-sfn", it->second, it->first});
    }
}

} // namespace kvtest

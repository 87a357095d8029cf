/*
 * Turns each WM_TASKSTATE message into a stored snapshot of the task, and adds helpers that start
 * a task and read the log. The object's address goes through CreateWindowExA into the window's
 * user data, where WindowProc picks it up for later messages. Notes about a task parsed on its own
 * thread appear once the thread that made the window dispatches messages, so tests pump before
 * they read them.
 */
#include "tests/app/engine/tasks/TaskTestKit.h"

#include <fstream>
#include <sstream>

#include "app/services/AppPaths.h"
#include "app/services/LogFile.h"

namespace kvtest {

namespace {

const char kClassName[] = "KvTaskStateTestWindow";
constexpr UINT WM_POKE = WM_USER + 1;

}  // namespace

CTaskStateWindow::CTaskStateWindow(const CCnvTaskList* list) : m_list(list)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    // From the second window on the class already exists and this call fails; the window is then
    // made from the class registered first.
    RegisterClassA(&wc);
    m_hwnd = CreateWindowExA(0, kClassName, "tasks", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             wc.hInstance, this);
}

CTaskStateWindow::~CTaskStateWindow()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

std::vector<TaskStateNote> CTaskStateWindow::NotesFor(uint32_t id) const
{
    std::vector<TaskStateNote> notes;
    for (const TaskStateNote& note : m_notes) {
        if (note.lParam == static_cast<LPARAM>(id))
            notes.push_back(note);
    }
    return notes;
}

LRESULT CALLBACK CTaskStateWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Still null for messages that come before WM_NCCREATE, which therefore go to DefWindowProcA.
    CTaskStateWindow* self = reinterpret_cast<CTaskStateWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self && message == WM_TASKSTATE) {
        TaskStateNote note;
        note.wParam = wParam;
        note.lParam = lParam;
        // The receiver's rule: only a task the list still holds is looked at.
        if (const CCnvTask* task = self->m_list ? self->m_list->FindNotifiedTask(wParam, lParam) : nullptr) {
            note.found = true;
            note.state = task->GetState();
            note.error = task->GetError();
            note.parseRunning = task->IsParseRunning();
        }
        // A note is kept even when the list no longer holds the task; found then stays false and
        // state means nothing.
        self->m_notes.push_back(note);
        return 0;
    }
    if (self && message == WM_POKE) {
        ++self->m_pokes;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void RestartLog()
{
    g_Log.Open();
}

std::string ReadLogText()
{
    std::ifstream in(MakeDataPath("\\LOG\\Kinovar.log"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // Matches don't overlap ("aa" occurs twice in "aaaa"), and part must not be empty, or the
    // position would never advance.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

CCnvTask* AddAndStartTask(CCnvTaskList& list, const CCnvProfile& profile, const std::string& source,
                          const std::string& outFolder, HWND window)
{
    CCnvTask* task = list.AddTask(&profile, source.c_str(), outFolder.c_str());
    if (!task)
        return nullptr;
    // Window and state come before the thread: set later, TaskParsing could overwrite a result
    // that is already there.
    task->SetNotifyWindow(window);
    task->SetState(TaskParsing);
    task->StartParseThread();
    return task;
}

}  // namespace kvtest

// The unhandled-exception filter: installation, the user's question, the report files and
// the mail or "saved" box that follows.
#include "app/services/crash/CrashReporter.h"

#include "app/services/crash/MailMsg.h"

#include "app/services/AppPaths.h"
#include "app/services/MainWindow.h"
#include "app/services/MessageBox.h"
#include "app/services/RegistryStore.h"

#include <tlhelp32.h>

#include <cstdio>

const char kReportMailToOption[] = "reportMailTo";
const char kReportWebSiteOption[] = "reportWebSite";
// GetString writes these defaults to the registry when the options are missing, so they can be
// changed there afterwards.
const char kDefaultReportMailTo[] = "support@corvantis.example";
const char kDefaultReportWebSite[] = "https://www.corvantis.example/";

// Windows calls the filter without a context argument, so the static entry point finds its object
// here.
CCrashReporter* CCrashReporter::s_instance = nullptr;

namespace {

// Leaves room for the terminator: 260 - 1 = 259 characters.
constexpr size_t kPathMax = MAX_PATH - 1;

const char kQuestionCaption[] = "Corvantis - Unhandled exception";
const char kNoticeCaption[] = "Corvantis - Unhandled eception";

std::string QuestionText(const std::string& webSite)
{
    return "<b>An unhandled exception has occurred and Kinovar has to be closed.</b>\r\n\r\n"
           "<font color=\"red\"><b>Would you like to generate an exception report?</b></font>\r\n"
           "The report will contain all neccessary information for the exception.\r\n\r\n"
           "Please make sure that you are using the latest version of Kinovar (which can be downloaded <a href=\"" +
           webSite +
           "\">here</a>).\r\n"
           "If you're using the latest version of Kinovar, you can send this report to us by email.\r\n"
           "The report will be analyzed and the reason for this exception may be fixed in the next version of "
           "Kinovar.\r\n\r\n"
           "<b>Please note:</b> \r\n"
           "It may be possible - though unlikely - that the exception report may contain personal and or "
           "confidential information. \r\n"
           "All exception reports will be processed higly confidential and solely to analyze the crash. \r\n"
           "The reports will be deleted immediately after processing.\r\n";
}

std::string SavedText(const std::string& reportPath, const std::string& dumpPath)
{
    return "The exception report has been saved to \n\"<i>" + reportPath + "</i>\" and \n\"<i>" + dumpPath +
           "</i>\".\n\nIf you do use the latest version, please send this exception report to us along with \n"
           "a brief explanation what have you done before Kinovar crashed.";
}

std::string CutPath(std::string path)
{
    if (path.size() > kPathMax)
        path.resize(kPathMax);
    return path;
}

// Write-through sends the data on to the disk instead of leaving it in the cache, so what was
// written before a further fault is kept. Other programs may read the file meanwhile.
HANDLE CreateWriteThrough(const std::string& path, DWORD disposition)
{
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
}

// The box's owner: the main window only when it belongs to this thread. Every other thread
// is suspended while the box is up, so a box owned by another thread's window would wait
// on a thread that never answers.
HWND QuestionOwner()
{
    if (g_hMainWnd && GetWindowThreadProcessId(g_hMainWnd, nullptr) == GetCurrentThreadId())
        return g_hMainWnd;
    return nullptr;
}

} // namespace

// The constructor installs the filter during static initialisation, so MakeDataPath has to work
// before main starts.
CCrashReporter g_CrashReporter;

CCrashReporter::CCrashReporter()
{
    const std::string stem = MakeDataPath("\\Crash");
    m_reportPath = CutPath(stem + ".rpt");
    m_dumpPath = CutPath(stem + ".dmp");
    // The instance and the armed flag must be set before the filter is registered, as it can be
    // called from that moment on.
    s_instance = this;
    m_armed = 1;
    m_previousFilter = SetUnhandledExceptionFilter(&CCrashReporter::HandleException);
    m_installed = true;
}

CCrashReporter::~CCrashReporter()
{
    Uninstall();
}

// Does nothing the second time, for instance when the destructor follows an explicit call.
// Otherwise the old filter would be put back over one installed since.
void CCrashReporter::Uninstall()
{
    if (!m_installed)
        return;
    m_installed = false;
    SetUnhandledExceptionFilter(m_previousFilter);
}

LONG WINAPI CCrashReporter::HandleException(EXCEPTION_POINTERS* pointers)
{
    return s_instance ? s_instance->Handle(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

// Hands the exception to the filter that was installed before this one; without one, Windows goes
// on with its own handling.
LONG CCrashReporter::PassOn(EXCEPTION_POINTERS* pointers) const
{
    return m_previousFilter ? m_previousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

// Runs the whole report on the crashing thread: read the options, suspend the other threads, load
// the debug library, ask the user, write both files, then mail them. Leaving early, by refusal or
// failure, passes the exception to the previous filter; after a written report that filter is not
// called.
LONG CCrashReporter::Handle(EXCEPTION_POINTERS* pointers)
{
    // The exchange returns the old value, so only the first caller sees 1. A crash on a second
    // thread, or one raised while reporting, finds 0 and is passed on.
    if (InterlockedExchange(&m_armed, 0) == 0)
        return PassOn(pointers);

    // Read while the other threads still run: one of them may hold the option store's lock.
    const std::string mailTo = GetOptionStore()->GetString(kReportMailToOption, kDefaultReportMailTo);
    const std::string webSite = GetOptionStore()->GetString(kReportWebSiteOption, kDefaultReportWebSite);
    const HWND owner = QuestionOwner();

    // Freezes the other threads close to their state at the crash, however long the question stays
    // open. Locks they hold stay held.
    SuspendOtherThreads();

    // The call stack and the dump both depend on this library, so without it the user is not even
    // asked.
    if (!m_dbgHelp.Load())
        return PassOn(pointers);

    // Anything but Yes counts as a refusal, including a box that could not be shown.
    if (ShowMessageBox(owner, QuestionText(webSite).c_str(), kQuestionCaption, MB_YESNO | MB_ICONHAND) != IDYES) {
        m_dbgHelp.Free();
        return PassOn(pointers);
    }

    m_reportFile = CreateReportFile(m_reportPath, "rpt");
    // Taken at once, because creating the dump file would replace the last error.
    const DWORD reportError = GetLastError();
    m_dumpFile = CreateReportFile(m_dumpPath, "dmp");
    // The report is required and the dump is optional. Without a report file, a dump file just
    // created is deleted again and the user sees the error; without a dump file, the report is
    // still written.
    if (m_reportFile == INVALID_HANDLE_VALUE) {
        if (m_dumpFile != INVALID_HANDLE_VALUE) {
            CloseHandle(m_dumpFile);
            DeleteFileA(m_dumpPath.c_str());
            m_dumpFile = INVALID_HANDLE_VALUE;
        }
        char text[128];
        std::snprintf(text, sizeof text, "Unable to create exception report, error code %d.",
                      static_cast<int>(reportError));
        ShowMessageBox(owner, text, kNoticeCaption, MB_ICONEXCLAMATION);
        m_dbgHelp.Free();
        return PassOn(pointers);
    }

    WriteReport(pointers);
    // Both files are closed before mailing, so that they are complete and no longer held open for
    // writing.
    CloseHandle(m_reportFile);
    m_reportFile = INVALID_HANDLE_VALUE;
    if (m_dumpFile != INVALID_HANDLE_VALUE) {
        WriteMiniDump(pointers);
        CloseHandle(m_dumpFile);
        m_dumpFile = INVALID_HANDLE_VALUE;
    }

    // The paths name the files really written, since CreateReportFile replaces them when it falls
    // back to the temporary folder.
    if (!MailReport(mailTo))
        ShowMessageBox(owner, SavedText(m_reportPath, m_dumpPath).c_str(), kNoticeCaption, MB_ICONEXCLAMATION);

    m_dbgHelp.Free();
    return EXCEPTION_CONTINUE_SEARCH;
}

// The data-folder file, replaced when it exists; when it cannot be made there, a new file
// with a unique name in the user's temporary folder (never a fixed name in a shared place:
// the files hold process memory).
HANDLE CCrashReporter::CreateReportFile(std::string& path, const std::string& extension)
{
    HANDLE file = CreateWriteThrough(path, CREATE_ALWAYS);
    if (file != INVALID_HANDLE_VALUE)
        return file;
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // Zero means failure, and a length above MAX_PATH is the size a larger buffer would need, so
    // the folder text is unusable in both cases.
    if (!length || length > MAX_PATH)
        return INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // The report sets the stem and the dump reuses it on its first attempt, so the pair
        // differs only in the extension. A taken name leads to a new stem: process 1234 at tick
        // count 5000 gives an ending of "-1234-5000-0", then for example "-1234-5016-1".
        if (m_fallbackStem.empty() || attempt > 0) {
            char stem[MAX_PATH + 64];
            std::snprintf(stem, sizeof stem, "%sKinovar-Crash-%lu-%lu-%u", folder,
                          static_cast<unsigned long>(GetCurrentProcessId()), static_cast<unsigned long>(GetTickCount()),
                          attempt);
            m_fallbackStem = stem;
        }
        const std::string candidate = m_fallbackStem + "." + extension;
        // Refused rather than cut, because cutting would take away the extension or the part that
        // makes the name unique.
        if (candidate.size() > kPathMax)
            return INVALID_HANDLE_VALUE;
        // CREATE_NEW fails when the name exists, so a file already there is never opened or
        // overwritten.
        file = CreateWriteThrough(candidate, CREATE_NEW);
        if (file != INVALID_HANDLE_VALUE) {
            path = candidate;
            return file;
        }
        // Only a taken name is worth another attempt; an error such as denied access would just
        // repeat.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// Works as far as it can: a missing function or a failed snapshot ends it quietly, and a thread
// that cannot be opened keeps running.
void CCrashReporter::SuspendOtherThreads()
{
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    if (!kernel)
        return;
    using OpenThreadFn = HANDLE(WINAPI*)(DWORD, BOOL, DWORD);
    using Thread32Fn = BOOL(WINAPI*)(HANDLE, LPTHREADENTRY32);
    using SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
    auto openThread = reinterpret_cast<OpenThreadFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "OpenThread")));
    auto first = reinterpret_cast<Thread32Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "Thread32First")));
    auto next = reinterpret_cast<Thread32Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "Thread32Next")));
    auto snapshot =
        reinterpret_cast<SnapshotFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "CreateToolhelp32Snapshot")));
    if (openThread && first && next && snapshot) {
        // A thread snapshot covers the whole system whatever process id is given, hence the owner
        // check in the loop.
        HANDLE threads = snapshot(TH32CS_SNAPTHREAD, 0);
        if (threads != INVALID_HANDLE_VALUE) {
            const DWORD process = GetCurrentProcessId();
            const DWORD self = GetCurrentThreadId();
            THREADENTRY32 entry = {};
            // Thread32First fails unless the size is filled in beforehand.
            entry.dwSize = sizeof entry;
            for (BOOL more = first(threads, &entry); more; more = next(threads, &entry)) {
                // Suspending the current thread would stop the handler itself for good.
                if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self)
                    continue;
                HANDLE thread = openThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
                if (thread) {
                    SuspendThread(thread);
                    // Closing the handle does not resume the thread.
                    CloseHandle(thread);
                }
            }
            CloseHandle(threads);
        }
    }
    // Gives back only the reference taken above; kernel32 itself stays loaded.
    FreeLibrary(kernel);
}

// Needs both files closed. A false result makes Handle show the paths instead, so that the user
// can send the files by hand.
bool CCrashReporter::MailReport(const std::string& mailTo)
{
    CMailMsg mail;
    mail.SetTo(mailTo, "Corvantis");
    mail.SetSubject("Exception report created by " + GetProductVersionText() + "\r\n\r\n");
    mail.SetMessage("Enter your comments here, what did you do with Kinovar before it crashed?");
    // The path may lead to the temporary folder under a unique name, while the name given beside
    // it stays the same.
    mail.AddAttachment(m_reportPath, "Kinovar.rpt");
    mail.AddAttachment(m_dumpPath, "Kinovar.dmp");
    return mail.Send();
}

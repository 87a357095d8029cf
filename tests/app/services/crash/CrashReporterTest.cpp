// The crash reporter end to end: a helper program faults, this test answers its boxes from
// outside and reads what it left behind; the mail library is a recording stand-in.
#include "app/services/AppPaths.h"
#include "app/services/RegistryStore.h"
#include "app/services/crash/CrashReporter.h"
#include "app/services/crash/MailMsg.h"
#include "app/services/crash/ProcessorInfo.h"
#include "tests/support/TestScratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Box captions are compared character for character, and Run uses the question's caption to decide
// which button to press.
const char kQuestionCaption[] = "Corvantis - Unhandled exception";
const char kNoticeCaption[] = "Corvantis - Unhandled eception";
const char kTestMailTo[] = "crash-desk@kinovar.test";
// A process ended by an unhandled exception exits with the exception's code, so this is also the
// exit code expected of the helper.
constexpr DWORD kAccessViolation = 0xC0000005;

std::string Folder(const std::string& path)
{
    return path.substr(0, path.find_last_of('\\'));
}

std::string OwnFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return Folder(path);
}

// Binary mode keeps the \r\n pairs and the dump's bytes unchanged. A file that cannot be opened
// gives an empty string, so a missing log shows up as a failed comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns -1 for a missing file, so the tests' greater-than checks fail for missing files too. The
// high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Leaves out folders, which also drops the . and .. entries. A folder that is missing and one
// without files both give an empty list.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

// Splits at each separator and keeps empty pieces between two of them, but a separator at the very
// end adds no empty last line: a\r\nb\r\n gives a and b.
std::vector<std::string> Lines(const std::string& text, const char* separator)
{
    std::vector<std::string> lines;
    size_t start = 0;
    const size_t length = strlen(separator);
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + length)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

struct CSeenBox {
    std::string caption;
    std::string text;
    HWND owner = nullptr;
};

// What one helper run left behind. When finished is false the helper did not start or was killed
// at the deadline, so tests assert it before they look at the other fields.
struct CHelperRun {
    DWORD exitCode = 0;
    bool finished = false;
    std::vector<CSeenBox> boxes;
    HWND mainWindow = nullptr;  // the helper's own main window, when it made one
    std::string folder;
    std::string temp;
    std::string mailLog;
};

struct CFindContext {
    DWORD pid;
    const char* className;
    std::vector<HWND> found;
};

// Lists visible top-level windows of one process and one class. The process filter keeps boxes of
// other programs on the desktop from being answered.
std::vector<HWND> WindowsOf(DWORD pid, const char* className)
{
    CFindContext context = {pid, className, {}};
    EnumWindows(
        [](HWND hWnd, LPARAM param) -> BOOL {
            auto& ctx = *reinterpret_cast<CFindContext*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(hWnd, &owner);
            char cls[64] = {};
            GetClassNameA(hWnd, cls, sizeof cls);
            if (owner == ctx.pid && lstrcmpA(cls, ctx.className) == 0 && IsWindowVisible(hWnd))
                ctx.found.push_back(hWnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&context));
    return context.found;
}

// Sends WM_GETTEXT itself because GetWindowTextA does not fetch the text of a control in another
// process. The timeout keeps a hung helper from blocking the test. A null handle or a failed call
// leaves the zeroed buffer, so the result is empty.
std::string TextOf(HWND hWnd)
{
    char text[8192] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(hWnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

// An environment block of this process with the given variables replaced.
std::vector<char> Environment(const std::vector<std::pair<std::string, std::string>>& overrides)
{
    std::vector<char> block;
    char* strings = GetEnvironmentStringsA();
    // The block is a row of zero-terminated entries with an empty one at its end; each step skips
    // an entry and its terminator.
    for (const char* p = strings; *p; p += strlen(p) + 1) {
        const std::string entry = p;
        bool replaced = false;
        // The name is compared with its equals sign and without regard to case: for TMP, tmp=C:\x
        // is dropped and TMPDIR=C:\x stays.
        for (const auto& o : overrides)
            replaced |= entry.size() > o.first.size() && _strnicmp(entry.c_str(), (o.first + "=").c_str(), o.first.size() + 1) == 0;
        if (!replaced)
            block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    FreeEnvironmentStringsA(strings);
    for (const auto& o : overrides) {
        const std::string entry = o.first + "=" + o.second;
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    block.push_back('\0');
    return block;
}

class CrashReporterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The helpers must load the mail stand-in beside them instead of the system's library.
        char overrides[1024] = {};
        GetEnvironmentVariableA("WINEDLLOVERRIDES", overrides, sizeof overrides);
        ASSERT_NE(std::string(overrides).find("mapi32=n"), std::string::npos)
            << "run under WINEDLLOVERRIDES with mapi32=n (ctest sets it)";
        // The helper is another process, where a redirected HKEY_LOCAL_MACHINE would have no
        // effect, so the address goes into the normal key. The mail tests expect it back in the
        // recipient line.
        CRegistryStore(kOptionsKeyPath).WriteString(kReportMailToOption, kTestMailTo);
        // The system's default handling after the reporter: Wine's debugger, without its dialog.
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineDbg", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            const DWORD off = 0;
            RegSetValueExA(key, "ShowCrashDialog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
            RegCloseKey(key);
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        // The folder has to exist before a test can put a blocking folder at the report's or the
        // dump's path.
        ASSERT_TRUE(CreateFolderTree(MakeDataPath("")));
        m_report = MakeDataPath("\\Crash.rpt");
        m_dump = MakeDataPath("\\Crash.dmp");
        RemoveReports();
    }

    void TearDown() override { RemoveReports(); }

    void RemoveReports()
    {
        for (const std::string& path : {m_report, m_dump}) {
            // Either path may hold a file or a folder, as some tests put a folder there; the call
            // that does not fit simply fails.
            DeleteFileA(path.c_str());
            RemoveDirectoryA(path.c_str());
        }
    }

    // Runs the helper in a fresh folder (with the mail stand-in when mail names one) and
    // answers the question with answer and every other box with OK.
    CHelperRun Run(const char* mode, int answer, const char* mail = nullptr, const char* temp = nullptr)
    {
        CHelperRun run;
        // Numbered because one test may run the helper twice, and each run needs its own log and
        // temporary folder.
        run.folder = m_scratch.File("run" + std::to_string(++m_runs));
        run.temp = temp ? temp : run.folder + "\\temp";
        run.mailLog = run.folder + "\\mail.log";
        CreateDirectoryA(run.folder.c_str(), nullptr);
        // A folder passed in by the test is not created, which lets a test name one that does not
        // exist.
        if (!temp)
            CreateDirectoryA(run.temp.c_str(), nullptr);
        // The program is copied next to the mail library chosen for this run, because the loader
        // looks in the program's own folder. CheckReport later looks for this copy's path in the
        // report.
        const std::string helper = run.folder + "\\crash_helper.exe";
        EXPECT_TRUE(CopyFileA((OwnFolder() + "\\crash_helper.exe").c_str(), helper.c_str(), FALSE));
        // Every run gets a stand-in: the system's own mail library is never reached.
        EXPECT_TRUE(CopyFileA((OwnFolder() + "\\fakemapi\\" + (mail ? mail : "none") + "\\mapi32.dll").c_str(),
                              (run.folder + "\\mapi32.dll").c_str(), FALSE));
        // GetTempPath looks at TMP before TEMP, so both are replaced.
        std::vector<char> environment = Environment({{"TEMP", run.temp},
                                                     {"TMP", run.temp},
                                                     {"KV_FAKE_MAPI_LOG", run.mailLog}});
        std::string commandLine = "\"" + helper + "\" " + mode;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(helper.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, environment.data(),
                            run.folder.c_str(), &startup, &process)) {
            ADD_FAILURE() << "the helper did not start: " << GetLastError();
            return run;
        }
        std::vector<HWND> answered;
        // The signed difference stays right when the tick count wraps: with a deadline of 0x10 and
        // a count of 0xFFFFFFF0 it is 32, still positive.
        const DWORD deadline = GetTickCount() + 90000;
        while (static_cast<LONG>(deadline - GetTickCount()) > 0) {
            if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
                run.finished = true;
                break;
            }
            if (!run.mainWindow) {
                std::vector<HWND> mains = WindowsOf(process.dwProcessId, "KinovarCrashHelperWnd");
                if (!mains.empty())
                    run.mainWindow = mains[0];
            }
            for (HWND box : WindowsOf(process.dwProcessId, "#32770")) {
                // An answered box can still be visible on the next pass; without this it would be
                // recorded and clicked twice.
                if (std::find(answered.begin(), answered.end(), box) != answered.end())
                    continue;
                // A box is read once it shows with its caption and text; until then the loop
                // comes back to it.
                CSeenBox seen;
                seen.caption = TextOf(box);
                if (!IsWindowVisible(box) || seen.caption.empty() || TextOf(GetDlgItem(box, 0xFFF0)).empty())
                    continue;
                seen.text = TextOf(GetDlgItem(box, 0xFFF0));
                seen.owner = GetWindow(box, GW_OWNER);
                const int button = seen.caption == kQuestionCaption ? answer : IDOK;
                run.boxes.push_back(seen);
                answered.push_back(box);
                // Posted, not sent, so the loop does not wait for the helper to handle the click,
                // which may lead to the next box or to its end.
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
            }
        }
        if (!run.finished) {
            ADD_FAILURE() << "the helper did not end";
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        for (const CSeenBox& box : run.boxes)
            std::printf("box \"%s\" owner %p\n", box.caption.c_str(), static_cast<void*>(box.owner));
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return run;
    }

    kvtest::CScratchDir m_scratch = kvtest::ScratchForCurrentTest();
    int m_runs = 0;
    std::string m_report;
    std::string m_dump;
};

// The report's fixed frame and this machine's details, as the helper must have written them.
void CheckReport(const std::string& report, const std::string& helper)
{
    // The details are computed again in this process, which works because both run on the same
    // machine. ASSERT macros leave only this function; the calling test goes on with its own
    // checks.
    std::string os;
    ASSERT_TRUE(CCrashReporter::GetOSVersionText(os));
    const std::string head = "Exception report created by Kinovar v1.2.3.4\r\n" + std::string(51, '=') +
                             "\r\n\r\nSystem details:\r\n---------------\r\n\r\nOperating System:      " + os +
                             "\r\nProcessor Information: " + CProcessorInfo().GetDescription() +
                             "\r\nMemory Information:    Memory Used ";
    ASSERT_EQ(report.substr(0, head.size()), head);

    const std::string details = " .\r\n\r\nException Details:\r\n------------------\r\n\r\n"
                                "Exception code: C0000005 ACCESS_VIOLATION\r\nFault address:  ";
    // Searched for, not taken from a fixed place, because the memory figures before it vary in
    // length.
    const size_t at = report.find(details);
    ASSERT_NE(at, std::string::npos) << report;
    const size_t faultLine = at + details.size();
    const std::string fault = report.substr(faultLine, report.find("\r\n", faultLine) - faultLine);
    // Address, " 01:" (the code section), offset and the helper's path.
    EXPECT_NE(fault.find(" 01:"), std::string::npos) << fault;
    // Only the tail is fixed; the address and offset depend on the build and on where the helper
    // was loaded.
    EXPECT_EQ(fault.substr(fault.size() - helper.size()), helper) << fault;

    const std::string stackHead = "\r\n\r\nCall stack:\r\n-----------\r\n\r\nAddress   Frame     Function\t\t\tSourceFile\r\n";
    const size_t stack = report.find(stackHead);
    ASSERT_NE(stack, std::string::npos) << report;
    const std::string frames = report.substr(stack + stackHead.size());
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames.substr(frames.size() - 2), "\r\n");
    const std::vector<std::string> lines = Lines(frames, "\r\n");
    // 21 nested calls deep: the walk stops at 9 frames.
    EXPECT_EQ(lines.size(), 9u) << frames;
    for (const std::string& line : lines) {
        // An address is at least eight upper-case hex digits up to a gap of two spaces: with
        // 0040156A the gap and the first other character are both at index 8.
        const size_t gap = line.find("  ");
        ASSERT_NE(gap, std::string::npos) << line;
        EXPECT_GE(gap, 8u) << line;
        EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF"), gap) << line;
    }
    EXPECT_NE(lines[0].find(helper), std::string::npos) << lines[0];
}

TEST_F(CrashReporterTest, YesWritesReportAndMinidumpAndNamesThemWithoutMail)
{
    const CHelperRun run = Run("main", IDYES);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kAccessViolation);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].caption, kQuestionCaption);
    EXPECT_EQ(run.boxes[0].owner, nullptr);  // no main window yet
    EXPECT_NE(run.boxes[0].text.find("<a href=\"https://www.corvantis.example/\">here</a>"), std::string::npos);
    EXPECT_EQ(run.boxes[1].caption, kNoticeCaption);
    EXPECT_EQ(run.boxes[1].text, "The exception report has been saved to \n\"<i>" + m_report + "</i>\" and \n\"<i>" +
                                     m_dump + "</i>\".\n\nIf you do use the latest version, please send this "
                                     "exception report to us along with \na brief explanation what have you done "
                                     "before Kinovar crashed.");
    CheckReport(ReadFile(m_report), run.folder + "\\crash_helper.exe");
    EXPECT_GT(FileSize(m_dump), 1024);
    EXPECT_EQ(ReadFile(m_dump).substr(0, 4), "MDMP");
}

TEST_F(CrashReporterTest, NoWritesNothingAndTheProcessEndsWithTheException)
{
    const CHelperRun run = Run("main", IDNO);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kAccessViolation);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, kQuestionCaption);
    EXPECT_FALSE(Exists(m_report));
    EXPECT_FALSE(Exists(m_dump));
    EXPECT_TRUE(FilesIn(run.temp).empty());
}

TEST_F(CrashReporterTest, ASecondExceptionGetsNoSecondBox)
{
    // The helper first calls UnhandledExceptionFilter with a made-up record, then faults for real.
    // One box in all means the second entry was passed on without asking.
    const CHelperRun run = Run("twice", IDNO);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kAccessViolation);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, kQuestionCaption);
    EXPECT_FALSE(Exists(m_report));
}

TEST_F(CrashReporterTest, TheMainWindowOwnsTheBoxOnlyOnItsOwnThread)
{
    const CHelperRun own = Run("window-main", IDNO);
    ASSERT_TRUE(own.finished);
    // Needed before the owner check: two null handles would compare equal.
    ASSERT_NE(own.mainWindow, nullptr);
    ASSERT_EQ(own.boxes.size(), 1u);
    EXPECT_EQ(own.boxes[0].owner, own.mainWindow);

    // The main window's thread is suspended: the box must neither belong to it nor wait on it.
    const CHelperRun worker = Run("window-worker", IDNO);
    ASSERT_TRUE(worker.finished);
    ASSERT_NE(worker.mainWindow, nullptr);
    ASSERT_EQ(worker.boxes.size(), 1u);
    EXPECT_EQ(worker.boxes[0].owner, nullptr);
    EXPECT_EQ(worker.exitCode, kAccessViolation);
}

TEST_F(CrashReporterTest, UnwritableDataFolderFallsBackToUniqueFilesInTheUsersTemporaryFolder)
{
    // A folder with the file's name makes creating the file fail while the data folder itself
    // stays usable.
    ASSERT_TRUE(CreateDirectoryA(m_report.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(m_dump.c_str(), nullptr));
    const CHelperRun run = Run("main", IDYES);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 2u);
    const std::vector<std::string> files = FilesIn(run.temp);
    ASSERT_EQ(files.size(), 2u);
    std::string report, dump;
    for (const std::string& name : files) {
        EXPECT_EQ(name.rfind("Kinovar-Crash-", 0), 0u) << name;
        (name.substr(name.size() - 4) == ".rpt" ? report : dump) = run.temp + "\\" + name;
    }
    // Two files of the same kind would leave one of these empty, so this also proves one report
    // and one dump.
    ASSERT_FALSE(report.empty());
    ASSERT_FALSE(dump.empty());
    // Without the four-character extensions the names must match, so the pair can be recognised as
    // one crash.
    EXPECT_EQ(report.substr(0, report.size() - 4), dump.substr(0, dump.size() - 4));
    EXPECT_NE(run.boxes[1].text.find("\"<i>" + report + "</i>\" and \n\"<i>" + dump + "</i>\""), std::string::npos)
        << run.boxes[1].text;
    CheckReport(ReadFile(report), run.folder + "\\crash_helper.exe");
    EXPECT_GT(FileSize(dump), 1024);
    EXPECT_FALSE(Exists("C:\\Crash.rpt"));
    EXPECT_FALSE(Exists("C:\\Crash.dmp"));
}

TEST_F(CrashReporterTest, NoPlaceForTheReportSaysSoAndPassesTheExceptionOn)
{
    // Blocks only the report. Together with the missing temporary folder this leaves no place for
    // it, while the dump's own path stays free; the dump's absence at the end shows that nothing
    // more is written once the report fails.
    ASSERT_TRUE(CreateDirectoryA(m_report.c_str(), nullptr));
    const CHelperRun run = Run("main", IDYES, nullptr, "C:\\no\\such\\folder\\");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kAccessViolation);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[1].caption, kNoticeCaption);
    EXPECT_EQ(run.boxes[1].text.rfind("Unable to create exception report, error code ", 0), 0u) << run.boxes[1].text;
    EXPECT_FALSE(Exists(m_dump));
}

TEST_F(CrashReporterTest, SimpleMapiGetsTheReportWithTheComposeWindow)
{
    const CHelperRun run = Run("main", IDYES, "mapi");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kAccessViolation);
    ASSERT_EQ(run.boxes.size(), 1u) << "no saved box once the mail client took the message";
    const std::vector<std::string> calls = Lines(ReadFile(run.mailLog), "\n");
    // One element per logged line. The subject's line breaks appear as written-out \r\n, which
    // keeps each call on a single line of the log.
    const std::vector<std::string> expected = {
        "MAPILogon ui=0 profile=(null) password=(null) flags=0x00020001",
        "MAPISendMail session=4660 ui=0 flags=0x00000008 subject=Exception report created by Kinovar v1.2.3.4\\r\\n\\r\\n"
        " note=Enter your comments here, what did you do with Kinovar before it crashed? msgflags=0x00000000",
        std::string("recip class=1 name=Corvantis address=") + kTestMailTo,
        "file position=-1 title=Kinovar.dmp path=" + m_dump,
        "file position=-1 title=Kinovar.rpt path=" + m_report,
        "MAPILogoff session=4660 flags=0x00000000",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_GT(FileSize(m_report), 0);
    EXPECT_GT(FileSize(m_dump), 0);
}

TEST_F(CrashReporterTest, CmcOnlyMailSystemShowsItsWindowBeforeSending)
{
    const CHelperRun run = Run("main", IDYES, "cmc");
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 1u);
    const std::vector<std::string> calls = Lines(ReadFile(run.mailLog), "\n");
    // No MAPILogon line is expected, so this run went through CMC alone. The last attachment
    // carries 0x80000000 and the one before it 0, as the list is ended by a flag and not by a
    // count.
    const std::vector<std::string> expected = {
        "cmc_query_configuration item=8",
        "cmc_logon version=100 flags=0x03000000",
        "cmc_send session=77 flags=0x00000001 subject=Exception report created by Kinovar v1.2.3.4\\r\\n\\r\\n"
        " note=Enter your comments here, what did you do with Kinovar before it crashed?",
        std::string("recip role=0 type=1 name=Corvantis address=") + kTestMailTo + " flags=0x80000000",
        "attachment title=Kinovar.dmp path=" + m_dump + " flags=0x00000000",
        "attachment title=Kinovar.rpt path=" + m_report + " flags=0x80000000",
        "cmc_logoff session=77 flags=0x02000000",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(CrashReporterTest, AFailedSendShowsTheSavedBox)
{
    const CHelperRun run = Run("main", IDYES, "mapifail");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kAccessViolation);
    const std::string calls = ReadFile(run.mailLog);
    EXPECT_NE(calls.find("MAPISendMail "), std::string::npos) << calls;
    // The session is closed even though the send failed, and the notice then names the files for
    // sending by hand.
    EXPECT_NE(calls.find("MAPILogoff "), std::string::npos) << calls;
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[1].caption, kNoticeCaption);
    EXPECT_NE(run.boxes[1].text.find("\"<i>" + m_report + "</i>\" and \n\"<i>" + m_dump + "</i>\""), std::string::npos)
        << run.boxes[1].text;
}

// In this process, through the stand-in loaded by its full path first.
TEST(MailMsgInProcess, RecipientsAndAttachmentsInTheOrderOfEachMailSystem)
{
    const kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    const std::string log = scratch.File("mail.log");
    SetEnvironmentVariableA("KV_FAKE_MAPI_LOG", log.c_str());
    // A later load by the bare name mapi32.dll finds this module, as one with that name is already
    // loaded.
    HMODULE fake = LoadLibraryA((OwnFolder() + "\\fakemapi\\mapi\\mapi32.dll").c_str());
    ASSERT_NE(fake, nullptr);
    ASSERT_NE(GetProcAddress(fake, "FakeMapiVariant"), nullptr) << "the system's mail library was loaded";
    {
        // The inner block destroys the message before the library is freed below.
        CMailMsg mail;
        mail.SetFrom("me@kinovar.test", "Me");
        mail.SetTo("a@kinovar.test", "A");
        mail.SetTo("b@kinovar.test", "B");  // replaces A
        // Added as z then c, and later expected as c then z: the lists go out sorted, not in call
        // order. The attachments show the same with b and a.
        mail.AddCc("z@kinovar.test", "Z");
        mail.AddCc("c@kinovar.test", "C");
        mail.AddCc("c@kinovar.test", "C2");  // renames C
        mail.AddBcc("d@kinovar.test", "D");
        mail.AddAttachment("C:\\b.txt", "B");
        mail.AddAttachment("C:\\a.txt", "A");
        mail.SetSubject("S");
        mail.SetMessage("M");

        ASSERT_TRUE(mail.SendMAPI());
        EXPECT_EQ(Lines(ReadFile(log), "\n"), (std::vector<std::string>{
                      "MAPILogon ui=0 profile=(null) password=(null) flags=0x00020001",
                      "MAPISendMail session=4660 ui=0 flags=0x00000008 subject=S note=M msgflags=0x00000000",
                      "originator name=Me address=me@kinovar.test",
                      "recip class=1 name=B address=b@kinovar.test",
                      "recip class=2 name=C2 address=c@kinovar.test",
                      "recip class=2 name=Z address=z@kinovar.test",
                      "recip class=3 name=D address=d@kinovar.test",
                      "file position=-1 title=A path=C:\\a.txt",
                      "file position=-1 title=B path=C:\\b.txt",
                      "MAPILogoff session=4660 flags=0x00000000",
                  }));

        // Removed so that the next comparison sees the CMC calls alone.
        DeleteFileA(log.c_str());
        ASSERT_TRUE(mail.SendCMC());
        // The same message in another order: copies and blind copies come before the main
        // recipient, the sender is last in the list, and the end flag moves to it.
        EXPECT_EQ(Lines(ReadFile(log), "\n"), (std::vector<std::string>{
                      "cmc_query_configuration item=8",
                      "cmc_logon version=100 flags=0x03000000",
                      "cmc_send session=77 flags=0x00000001 subject=S note=M",
                      "recip role=1 type=1 name=C2 address=c@kinovar.test flags=0x00000000",
                      "recip role=1 type=1 name=Z address=z@kinovar.test flags=0x00000000",
                      "recip role=2 type=1 name=D address=d@kinovar.test flags=0x00000000",
                      "recip role=0 type=1 name=B address=b@kinovar.test flags=0x00000000",
                      "recip role=3 type=1 name=Me address=me@kinovar.test flags=0x80000000",
                      "attachment title=A path=C:\\a.txt flags=0x00000000",
                      "attachment title=B path=C:\\b.txt flags=0x80000000",
                      "cmc_logoff session=77 flags=0x02000000",
                  }));
    }
    FreeLibrary(fake);
    SetEnvironmentVariableA("KV_FAKE_MAPI_LOG", nullptr);
}

// In this process: the reporter of this test program.
TEST(CrashReporterInProcess, UninstallPutsThePreviousFilterBackOnce)
{
    ASSERT_TRUE(g_CrashReporter.IsInstalled());
    // The filter can be read only by setting another, so it is put back before Uninstall runs.
    LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(nullptr);
    EXPECT_EQ(current, &CCrashReporter::HandleException);
    SetUnhandledExceptionFilter(current);

    g_CrashReporter.Uninstall();
    EXPECT_FALSE(g_CrashReporter.IsInstalled());
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(nullptr);
    EXPECT_NE(previous, &CCrashReporter::HandleException);

    // A filter installed after the removal survives further removals (and the destructor).
    auto later = [](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_CONTINUE_SEARCH; };
    SetUnhandledExceptionFilter(later);
    // A second removal must do nothing; putting the previous filter back again here would discard
    // the later one. The reporter is not installed again afterwards, so later tests in this
    // process run without it.
    g_CrashReporter.Uninstall();
    EXPECT_EQ(SetUnhandledExceptionFilter(previous), later);
}

int g_untouched[4096];  // .bss: virtual size beyond the raw data

TEST(CrashReporterInProcess, FaultModuleFindsSectionAndOffset)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    const BYTE* base = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr));
    // A loaded module starts with its DOS header, whose e_lfanew is the offset of the NT headers;
    // the section table follows those.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);

    // The second address lies 16000 bytes into an array that takes no room in the file, so a
    // search limited to the sections' raw sizes would miss it.
    const struct {
        const void* address;
        const char* what;
    } cases[] = {
        {reinterpret_cast<const void*>(&FilesIn), "code"},
        {&g_untouched[4000], "zero-filled data"},
    };
    for (const auto& c : cases) {
        std::string module;
        uint32_t section = 0;
        uint64_t offset = 0;
        ASSERT_TRUE(CCrashReporter::GetFaultModule(c.address, module, section, offset)) << c.what;
        EXPECT_EQ(module, self);
        // Sections count from 1, so the bounds are asserted before section - 1 is used as an
        // index.
        ASSERT_GE(section, 1u);
        ASSERT_LE(section, nt->FileHeader.NumberOfSections);
        // With the module at 0x400000, an address of 0x401234 has rva 0x1234; in a section that
        // starts at 0x1000 the offset is 0x234.
        const uintptr_t rva = reinterpret_cast<uintptr_t>(c.address) - reinterpret_cast<uintptr_t>(base);
        EXPECT_EQ(offset, rva - sections[section - 1].VirtualAddress) << c.what;
    }

    // Filled with other values first, to show that a failed lookup clears all three outputs.
    std::string module = "x";
    uint32_t section = 5;
    uint64_t offset = 5;
    EXPECT_FALSE(CCrashReporter::GetFaultModule(nullptr, module, section, offset));
    EXPECT_EQ(module, "");
    EXPECT_EQ(section, 0u);
    EXPECT_EQ(offset, 0u);
}

TEST(CrashReporterInProcess, SystemDetailsOfThisMachine)
{
    std::string os;
    ASSERT_TRUE(CCrashReporter::GetOSVersionText(os));
    EXPECT_EQ(os, "Professional Service Pack 1 (Build 7601)");  // the prefix's Windows 7
    const std::string memory = CCrashReporter::GetMemoryInfoText();
    // The amounts vary, so only the fixed start and end are compared.
    EXPECT_EQ(memory.rfind("Memory Used ", 0), 0u);
    EXPECT_EQ(memory.substr(memory.size() - 4), " .\r\n");
    // No version resource in this program: all four numbers are 0.
    EXPECT_EQ(CCrashReporter::GetProductVersionText(), "Kinovar v0.0.0.0");
    const std::string cpu = CProcessorInfo().GetDescription();
    EXPECT_EQ(cpu.rfind("Vendor: ", 0), 0u);
    EXPECT_NE(cpu.find("Number Of Processors: "), std::string::npos);
}

} // namespace

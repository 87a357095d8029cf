/*
 * Runs Linux programs from a Windows test process and checks the status, exit code and captured
 * text that come back, then the conversion of Windows paths to Unix ones. RunHost builds the
 * null-terminated argument list and the output buffer; checks that need a bad buffer or an empty
 * list call KvHostRun directly. One test joins both halves: a file written through Windows calls
 * is read by cat under its converted path.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wine/bridges/hostexec/KvHostExec.h"

namespace {

struct RunResult {
    int status = 0;
    // An unlikely value, so a test can tell that no exit code was written.
    int exitCode = -12345;
    std::string out;
};

RunResult RunHost(std::vector<const char *> argv, int outCap = 4096)
{
    argv.push_back(nullptr);
    // Filled with x, so the text read back ends only where KvHostRun wrote a terminator, which it
    // has to do on failure too.
    std::vector<char> out(static_cast<size_t>(outCap > 0 ? outCap : 1), 'x');
    RunResult result;
    result.status = KvHostRun(argv.data(), out.data(), outCap, &result.exitCode);
    result.out.assign(out.data());
    return result;
}

TEST(HostExec, ReadsBackWhatEchoPrints)
{
    RunResult r = RunHost({"/bin/echo", "frames of 320x240", "ok"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "frames of 320x240 ok\n");
}

TEST(HostExec, PassesArgumentsWithoutAShell)
{
    RunResult r = RunHost({"/bin/echo", "$HOME", "a;b", "*"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "$HOME a;b *\n");
}

TEST(HostExec, ReportsTheProgramsExitStatus)
{
    // A program ended by a signal reports 128 plus the signal's number, so SIGTERM, 15, gives 143.
    struct Case { std::vector<const char *> argv; int exitCode; } cases[] = {
        {{"/bin/true"}, 0},
        {{"/bin/false"}, 1},
        {{"/bin/sh", "-c", "exit 7"}, 7},
        {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + 15},
    };
    for (const Case &c : cases) {
        RunResult r = RunHost(c.argv);
        ASSERT_EQ(r.status, 0) << c.argv.back();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.argv.back();
    }
}

TEST(HostExec, MissingProgramCannotBeStarted)
{
    RunResult r = RunHost({"/nonexistent/kinovar-no-such-program", "x"});
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.exitCode, -12345) << "exit code must stay untouched when nothing ran";
    EXPECT_EQ(r.out, "");
}

TEST(HostExec, RejectsRelativeProgramAndBadBuffers)
{
    EXPECT_EQ(RunHost({"echo", "x"}).status, -1);
    const char *argv[] = {"/bin/echo", "x", nullptr};
    int code = 0;
    EXPECT_EQ(KvHostRun(argv, nullptr, 16, &code), -1);
    char out[4];
    EXPECT_EQ(KvHostRun(argv, out, 0, &code), -1);
    const char *empty[] = {nullptr};
    EXPECT_EQ(KvHostRun(empty, out, sizeof(out), &code), -1);
}

TEST(HostExec, KeepsTheFirstBytesOfLongOutputAndDrainsTheRest)
{
    // About 1.3 MB: far beyond a pipe's buffer, so the child only finishes if the rest is read.
    RunResult r = RunHost({"/usr/bin/seq", "1", "200000"}, 9);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.exitCode, 0);
    // Nine bytes hold eight characters and the terminator, so the text stops after the newline
    // behind 4.
    EXPECT_EQ(r.out, "1\n2\n3\n4\n");
}

TEST(HostExec, ConvertsAWindowsPathToOneLinuxProgramsFind)
{
    char dir[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, dir), 0u);
    // The blanks in the name show that the path reaches cat as one argument.
    std::string winPath = std::string(dir) + "kv hostexec probe " + std::to_string(GetCurrentProcessId()) + ".txt";
    HANDLE file = CreateFileA(winPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "bridged\n", 8, &written, nullptr));
    CloseHandle(file);

    char unixPath[1024];
    ASSERT_EQ(KvHostUnixPath(winPath.c_str(), unixPath, sizeof(unixPath)), 0);
    EXPECT_EQ(unixPath[0], '/');
    RunResult r = RunHost({"/bin/cat", unixPath});
    DeleteFileA(winPath.c_str());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "bridged\n");
}

TEST(HostExec, UnixPathThatDoesNotFitIsAnError)
{
    // Filled beforehand, so the check below proves that a failed conversion empties the buffer.
    char small[4] = "abc";
    EXPECT_EQ(KvHostUnixPath("C:\\windows\\system32\\kernel32.dll", small, sizeof(small)), -1);
    EXPECT_EQ(small[0], '\0');
    char out[512];
    EXPECT_EQ(KvHostUnixPath(nullptr, out, sizeof(out)), -1);
}

} // namespace

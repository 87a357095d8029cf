// Import-table hooks with a test program and two test modules: each scenario runs in a
// fresh process (lqa_hook_probe), since the hooks and the library's load are process-wide.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

DWORD RunProbe(const std::string &scenario)
{
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe, n);
    path = path.substr(0, path.find_last_of("\\/") + 1) + "lqa_hook_probe.exe";
    std::string command = "\"" + path + "\" " + scenario;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 0xFFFFFFFFu;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0xFFFFFFFFu;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

TEST(ImportHooks, ProgramSeesTheReplacementLibraryTheRealFunction)
{
    EXPECT_EQ(RunProbe("install"), 0u);
}

TEST(ImportHooks, UnloadRestoresEveryEntryAfterTwoInstalls)
{
    EXPECT_EQ(RunProbe("unload"), 0u);
}

TEST(ImportHooks, HandedOutReplacementKeepsTheLibraryLoaded)
{
    EXPECT_EQ(RunProbe("pinned"), 0u);
}

TEST(ImportHooks, CodeOnThePatchedPageKeepsRunning)
{
    EXPECT_EQ(RunProbe("threads"), 0u);
}

} // namespace

// A test program that owns its prefix starts from the prefix's own state, whatever a test
// killed before its destructors left there: this program leaves an option and the DVD
// navigator's class changed, as a killed test would, and starts itself again to look.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Lies under the key that ResetOwnedPrefixState deletes as a whole.
const char kOptions[] = "Software\\Corvantis\\Kinovar\\Options";
const wchar_t kNavigatorServer[] =
    L"Software\\Classes\\CLSID\\{9B8C4620-2C1A-11D0-8493-00A02438AD48}\\InprocServer32";

std::wstring NavigatorServer()
{
    wchar_t value[MAX_PATH] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    // The null value name reads the key's default value, which holds the server's path. A failed
    // read gives an empty string.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kNavigatorServer, nullptr, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
        return std::wstring();
    return value;
}

bool IsChild()
{
    char value[8] = {};
    // Any non-empty value counts, even one too long for the buffer, as the call then returns the
    // size needed.
    return GetEnvironmentVariableA("KV_PREFIX_STATE_CHILD", value, sizeof value) > 0;
}

}  // namespace

// Both tests live in one program and KV_PREFIX_STATE_CHILD decides which of them runs: the first
// start changes the state and launches the second, which checks it. Each test skips itself in the
// other role, which also keeps the second start from launching a third.
TEST(PrefixState, LeftStateIsGoneInTheNextProgram)
{
    if (IsChild())
        GTEST_SKIP() << "the second start only looks";
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    const DWORD pal = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "isPAL", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pal), sizeof pal));
    RegCloseKey(key);
    // Read before the change below, to be compared with the state after the second start.
    const std::wstring own = NavigatorServer();
    ASSERT_NE(std::wstring::npos, own.find(L"kvdvdnav.ax")) << "the prefix's own navigator is the stand-in";
    // The size is in bytes and includes the terminating zero, as REG_SZ data should.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, kNavigatorServer, nullptr, REG_SZ, L"qdvd.dll",
                                             sizeof(L"qdvd.dll")));

    char self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    std::string commandLine = std::string("\"") + self + "\" --gtest_color=no --gtest_filter=PrefixState.*";
    // The second start gives its verdict by its status: wine-exec's verdict file stays this one's.
    char verdict[MAX_PATH] = {};
    const DWORD verdictLength = GetEnvironmentVariableA("KV_EXIT_CODE_FILE", verdict, MAX_PATH);
    // The second start inherits this process's environment, so both variables must be set up
    // before CreateProcessA.
    SetEnvironmentVariableA("KV_EXIT_CODE_FILE", nullptr);
    ASSERT_TRUE(SetEnvironmentVariableA("KV_PREFIX_STATE_CHILD", "1"));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessA(self, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    // Restored before started is asserted, because a failed ASSERT leaves the test at once and
    // would leave the environment changed.
    SetEnvironmentVariableA("KV_PREFIX_STATE_CHILD", nullptr);
    if (verdictLength > 0 && verdictLength < MAX_PATH)
        SetEnvironmentVariableA("KV_EXIT_CODE_FILE", verdict);
    ASSERT_TRUE(started);
    // Two minutes at most, so a hung second start fails the test instead of blocking it.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 120000));
    // Starts as a failure, so that an unsuccessful query is not taken for a pass.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(0u, code) << "the second start found the state this one left";
    EXPECT_EQ(own, NavigatorServer());
}

TEST(PrefixState, SecondStartFindsThePrefixsOwnState)
{
    if (!IsChild())
        GTEST_SKIP() << "runs in the second start";
    HKEY key = nullptr;
    // The key itself must be missing, not just the isPAL value, since the reset removes its
    // parent.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, KEY_READ, &key));
    if (key)
        RegCloseKey(key);
    // The first start left qdvd.dll here, so finding kvdvdnav.ax shows that the class was set
    // back.
    EXPECT_NE(std::wstring::npos, NavigatorServer().find(L"kvdvdnav.ax"));
}

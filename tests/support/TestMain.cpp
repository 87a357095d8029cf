// main of every Windows test program: GoogleTest's, and the verdict written to the file
// KV_EXIT_CODE_FILE names (wine-exec's) once the tests have run, before the process tears down.
//
// Why: once a process's last thread has ended, Wine's server gives the Unix process a short
// moment to leave and then kills it with SIGKILL (the server's sigkill_timeout). The Unix side's clean-up at exit (the
// destructors of the Linux libraries that GStreamer and our bridges load) can outlast that
// moment on a loaded machine: seen for tasks_analysis_test and engine_output_settings_test,
// 2 programs in 45 at a load of 30 on 8 processors, after every test had passed. A program
// that only returns 0, or that builds a filter graph and returns, did not show it in 300
// starts under the same load. wine-exec then gives the verdict written here and names the
// kill on a line scripts/test counts; a program killed before this point keeps status 137.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/PrefixState.h"
#include "tests/support/ScratchCleanup.h"

namespace {

// Output goes out as it is written, from before main: a program that dies leaves everything it
// printed, and one that printed nothing never reached main (wine-exec's NOT STARTED).
const bool g_unbuffered = std::setvbuf(stdout, nullptr, _IONBF, 0) == 0 && std::setvbuf(stderr, nullptr, _IONBF, 0) == 0;

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    kvtest::ResetOwnedPrefixState();
    kvtest::InstallScratchCleanup();
    const int result = RUN_ALL_TESTS();
    char file[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("KV_EXIT_CODE_FILE", file, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        if (FILE* f = std::fopen(file, "w")) {
            std::fprintf(f, "%d\n", result);
            std::fclose(f);
        }
    }
    return result;
}

// Each shipped i686 module imports only what a Windows machine has or we ship beside it: the
// system's DLLs, our own modules and the outside libraries linked by import. A Wine bridge, a
// stand-in module or a compiler runtime DLL in an import table would make the product fail to
// start on Windows, so every name outside the allow-list fails the case with that name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/HostCommand.h"

namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The system's DLLs the modules may import, each present on every supported Windows.
const std::set<std::string> &SystemDlls() {
    static const std::set<std::string> names = {
        "ADVAPI32.DLL", "COMCTL32.DLL", "COMDLG32.DLL", "GDI32.DLL",    "GDIPLUS.DLL",
        "KERNEL32.DLL", "MSACM32.DLL",  "MSIMG32.DLL",  "MSVCRT.DLL",   "MSVFW32.DLL",
        "OLE32.DLL",    "OLEAUT32.DLL", "QUARTZ.DLL",   "SHELL32.DLL",  "SHLWAPI.DLL",
        "USER32.DLL",   "VERSION.DLL",  "WINMM.DLL",
    };
    return names;
}

struct Deliverable {
    const char *file;
    // Our own modules and outside libraries this one links by import; each must be imported.
    std::vector<std::string> linked;
};

const Deliverable kDeliverables[] = {
    {"Kinovar.exe", {"LACQUERA.DLL"}},
    {"Vistrel.ax", {"XVIDCORE.DLL"}},
    {"Sonquill.ax", {}},
    {"Lacquera.dll", {}},
};

// The DLL names of the module's import tables, as the i686 objdump lists them.
std::vector<std::string> ImportedDlls(const std::string &path, std::string &failure) {
    kvtest::HostCommandResult run = kvtest::RunHostCommand({KV_I686_OBJDUMP, "-p", path});
    if (!run.started || run.exitCode != 0) {
        failure = std::string(KV_I686_OBJDUMP) + " -p " + path + " failed (" +
                  std::to_string(run.exitCode) + "): " + run.error;
        return {};
    }
    std::vector<std::string> dlls;
    std::istringstream lines(run.output);
    std::string line;
    const std::string key = "DLL Name:";
    while (std::getline(lines, line)) {
        size_t at = line.find(key);
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + key.size());
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t\r") + 1);
        dlls.push_back(Upper(name));
    }
    return dlls;
}

class DeliverableImports : public testing::TestWithParam<Deliverable> {};

TEST_P(DeliverableImports, OnlySystemAndShippedDlls) {
    const Deliverable &module = GetParam();
    const std::string path = std::string(KV_WIN32_BIN_DIR) + "/" + module.file;
    std::string failure;
    std::vector<std::string> dlls = ImportedDlls(path, failure);
    ASSERT_TRUE(failure.empty()) << failure
                                 << "\n(the win32 tree is built by: cmake --preset win32 && "
                                    "cmake --build build/win32)";
    ASSERT_NE(std::find(dlls.begin(), dlls.end(), "KERNEL32.DLL"), dlls.end())
        << module.file << ": no import of KERNEL32.dll read from " << path;

    for (const std::string &dll : dlls) {
        bool allowed = SystemDlls().count(dll) != 0 ||
                       std::find(module.linked.begin(), module.linked.end(), dll) != module.linked.end();
        EXPECT_TRUE(allowed) << module.file << " imports " << dll
                             << ", which is neither a system DLL nor a module it ships with";
    }
    for (const std::string &dll : module.linked) {
        EXPECT_NE(std::find(dlls.begin(), dlls.end(), dll), dlls.end())
            << module.file << " does not import " << dll << ", which it links";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, DeliverableImports, testing::ValuesIn(kDeliverables),
                         [](const testing::TestParamInfo<Deliverable> &info) {
                             std::string name = info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace

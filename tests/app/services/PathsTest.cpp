/*
 * Checks the path builders, folder creation, resource strings, version numbers and main window
 * handle by calling them as a client would. Expected paths are rebuilt from Win32 calls, so a
 * wrong root cannot confirm itself. The functions that return a char pointer hand out rotating
 * buffers, and several tests compare raw pointers to fix how many results stay valid and on which
 * call the first one is overwritten. Buffer state outlives a test, so the rotation tests rely on
 * relations between results, or on a fresh thread, rather than on a known starting buffer.
 */
#include "app/services/AppPaths.h"
#include "app/services/MainWindow.h"
#include "app/services/ProgramInfo.h"
#include "app/services/ServicesStrings.h"
#include "tests/app/services/ServicesTestIds.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Cuts at the last backslash and drops it: C:\t\x.exe gives C:\t. This is why the relative parts
// in the tests start with a backslash.
std::string ModuleFolder()
{
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string path(module);
    return path.substr(0, path.find_last_of('\\'));
}

std::string AppDataFolder()
{
    char folder[MAX_PATH] = {};
    // An ASSERT macro needs a void function, so a failure here is recorded and the helper still
    // returns its folder text.
    EXPECT_EQ(S_OK, SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder));
    return folder;
}

TEST(Paths, ProgramPathIsTheModuleFolderPlusTheRelativePart)
{
    EXPECT_EQ(ModuleFolder() + "\\Skin\\Skin.inf", std::string(GetProgramPath("\\Skin\\Skin.inf")));
    EXPECT_EQ(ModuleFolder() + "\\Skin\\Lacquera.thm", MakeProgramPath("\\Skin\\Lacquera.thm"));
    EXPECT_EQ(ModuleFolder(), std::string(GetProgramPath("")));
}

TEST(Paths, DataPathIsAppDataPlusTheProductFolder)
{
    const std::string root = AppDataFolder() + "\\Corvantis\\Kinovar";
    EXPECT_EQ(root + "\\LOG\\Kinovar.log", std::string(GetDataPath("\\LOG\\Kinovar.log")));
    EXPECT_EQ(root + "\\profiles\\*.cpf", MakeDataPath("\\profiles\\*.cpf"));
    EXPECT_EQ(root, std::string(GetDataPath(nullptr)));
}

TEST(Paths, SixthDataPathReusesTheFirstBufferAndFiveDoNot)
{
    const char* results[6];
    for (int i = 0; i < 6; ++i)
        results[i] = GetDataPath(("\\n" + std::to_string(i)).c_str());
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            EXPECT_NE(results[i], results[j]);
    // Call 5 lands in the buffer of call 0, so results[0] now reads as the path for \n5 while
    // results[4] still has its own text.
    EXPECT_EQ(results[0], results[5]);
    EXPECT_EQ(MakeDataPath("\\n5"), std::string(results[0]));
    EXPECT_EQ(MakeDataPath("\\n4"), std::string(results[4]));
}

TEST(Paths, ProgramPathRotatesThroughFiveBuffers)
{
    const char* first = GetProgramPath("\\a");
    // Pointers are compared, not text: one call plus four different ones make five buffers, and
    // the next call is back at the first.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(first, GetProgramPath("\\b"));
    EXPECT_EQ(first, GetProgramPath("\\c"));
}

TEST(Paths, OtherThreadsNeverOverwriteThisThreadsResult)
{
    const char* mine = GetDataPath("\\LOG\\CNV_FinalFile.grf");
    // Copied before the other thread runs; its 20 calls would pass over five shared buffers four
    // times.
    const std::string expected = mine;
    std::thread other([] {
        for (int i = 0; i < 20; ++i)
            GetDataPath("\\profiles\\something-else.cpf");
    });
    other.join();
    EXPECT_EQ(expected, std::string(mine));
}

TEST(Paths, OverlongPathIsCutTo1023Characters)
{
    const std::string relative = "\\" + std::string(2000, 'p');
    const char* path = GetDataPath(relative.c_str());
    EXPECT_EQ(1023u, std::strlen(path));
    EXPECT_EQ(MakeDataPath(relative.c_str()).substr(0, 1023), std::string(path));
}

TEST(Paths, CreateFolderTreeCreatesEveryMissingParent)
{
    char temp[MAX_PATH] = {};
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    const std::string base = std::string(temp) + "kv-folder-tree-" + std::to_string(GetCurrentProcessId());
    const std::string deep = base + "\\a\\b\\c";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(base.c_str()));
    EXPECT_TRUE(CreateFolderTree(deep + "\\"));
    EXPECT_NE(0u, GetFileAttributesA(deep.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(CreateFolderTree(deep));

    const std::string file = base + "\\a\\file";
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    EXPECT_FALSE(CreateFolderTree(file + "\\below"));
    EXPECT_FALSE(CreateFolderTree(file));

    // RemoveDirectoryA takes only empty folders, hence the file first and then the deepest folder
    // upwards.
    DeleteFileA(file.c_str());
    RemoveDirectoryA(deep.c_str());
    RemoveDirectoryA((base + "\\a\\b").c_str());
    RemoveDirectoryA((base + "\\a").c_str());
    RemoveDirectoryA(base.c_str());
}

TEST(ResourceStrings, MessageBoxCaptionsComeFromTheStringTable)
{
    EXPECT_STREQ("OK", LoadResString(IDS_MSGBOX_OK));
    EXPECT_STREQ("Cancel", LoadResString(IDS_MSGBOX_CANCEL));
    EXPECT_STREQ("Help", LoadResString(IDS_MSGBOX_HELP));
    EXPECT_STREQ("Yes", LoadResString(IDS_MSGBOX_YES));
    EXPECT_STREQ("No", LoadResString(IDS_MSGBOX_NO));
}

TEST(ResourceStrings, MissingEntryIsEmptyAndLongEntryIsCut)
{
    EXPECT_STREQ("", LoadResString(12345));
    // The entry has 1100 characters; 1023 remain, the last at index 1022 being 'i' because 1022 %
    // 26 is 8.
    const char* text = LoadResString(kTestLongString);
    ASSERT_EQ(1023u, std::strlen(text));
    for (size_t i = 0; i < 1023; ++i)
        ASSERT_EQ(static_cast<char>('a' + i % 26), text[i]) << i;
}

TEST(ResourceStrings, FourResultsAreHeldAndTheFifthReusesTheFirst)
{
    const char* results[5];
    for (int i = 0; i < 5; ++i)
        results[i] = LoadResString(kTestShortString);
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(results[i], results[j]);
    EXPECT_EQ(results[0], results[4]);
}

TEST(ResourceStrings, FirstCallOnAThreadUsesBufferOne)
{
    // Buffers 1, 2, 3, 0 in that order: the fourth call of a fresh thread returns buffer 0,
    // which lies below the first call's buffer.
    const char* results[4] = {};
    std::thread fresh([&results] {
        for (auto& r : results)
            r = LoadResString(kTestShortString);
    });
    fresh.join();
    // With buffer spacing s and lowest buffer B the calls give B+s, B+2s, B+3s and B, so the first
    // minus s is the fourth.
    EXPECT_EQ(results[1] - results[0], results[2] - results[1]);
    EXPECT_EQ(results[0] - (results[1] - results[0]), results[3]);
}

TEST(ProgramVersion, ReadsTheProductVersion)
{
    DWORD high = 0;
    DWORD low = 0;
    char text[24] = "unchanged";
    GetProgramVersion(high, low, text);
    // Each half packs two numbers of 16 bits: 0x00010002 is 1 and 2, 0x00030004 is 3 and 4.
    EXPECT_EQ(0x00010002u, high);
    EXPECT_EQ(0x00030004u, low);
    EXPECT_STREQ("1.2.3.4", text);

    DWORD high2 = 0;
    DWORD low2 = 0;
    GetProgramVersion(high2, low2);
    EXPECT_EQ(high, high2);
    EXPECT_EQ(low, low2);
}

TEST(MainWindowHandle, IsNullUntilTheShellSetsIt)
{
    EXPECT_EQ(nullptr, g_hMainWnd);
}

} // namespace

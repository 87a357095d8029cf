// The file dialog's size entry, written into a key of the test's own under HKCU.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "uilib/controls/FileDialogSize.h"

namespace {

// SetUp and TearDown delete this key with everything under it, so it must never name a key that
// holds other data.
const wchar_t kKey[] = L"Software\\KinovarTests\\CIDSizeMRU";

class FileDialogSize : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A run that stopped before TearDown can leave values behind; the tests count on starting
        // from an empty key.
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        RegCloseKey(m_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    }
    // Asks for the size first, then reads into a buffer of that size. A missing value gives an
    // empty vector, which a test can use to show that nothing was written.
    std::vector<BYTE> Value(const wchar_t *name)
    {
        DWORD bytes = 0;
        if (RegQueryValueExW(m_key, name, nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
            return {};
        std::vector<BYTE> data(bytes);
        RegQueryValueExW(m_key, name, nullptr, nullptr, data.data(), &bytes);
        return data;
    }
    void SetValue(const wchar_t *name, const std::vector<BYTE> &data)
    {
        RegSetValueExW(m_key, name, 0, REG_BINARY, data.data(), DWORD(data.size()));
    }
    // The name goes in as UTF-16 from byte 0 and the zero fill supplies its terminator, since only
    // the characters are copied. A name must therefore stay below 296 characters (592 / 2).
    static std::vector<BYTE> Entry(const wchar_t *exe)
    {
        std::vector<BYTE> data(592, 0);
        std::memcpy(data.data(), exe, wcslen(exe) * 2);
        return data;
    }
    // Packs the indexes as 4-byte numbers and closes them with the end mark 0xFFFFFFFF: List({0,
    // 2}) is 12 bytes long.
    static std::vector<BYTE> List(std::vector<DWORD> indexes)
    {
        indexes.push_back(0xFFFFFFFFu);
        std::vector<BYTE> data(indexes.size() * 4);
        std::memcpy(data.data(), indexes.data(), data.size());
        return data;
    }
    HKEY m_key = nullptr;
};

TEST_F(FileDialogSize, FirstRunWritesSecondRunFindsIt)
{
    EXPECT_TRUE(lqa::RegisterFileDialogSize(HKEY_CURRENT_USER, kKey, L"Kinovar.exe", 610, 225));
    const std::vector<BYTE> entry = Value(L"0");
    ASSERT_EQ(entry.size(), 592u);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t *>(entry.data())), L"Kinovar.exe");
    int32_t w = 0, h = 0;
    // The size is two 32-bit numbers, width at byte 576 and height at 580.
    std::memcpy(&w, &entry[576], 4);
    std::memcpy(&h, &entry[580], 4);
    EXPECT_EQ(w, 610);
    EXPECT_EQ(h, 225);
    EXPECT_EQ(Value(L"MRUListEx"), List({0}));
    // Any case of the name is the same program.
    EXPECT_FALSE(lqa::RegisterFileDialogSize(HKEY_CURRENT_USER, kKey, L"KINOVAR.EXE", 610, 225));
    EXPECT_EQ(Value(L"MRUListEx"), List({0}));
}

TEST_F(FileDialogSize, AnotherProgramsEntryIsNeverOverwritten)
{
    // One listed entry, and an entry named by the list's count that the list does not name.
    SetValue(L"MRUListEx", List({0}));
    SetValue(L"0", Entry(L"other.exe"));
    SetValue(L"1", Entry(L"third.exe"));
    // The list holds one index, so its count suggests the name 1, but that value exists already.
    // The new entry has to move on to 2.
    EXPECT_TRUE(lqa::RegisterFileDialogSize(HKEY_CURRENT_USER, kKey, L"Kinovar.exe", 610, 225));
    EXPECT_EQ(Value(L"1"), Entry(L"third.exe"));
    EXPECT_EQ(Value(L"0"), Entry(L"other.exe"));
    const std::vector<BYTE> ours = Value(L"2");
    ASSERT_EQ(ours.size(), 592u);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t *>(ours.data())), L"Kinovar.exe");
    EXPECT_EQ(Value(L"MRUListEx"), List({0, 2}));
}

TEST_F(FileDialogSize, UnterminatedAndUnreadableEntriesAreSafe)
{
    // Entry 0 is text without a terminator; entry 1 is listed but missing; entry 2 is ours.
    std::vector<BYTE> noEnd(592, 'K');
    // Each pair of bytes reads as the character 0x4B4B, so a search for the terminator would run
    // past the 592 bytes.
    SetValue(L"0", noEnd);
    SetValue(L"2", Entry(L"Kinovar.exe"));
    SetValue(L"MRUListEx", List({0, 1, 2}));
    EXPECT_FALSE(lqa::RegisterFileDialogSize(HKEY_CURRENT_USER, kKey, L"Kinovar.exe", 610, 225));
    EXPECT_EQ(Value(L"MRUListEx"), List({0, 1, 2}));
    EXPECT_TRUE(Value(L"3").empty());
}

} // namespace

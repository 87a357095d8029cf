/*
 * Checks the registry stores against raw values read and written beside them. The fixture sends
 * HKEY_LOCAL_MACHINE to a scratch key named after the test; the stores then open their usual paths
 * there, and the raw helpers look at the same values without going through a store. As a rule, a
 * read of a missing or unusable value returns the caller's default and writes it back. On top of
 * that the option store answers from a cache after the first read, while the MRU store goes to the
 * registry again, and many cases turn on that difference.
 */
#include "app/services/RegistryStore.h"

#include "tests/app/services/ScratchRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

const char kOptions[] = "Software\\Corvantis\\Kinovar\\Options";
const char kMru[] = "Software\\Corvantis\\Kinovar\\MRU";

class RegistryStoreTest : public ::testing::Test {
protected:
    // The redirection starts in the constructor, ahead of the test body, so a store made in a test
    // opens its key below the scratch root.
    RegistryStoreTest() : m_hklm(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    // A fatal failure in SetUp keeps the body from running. Without a scratch key the override
    // would get a null key and the stores would work on the real root.
    void SetUp() override { ASSERT_TRUE(m_hklm.Ok()); }

    DWORD RawDWORD(const char* key, const char* name, DWORD* type = nullptr)
    {
        DWORD t = 0;
        std::string data;
        EXPECT_EQ(ERROR_SUCCESS, m_hklm.Query(key, name, t, data)) << name;
        if (type)
            *type = t;
        DWORD value = 0;
        // Copies at most four bytes into a zeroed value, so empty data after a failed query gives
        // 0 and a long value does not overrun; the size check then reports either.
        std::memcpy(&value, data.data(), data.size() < 4 ? data.size() : 4);
        EXPECT_EQ(4u, data.size()) << name;
        return value;
    }

    std::string RawString(const char* key, const char* name, DWORD* type = nullptr)
    {
        DWORD t = 0;
        std::string data;
        EXPECT_EQ(ERROR_SUCCESS, m_hklm.Query(key, name, t, data)) << name;
        if (type)
            *type = t;
        return std::string(data.c_str());
    }

    CScratchHklm m_hklm;
};

struct OptionDefault {
    const char* name;
    DWORD value;
};

const OptionDefault kOptionDefaults[] = {
    {"AutoCnv", 1},   {"Overwrite", 0},       {"autoShutDown", 0},      {"recordLog", 0},  {"exceptionReport", 1},
    {"showDemo", 1},  {"mustParseAllTitle", 0}, {"useExtDvdCodec", 1},  {"isPAL", 0},      {"previewAnyTime", 0},
    {"VCID", 0},      {"ACID", 0},            {"mw_left", 0},           {"mw_top", 0},     {"mw_right", 0},
    {"mw_bottom", 0}, {"tlcolw_0", 20},       {"tlcolw_1", 140},        {"tlcolw_2", 130}, {"tlcolw_3", 60},
    {"tlcolw_4", 145}, {"tlcolw_5", 55},
};

TEST_F(RegistryStoreTest, EveryOptionReadsItsDefaultAndStoresItAsDword)
{
    COptionStore store;
    for (const OptionDefault& option : kOptionDefaults) {
        // The read must come before the raw check, because it is the read that writes the default.
        EXPECT_EQ(option.value, store.GetDWORD(option.name, option.value)) << option.name;
        DWORD type = 0;
        EXPECT_EQ(option.value, RawDWORD(kOptions, option.name, &type)) << option.name;
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type) << option.name;
    }
}

TEST_F(RegistryStoreTest, LastUsedValuesReadTheirDefaultsAndStoreThemAsStrings)
{
    CMruStore store;
    const struct {
        const char* name;
        const char* value;
    } kDefaults[] = {{"DefaultOutputFolder", ""}, {"DefaultProfile", "AVI"}, {"LastOpenFolder", ".\\"}};
    for (const auto& value : kDefaults) {
        EXPECT_EQ(value.value, store.ReadString(value.name, value.value)) << value.name;
        DWORD type = 0;
        EXPECT_EQ(value.value, RawString(kMru, value.name, &type)) << value.name;
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type) << value.name;
    }
}

TEST_F(RegistryStoreTest, OptionStoreDoesNotSeeChangesBehindItsCacheButMruStoreDoes)
{
    COptionStore options;
    EXPECT_EQ(1u, options.GetDWORD("AutoCnv", 1));
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.SetDWORD(kOptions, "AutoCnv", 0));
    EXPECT_EQ(1u, options.GetDWORD("AutoCnv", 1));
    // A separate uncached store sees the 0, so the 1 above comes from the cache and not from a
    // failed write.
    EXPECT_EQ(0u, CRegistryStore(kOptions).ReadDWORD("AutoCnv", 1));

    EXPECT_EQ("Corvantis", options.GetString("skinName", "Corvantis"));
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.SetString(kOptions, "skinName", "Other"));
    EXPECT_EQ("Corvantis", options.GetString("skinName", "x"));

    CMruStore mru;
    EXPECT_EQ(".\\", mru.ReadString("LastOpenFolder", ".\\"));
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.SetString(kMru, "LastOpenFolder", "D:\\clips"));
    EXPECT_EQ("D:\\clips", mru.ReadString("LastOpenFolder", ".\\"));
}

TEST_F(RegistryStoreTest, FirstReadersDefaultIsStoredAndKept)
{
    COptionStore options;
    EXPECT_EQ(0u, options.GetDWORD("isPAL", 0));
    EXPECT_EQ(0u, options.GetDWORD("isPAL", 1));
    // A new store has an empty cache, so this 0 comes from the registry, where the first reader's
    // default was written.
    EXPECT_EQ(0u, COptionStore().GetDWORD("isPAL", 1));
}

TEST_F(RegistryStoreTest, SetOfUncachedNameWritesOnlyTheRegistry)
{
    COptionStore options;
    options.SetDWORD("VCID", 3);
    EXPECT_EQ(3u, RawDWORD(kOptions, "VCID"));
    EXPECT_EQ(3u, options.GetDWORD("VCID", 0));
}

TEST_F(RegistryStoreTest, SetOfCachedNameUpdatesCacheAndRegistry)
{
    COptionStore options;
    EXPECT_EQ(20u, options.GetDWORD("tlcolw_0", 20));
    options.SetDWORD("tlcolw_0", 33);
    EXPECT_EQ(33u, RawDWORD(kOptions, "tlcolw_0"));
    // Three values tell the sources apart: 20 was the first default, 33 the set value, 44 is only
    // in the registry. Getting 33 back proves that the set changed the cache.
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.SetDWORD(kOptions, "tlcolw_0", 44));
    EXPECT_EQ(33u, options.GetDWORD("tlcolw_0", 20));

    EXPECT_EQ("a", options.GetString("lastSkin", "a"));
    options.SetString("lastSkin", "b");
    EXPECT_EQ("b", options.GetString("lastSkin"));
    EXPECT_EQ("b", RawString(kOptions, "lastSkin"));
}

TEST_F(RegistryStoreTest, CacheMatchesNamesExactly)
{
    COptionStore options;
    EXPECT_EQ(1u, options.GetDWORD("AutoCnv", 1));
    // The registry ignores case: one value, two cache entries.
    options.SetDWORD("autocnv", 0);
    EXPECT_EQ(1u, options.GetDWORD("AutoCnv", 1));
    // First read under this spelling: it goes to the registry and finds the 0 just written, so the
    // default 7 is not used.
    EXPECT_EQ(0u, options.GetDWORD("autocnv", 7));
}

TEST_F(RegistryStoreTest, StringOf1023CharactersIsKeptAndOf1024FallsBack)
{
    CMruStore mru;
    const std::string fits(1023, 'f');
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.SetString(kMru, "LastOpenFolder", fits));
    EXPECT_EQ(fits, mru.ReadString("LastOpenFolder", ".\\"));

    // With its terminator this takes 1025 bytes, one more than the 1024 that 1023 characters need;
    // the default is returned and also replaces the stored text.
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.SetString(kMru, "LastOpenFolder", std::string(1024, 'g')));
    EXPECT_EQ(".\\", mru.ReadString("LastOpenFolder", ".\\"));
    EXPECT_EQ(".\\", RawString(kMru, "LastOpenFolder"));
}

TEST_F(RegistryStoreTest, UnterminatedStringValuesNeverReadPastTheirBytes)
{
    CMruStore mru;
    // 1023 bytes with no terminator: read whole and terminated.
    const std::string bytes1023(1023, 'h');
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.Set(kMru, "DefaultOutputFolder", REG_BINARY, bytes1023.data(), 1023));
    EXPECT_EQ(bytes1023, mru.ReadString("DefaultOutputFolder", ""));
    // 1024 bytes with no terminator: too long, so the default replaces it.
    const std::string bytes1024(1024, 'i');
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.Set(kMru, "DefaultProfile", REG_BINARY, bytes1024.data(), 1024));
    EXPECT_EQ("AVI", mru.ReadString("DefaultProfile", "AVI"));
    DWORD type = 0;
    EXPECT_EQ("AVI", RawString(kMru, "DefaultProfile", &type));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    // Bytes after an embedded zero are not part of the text.
    const char embedded[] = {'a', 'b', 0, 'c', 'd'};
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.Set(kMru, "LastOpenFolder", REG_BINARY, embedded, sizeof embedded));
    EXPECT_EQ("ab", mru.ReadString("LastOpenFolder", ".\\"));
}

TEST_F(RegistryStoreTest, ShortDwordValuesReadWithoutGarbageAndLongOnesFallBack)
{
    CRegistryStore store(kOptions);
    // Little-endian bytes fill the low half and the upper half must be zero: 0x34, 0x12 reads as
    // 0x1234.
    const unsigned char two[] = {0x34, 0x12};
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.Set(kOptions, "VCID", REG_BINARY, two, sizeof two));
    EXPECT_EQ(0x1234u, store.ReadDWORD("VCID", 0));

    // Eight bytes do not fit a DWORD, so the default 5 comes back and replaces the value, type
    // included.
    const unsigned long long eight = 0x1122334455667788ULL;
    ASSERT_EQ(ERROR_SUCCESS, m_hklm.Set(kOptions, "ACID", REG_QWORD, &eight, sizeof eight));
    EXPECT_EQ(5u, store.ReadDWORD("ACID", 5));
    DWORD type = 0;
    EXPECT_EQ(5u, RawDWORD(kOptions, "ACID", &type));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
}

TEST_F(RegistryStoreTest, UnopenableRootGivesEmptyStringsAndDefaultDwords)
{
    // A handle that names no key stands for HKEY_LOCAL_MACHINE without access.
    const HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7FFF1230));
    CMruStore mru(bogus);
    EXPECT_EQ("", mru.ReadString("DefaultProfile", "AVI"));
    COptionStore options(bogus);
    EXPECT_EQ(1u, options.GetDWORD("AutoCnv", 1));
    // The default of the first failed read stays cached, so a different default no longer counts.
    EXPECT_EQ(1u, options.GetDWORD("AutoCnv", 0));
    options.SetDWORD("AutoCnv", 0);
    // The set did not reach the scratch root either: the Options key was never created there, and
    // Query reports that.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, [&] {
        DWORD type = 0;
        std::string data;
        return m_hklm.Query(kOptions, "AutoCnv", type, data);
    }());
}

TEST_F(RegistryStoreTest, KeyIsCreatedOnFirstRead)
{
    DWORD type = 0;
    std::string data;
    EXPECT_NE(ERROR_SUCCESS, m_hklm.Query(kOptions, "AutoCnv", type, data));
    CRegistryKey key;
    EXPECT_EQ(ERROR_SUCCESS, key.Open(HKEY_LOCAL_MACHINE, kOptions));
    // Opening made the key but no value. The read that follows adds the value, whereas a null
    // default gives an empty text and writes nothing.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, m_hklm.Query(kOptions, "AutoCnv", type, data));
    EXPECT_EQ(1u, key.QueryDWORDValue("AutoCnv", 1));
    EXPECT_EQ(ERROR_SUCCESS, m_hklm.Query(kOptions, "AutoCnv", type, data));
    EXPECT_EQ("", key.QueryStringValue("missing", nullptr));
    EXPECT_NE(ERROR_SUCCESS, m_hklm.Query(kOptions, "missing", type, data));
}

TEST_F(RegistryStoreTest, ProcessWideStoresAreSingletonsOnTheirKeys)
{
    EXPECT_EQ(GetOptionStore(), GetOptionStore());
    EXPECT_EQ(GetMruStore(), GetMruStore());
    // Only pointers and paths are compared; an option read here would stay in the process-wide
    // cache for later tests.
    EXPECT_EQ(kOptions, GetOptionStore()->GetKeyPath());
    EXPECT_EQ(kMru, GetMruStore()->GetKeyPath());
}

TEST_F(RegistryStoreTest, ConcurrentReadersShareOneConsistentCache)
{
    COptionStore options;
    std::vector<std::thread> threads;
    // One slot per thread, sized before the threads start, so the counters need no lock.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&options, &wrong, t] {
            for (int i = 0; i < 200; ++i) {
                // 25 names over 200 rounds give each thread eight reads per name, with the number
                // in the name as the default: opt7 must read 7 whichever thread was first.
                const std::string name = "opt" + std::to_string(i % 25);
                if (options.GetDWORD(name.c_str(), static_cast<DWORD>(i % 25)) != static_cast<DWORD>(i % 25))
                    ++wrong[t];
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(0, wrong[t]) << t;
}

} // namespace

// Saved band state in the registry: one 80-byte REG_BINARY value "<name> #<index>" per band,
// and loading it back: order and widths restored, values of the wrong size or type skipped, a
// band id that no longer exists leaving its index alone, and only the bar's own style bits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/uilib/controls/CommandBarHost.h"

namespace {

using kvtest::CCommandBarHost;

// Deleted before and after every test in the fixture, so records saved under one test's value
// names cannot be loaded by the next.
const char kKey[] = "Software\\KinovarTest\\CommandBarState";

// Copies with memcpy, so the offset needs no alignment. Nothing here checks the range: offset + 4
// must not exceed the vector's size.
uint32_t At(const std::vector<uint8_t> &bytes, size_t offset)
{
    uint32_t value;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The 32-bit narrow band record, built here byte by byte.
std::vector<uint8_t> Record(uint32_t style, uint32_t width, uint32_t id, size_t size = 80)
{
    // Bytes outside the five fields stay zero, which lets the save test compare whole records.
    std::vector<uint8_t> bytes(size, 0);
    // Pairs of offset and value. The first field says 80 whatever size is asked for, so a 79- or
    // 81-byte record differs from a good one in its length alone.
    const uint32_t fields[][2] = {{0, 80}, {4, 0x141}, {8, style}, {44, width}, {52, id}};
    for (const auto &f : fields)
        if (f[0] + 4 <= size)
            memcpy(bytes.data() + f[0], &f[1], 4);
    return bytes;
}

class CommandBarStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
        m_host = std::make_unique<CCommandBarHost>();
        ASSERT_TRUE(m_host->Ok());
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kKey); }

    // Reads the live band by position, not by id. The structure starts zeroed, so an index without
    // a band gives zeros; fields beyond the four masked ones are not filled in.
    REBARBANDINFOW Band(int index)
    {
        REBARBANDINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = RBBIM_STYLE | RBBIM_SIZE | RBBIM_ID | RBBIM_CHILD;
        SendMessageW(m_host->Rebar(), RB_GETBANDINFOW, index, reinterpret_cast<LPARAM>(&info));
        return info;
    }
    // Accepts any registry type and reports it through type. A missing value, a failed read and a
    // value longer than 256 bytes all give an empty vector.
    std::vector<uint8_t> Value(const char *name, DWORD &type)
    {
        std::vector<uint8_t> bytes(256);
        DWORD size = DWORD(bytes.size());
        if (RegGetValueA(HKEY_CURRENT_USER, kKey, name, RRF_RT_ANY, &type, bytes.data(), &size) != ERROR_SUCCESS)
            return {};
        bytes.resize(size);
        return bytes;
    }
    void Write(const char *name, DWORD type, const std::vector<uint8_t> &bytes)
    {
        HKEY key;
        // Opens the key if it already exists, so several writes in one test collect under it. A
        // failed assertion leaves this helper, not the test that called it.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, bytes.data(), DWORD(bytes.size()));
        RegCloseKey(key);
    }
    std::unique_ptr<CCommandBarHost> m_host;
};

TEST_F(CommandBarStateTest, SaveWritesOneEightyByteRecordPerBand)
{
    ASSERT_TRUE(m_host->Bar()->SaveState(kKey, "Bands"));
    for (int i = 0; i < 2; ++i) {
        const REBARBANDINFOW band = Band(i);
        const std::string name = "Bands #" + std::to_string(i);
        DWORD type = 0;
        const std::vector<uint8_t> bytes = Value(name.c_str(), type);
        ASSERT_EQ(bytes.size(), 80u) << name;
        EXPECT_EQ(type, DWORD(REG_BINARY));
        EXPECT_EQ(At(bytes, 0), 80u);
        EXPECT_EQ(At(bytes, 4), 0x141u);
        EXPECT_EQ(At(bytes, 8), band.fStyle);
        EXPECT_EQ(At(bytes, 44), band.cx);
        EXPECT_EQ(At(bytes, 52), band.wID);
        // Comparing the whole record also catches a non-zero byte outside the five fields.
        EXPECT_EQ(bytes, Record(band.fStyle, band.cx, band.wID)) << name;
    }
    DWORD type = 0;
    // The bar has two bands, so the indexes stop at 1.
    EXPECT_TRUE(Value("Bands #2", type).empty());
}

TEST_F(CommandBarStateTest, LoadRestoresOrderAndWidths)
{
    const DWORD style = RBBS_CHILDEDGE | RBBS_GRIPPERALWAYS | RBBS_BREAK;
    // The value's index is the position and the id inside the record names the band: band 2 goes
    // first with width 150, band 1 second with width 200.
    Write("Bands #0", REG_BINARY, Record(style, 150, 2));
    Write("Bands #1", REG_BINARY, Record(style, 200, 1));
    ASSERT_TRUE(m_host->Bar()->LoadState(kKey, "Bands"));
    EXPECT_EQ(Band(0).wID, 2u);
    // The child window must travel with its band, not stay at the old position.
    EXPECT_EQ(Band(0).hwndChild, m_host->Toolbar());
    EXPECT_EQ(Band(0).cx, 150u);
    EXPECT_EQ(Band(1).wID, 1u);
    EXPECT_EQ(Band(1).cx, 200u);
    // A round trip gives the same records back.
    ASSERT_TRUE(m_host->Bar()->SaveState(kKey, "Again"));
    DWORD type = 0;
    EXPECT_EQ(At(Value("Again #0", type), 52), 2u);
    EXPECT_EQ(At(Value("Again #0", type), 44), 150u);
}

TEST_F(CommandBarStateTest, BadValuesAndMissingBandsLeaveTheirIndexAlone)
{
    const DWORD style = RBBS_CHILDEDGE | RBBS_GRIPPERALWAYS | RBBS_BREAK;
    const REBARBANDINFOW before0 = Band(0), before1 = Band(1);
    // Three ways to be skipped: one byte too short or too long, the right bytes under REG_SZ, and
    // sound records naming ids 99 and 98, which no band has.
    struct Case {
        DWORD type;
        std::vector<uint8_t> first, second;
    } cases[] = {
        {REG_BINARY, Record(style, 150, 2, 79), Record(style, 150, 1, 81)},
        {REG_SZ, Record(style, 150, 2), Record(style, 150, 1)},
        {REG_BINARY, Record(style, 150, 99), Record(style, 150, 98)},
    };
    for (const Case &c : cases) {
        // Each round overwrites the same two values and the bar is not reset, so a record wrongly
        // applied in one round also shows in the later ones.
        Write("Bad #0", c.type, c.first);
        Write("Bad #1", c.type, c.second);
        ASSERT_TRUE(m_host->Bar()->LoadState(kKey, "Bad"));
        EXPECT_EQ(Band(0).wID, before0.wID) << c.type;
        EXPECT_EQ(Band(0).cx, before0.cx) << c.type;
        EXPECT_EQ(Band(1).wID, before1.wID) << c.type;
        EXPECT_EQ(Band(1).cx, before1.cx) << c.type;
    }
    // Skipped records still count as a successful load; a key that does not exist is what makes
    // LoadState return false.
    EXPECT_FALSE(m_host->Bar()->LoadState("Software\\KinovarTest\\NoSuchKey", "Bad"));
}

TEST_F(CommandBarStateTest, LoadAppliesOnlyTheBarsOwnStyleBits)
{
    const REBARBANDINFOW before = Band(1);
    // Fixed size and no gripper are not the bar's to restore; hidden is.
    Write("Style #1", REG_BINARY, Record(RBBS_FIXEDSIZE | RBBS_NOGRIPPER | RBBS_HIDDEN | RBBS_CHILDEDGE, 120, 2));
    // There is no "Style #0" value, so this also shows that a gap in the indexes neither fails the
    // load nor stops it before index 1.
    ASSERT_TRUE(m_host->Bar()->LoadState(kKey, "Style"));
    const REBARBANDINFOW after = Band(1);
    EXPECT_EQ(after.fStyle & (RBBS_FIXEDSIZE | RBBS_NOGRIPPER), 0u);
    EXPECT_TRUE(after.fStyle & RBBS_HIDDEN);
    EXPECT_FALSE(after.fStyle & RBBS_GRIPPERALWAYS);  // cleared: the saved band had none
    // The record carries id 2, the band already at index 1, so the load changes its style without
    // moving it.
    EXPECT_EQ(after.wID, before.wID);
}

} // namespace

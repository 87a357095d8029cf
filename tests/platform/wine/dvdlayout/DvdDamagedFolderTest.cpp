// Damaged and partly copied copies of the authored disc: each fails the layout and cell
// readers with the file and fault named, inside this process, where each of them once
// crashed it (double free, null title set tables, 0x10c) or asked for gigabytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DvdLayout.h"
#include "DvdTitleCells.h"
#include "tests/support/DvdDamage.h"

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdvdread.so\n";
}

namespace {

namespace fs = std::filesystem;

class DvdDamagedFolder : public ::testing::TestWithParam<kvtest::DvdDamageCase> {
protected:
    static void SetUpTestSuite()
    {
        const std::string command = std::string(KV_DVD_FIXTURE_SCRIPT) + " " + KV_DVD_FIXTURE_DIR;
        s_authored = std::system(command.c_str()) == 0;
    }

    // A copy of the authored VIDEO_TS folder with the case's damage done to it.
    std::string DamagedCopy(const kvtest::DvdDamageCase& c)
    {
        const fs::path from = fs::path(KV_DVD_FIXTURE_DIR) / "VIDEO_TS";
        const fs::path to = fs::path(KV_DVD_FIXTURE_DIR) / (std::string("damaged-") + c.name) / "VIDEO_TS";
        fs::remove_all(to.parent_path());
        fs::create_directories(to);
        fs::copy(from, to);
        std::vector<uint8_t> vmg, vts;
        EXPECT_TRUE(kvtest::ReadDvdFile((to / "VIDEO_TS.IFO").string(), &vmg));
        EXPECT_TRUE(kvtest::ReadDvdFile((to / "VTS_01_0.IFO").string(), &vts));
        EXPECT_TRUE(kvtest::DamageDvdFiles(c.damage, &vmg, &vts));
        EXPECT_TRUE(kvtest::WriteDvdFile((to / "VIDEO_TS.IFO").string(), vmg));
        if (vts.empty()) {
            fs::remove(to / "VTS_01_0.IFO");
            fs::remove(to / "VTS_01_0.BUP");
        } else {
            EXPECT_TRUE(kvtest::WriteDvdFile((to / "VTS_01_0.IFO").string(), vts));
        }
        return to.string();
    }

    static bool s_authored;
};

bool DvdDamagedFolder::s_authored = false;

TEST_P(DvdDamagedFolder, LayoutAndCellsFailWithTheFileAndFaultNamed)
{
    ASSERT_TRUE(s_authored);
    const kvtest::DvdDamageCase& c = GetParam();
    const std::string folder = DamagedCopy(c);
    ASSERT_FALSE(HasFailure());
    KvDvdLayout layout;
    EXPECT_EQ(KV_DVD_DAMAGED, KvReadDvdLayout(folder.c_str(), &layout));
    EXPECT_EQ(0u, layout.titles);
    EXPECT_STREQ(c.reason, layout.damage);
    // Title 1 is in every damaged part; title 2 shares all of them but the title entry.
    KvDvdTitleCells cells;
    EXPECT_EQ(-1, KvReadDvdTitleCells(folder.c_str(), 1, &cells));
    EXPECT_EQ(c.damage == kvtest::DvdDamage::TitleNamesTitleSetZero ? 0 : -1,
              KvReadDvdTitleCells(folder.c_str(), 2, &cells));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DvdDamagedFolder, ::testing::ValuesIn(kvtest::DvdDamageCases()),
                         [](const ::testing::TestParamInfo<kvtest::DvdDamageCase>& info) {
                             return std::string(info.param.name);
                         });

// The intact copy beside them still reads, and says nothing of damage.
TEST(DvdIntactFolder, ReadsWithoutDamage)
{
    const std::string command = std::string(KV_DVD_FIXTURE_SCRIPT) + " " + KV_DVD_FIXTURE_DIR "/intact";
    ASSERT_EQ(0, std::system(command.c_str()));
    KvDvdLayout layout;
    ASSERT_EQ(0, KvReadDvdLayout(KV_DVD_FIXTURE_DIR "/intact/VIDEO_TS", &layout));
    EXPECT_EQ(2u, layout.titles);
    EXPECT_STREQ("", layout.damage);
}

}  // namespace

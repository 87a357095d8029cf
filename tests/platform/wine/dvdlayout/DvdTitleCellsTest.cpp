// Where the authored fixture's chapters lie in its VOB files, and what the packs there hold:
// chapter 2 of title 1 begins about 2 s into the title with a navigation pack, then MPEG-2
// video that starts with a sequence header, and both AC-3 streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "DvdTitleCells.h"
#include "platform/wine/dvdnav/DvdPack.h"

// A DVDOpen of a folder that is not there leaves libdvdread's small allocation behind.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdvdread.so\n";
}

namespace {

// The exit status of the authoring script is shared by the fixture's tests through a static flag.
// Each of them asserts it first, so a disc that was not authored is reported as that and not as a
// failed read.
class DvdTitleCellsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string command = std::string(KV_DVD_FIXTURE_SCRIPT) + " " + KV_DVD_FIXTURE_DIR;
        s_authored = std::system(command.c_str()) == 0;
    }
    static bool s_authored;
};

bool DvdTitleCellsTest::s_authored = false;

const char kFolder[] = KV_DVD_FIXTURE_DIR "/VIDEO_TS";

TEST_F(DvdTitleCellsTest, ChaptersCoverTheTitleInOrder)
{
    ASSERT_TRUE(s_authored);
    const struct {
        uint32_t title, chapters;
        double seconds;
    } authored[] = {{1, 3, 6.0}, {2, 2, 4.0}};
    for (const auto& a : authored) {
        SCOPED_TRACE(a.title);
        KvDvdTitleCells cells;
        ASSERT_EQ(0, KvReadDvdTitleCells(kFolder, a.title, &cells));
        EXPECT_EQ(1u, cells.titleSet);
        // A chapter may span several cells, so the chapter count is only a lower bound for the
        // cell count.
        ASSERT_GE(cells.cells, a.chapters);
        int64_t total = 0;
        uint32_t chapter = 0;
        for (uint32_t c = 0; c < cells.cells; ++c) {
            // From one cell to the next the chapter number may stay or go up by one: 1, 1, 2, 3
            // passes, while 1, 3 or 2, 1 fails.
            EXPECT_GE(cells.cell[c].chapter, chapter);
            EXPECT_LE(cells.cell[c].chapter, chapter + 1);
            chapter = cells.cell[c].chapter;
            EXPECT_LE(cells.cell[c].firstSector, cells.cell[c].lastSector);
            if (c > 0) {
                // lastSector is inclusive, so a neighbour without gap or overlap starts one sector
                // after it, and a cell of one sector has both numbers equal.
                EXPECT_EQ(cells.cell[c - 1].lastSector + 1, cells.cell[c].firstSector);
            }
            // Durations are in units of 100 ns: the 6 s of title 1 add up to about 60,000,000,
            // which the division by 1e7 below turns back into seconds.
            total += cells.cell[c].duration;
        }
        EXPECT_EQ(a.chapters, chapter);
        EXPECT_NEAR(a.seconds, total / 1e7, 0.1);
    }
    KvDvdTitleCells none;
    // Titles count from 1 and the disc has two, so 3 is the first number past the end.
    EXPECT_EQ(-1, KvReadDvdTitleCells(kFolder, 3, &none));
    EXPECT_EQ(-1, KvReadDvdTitleCells(KV_DVD_FIXTURE_DIR "/nothing", 1, &none));
}

TEST_F(DvdTitleCellsTest, ChapterTwoStartsWithANavigationPackAndAPicture)
{
    ASSERT_TRUE(s_authored);
    KvDvdTitleCells cells;
    ASSERT_EQ(0, KvReadDvdTitleCells(kFolder, 1, &cells));
    uint32_t c = 0;
    int64_t chapterStart = 0;
    // Adds up the cells before chapter 2. Afterwards c is the index of that chapter's first cell
    // and chapterStart is where it begins within the title.
    while (c < cells.cells && cells.cell[c].chapter < 2)
        chapterStart += cells.cell[c++].duration;
    // Without a chapter 2 the loop stops at c == cells.cells, and cell[c] below would lie past the
    // filled entries.
    ASSERT_LT(c, cells.cells);
    // dvdauthor puts the chapter on a picture group near 2 s.
    EXPECT_NEAR(2.0, chapterStart / 1e7, 0.5);

    KvDvdVobs* vobs = KvOpenDvdVobs(kFolder, cells.titleSet);
    ASSERT_NE(nullptr, vobs);
    const uint32_t count = 64;
    std::vector<uint8_t> blocks(count * KV_DVD_BLOCK_BYTES);
    ASSERT_EQ(int(count), KvReadDvdVobBlocks(vobs, cells.cell[c].firstSector, count, blocks.data()));
    KvCloseDvdVobs(vobs);

    std::vector<kv::DvdPacket> packets;
    // The first block is split by itself because it has to be the navigation pack; the loop below
    // goes on from block 1 and refills the same vector.
    ASSERT_TRUE(kv::SplitDvdPack(blocks.data(), KV_DVD_BLOCK_BYTES, packets));
    ASSERT_FALSE(packets.empty());
    uint32_t start = 0, end = 0;
    ASSERT_TRUE(kv::ReadVobuTimes(packets[0], &start, &end));
    EXPECT_LT(start, end);
    // The times run on the 90 kHz clock of MPEG, so half a second is a difference of 45000.
    EXPECT_LE(end - start, 90000u) << "a VOBU lasts at most a second";

    bool sawVideo = false, sequenceHeaderFirst = false;
    std::set<unsigned> ac3Streams;
    for (uint32_t b = 1; b < count; ++b) {
        ASSERT_TRUE(kv::SplitDvdPack(blocks.data() + b * KV_DVD_BLOCK_BYTES, KV_DVD_BLOCK_BYTES, packets)) << b;
        for (const kv::DvdPacket& p : packets) {
            // Only the first video packet is looked at. Its time is on the same clock as the
            // VOBU's start, and the size is tested before the four bytes of the start code 00 00
            // 01 B3 are read.
            if (p.kind == kv::DvdStreamKind::Video && !sawVideo) {
                sawVideo = true;
                ASSERT_TRUE(p.hasPts);
                EXPECT_EQ(int64_t(start), p.pts) << "the first picture shows at the VOBU's start";
                sequenceHeaderFirst = p.size >= 4 && p.payload[0] == 0 && p.payload[1] == 0 && p.payload[2] == 1 &&
                                      p.payload[3] == 0xB3;
            }
            if (p.kind == kv::DvdStreamKind::Ac3)
                ac3Streams.insert(p.number);
        }
    }
    EXPECT_TRUE(sawVideo);
    EXPECT_TRUE(sequenceHeaderFirst);
    // Comparing whole sets makes a missing stream fail as well as an unexpected third one.
    EXPECT_EQ((std::set<unsigned>{0, 1}), ac3Streams);
}

TEST(DvdPack, RefusesWhatIsNoPack)
{
    std::vector<kv::DvdPacket> packets;
    std::vector<uint8_t> block(KV_DVD_BLOCK_BYTES, 0);
    EXPECT_FALSE(kv::SplitDvdPack(block.data(), block.size(), packets));
    // A pack header whose packet claims more bytes than the block holds.
    const uint8_t header[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8, 0, 0, 1, 0xE0, 0x08, 0x00};
    // The pack header takes 14 bytes and the packet's start code and length field 6 more. The
    // length 0x0800 then claims 2048, so the packet would end at byte 2068 of a 2048-byte DVD
    // block.
    std::copy(std::begin(header), std::end(header), block.begin());
    EXPECT_FALSE(kv::SplitDvdPack(block.data(), block.size(), packets));
    // Ten bytes end inside the 14-byte pack header, so here the size alone has to cause the
    // refusal.
    EXPECT_FALSE(kv::SplitDvdPack(block.data(), 10, packets));
}

}  // namespace

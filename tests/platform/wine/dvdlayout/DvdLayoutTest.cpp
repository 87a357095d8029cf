// The layout libdvdread reads from the authored fixture: two titles, their chapters, lengths,
// picture and the two audio languages as authored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DvdLayout.h"

// libdvdread keeps a small allocation of a DVDOpen that fails (a folder that is not there);
// the leak checker of the sanitizer build is told it is the library's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdvdread.so\n";
}

namespace {

class DvdLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string command = std::string(KV_DVD_FIXTURE_SCRIPT) + " " + KV_DVD_FIXTURE_DIR;
        s_authored = std::system(command.c_str()) == 0;
    }
    static bool s_authored;
};

bool DvdLayoutTest::s_authored = false;

struct TitleCase {
    uint32_t chapters;
    uint32_t seconds;
};

TEST_F(DvdLayoutTest, AuthoredTitlesChaptersLengthsAndLanguages)
{
    ASSERT_TRUE(s_authored);
    KvDvdLayout layout;
    ASSERT_EQ(0, KvReadDvdLayout(KV_DVD_FIXTURE_DIR "/VIDEO_TS", &layout));
    ASSERT_EQ(2u, layout.titles);
    const TitleCase authored[] = {{3, 6}, {2, 4}};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const KvDvdTitle& t = layout.title[i];
        EXPECT_EQ(authored[i].chapters, t.chapters);
        // The program's length to the frame: the authored seconds, give or take one frame.
        const double length = t.hours * 3600.0 + t.minutes * 60.0 + t.seconds + t.frames / 25.0;
        EXPECT_NEAR(authored[i].seconds, length, 0.1);
        EXPECT_EQ(25u, t.framesPerSecond);
        EXPECT_EQ(720u, t.width);
        EXPECT_EQ(576u, t.height);
        EXPECT_EQ(50u, t.fieldRate);
        ASSERT_EQ(2u, t.audioStreams);
        EXPECT_EQ(0x0409u, t.audioLanguage[0]);
        EXPECT_EQ(0x0407u, t.audioLanguage[1]);
        EXPECT_EQ(0u, t.audioFormat[0]);  // AC3
        EXPECT_EQ(1u, t.audioChannels[0]);  // the sine sources are mono
        EXPECT_EQ(48000u, t.audioFrequency[0]);
        EXPECT_EQ(0u, t.subpictures);
    }
}

TEST_F(DvdLayoutTest, FolderWithoutDiscIsRefused)
{
    KvDvdLayout layout;
    EXPECT_EQ(-1, KvReadDvdLayout(KV_DVD_FIXTURE_DIR "/no-such-folder", &layout));
    EXPECT_EQ(0u, layout.titles);
}

TEST(DvdLanguageId, IsoCodesToLanguageIds)
{
    EXPECT_EQ(0x0409u, KvDvdLanguageId(('e' << 8) | 'n'));
    EXPECT_EQ(0x0407u, KvDvdLanguageId(('d' << 8) | 'e'));
    EXPECT_EQ(0x0411u, KvDvdLanguageId(('j' << 8) | 'a'));
    EXPECT_EQ(0u, KvDvdLanguageId(('x' << 8) | 'x'));
    EXPECT_EQ(0u, KvDvdLanguageId(0));
}

}  // namespace

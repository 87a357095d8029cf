/*
 * Checks the planning of silence ahead of a late first sample: a predicate says whether silence is
 * wanted, and a planner cuts the gap before the first sample into back-to-back chunks that fit a
 * buffer. Times are in 100 ns units, so 10000000 is one second. The planner is given the gap's two
 * ends, the buffer size, the byte rate and the block size.
 */
#include <gtest/gtest.h>

#include "filters/audio/pcm/LeadingSilence.h"

using namespace sonquill;

TEST(LeadingSilence, FirstSampleAtTwoAndAHalfSecondsGetsThreeChunks)
{
    // 44100 Hz stereo 16-bit, one-second buffers of 176400 bytes.
    std::vector<SilenceChunk> chunks = PlanLeadingSilence(0, 25000000, 176400, 176400, 4);
    ASSERT_EQ(3u, chunks.size());
    EXPECT_EQ(0, chunks[0].start);
    EXPECT_EQ(10000000, chunks[0].stop);
    EXPECT_EQ(176400u, chunks[0].bytes);
    EXPECT_EQ(10000000, chunks[1].start);
    EXPECT_EQ(20000000, chunks[1].stop);
    EXPECT_EQ(176400u, chunks[1].bytes);
    EXPECT_EQ(20000000, chunks[2].start);
    EXPECT_EQ(25000000, chunks[2].stop);
    // Only 0.5 s is left for the last chunk: 5000000 x 176400 / 10^7 = 88200 bytes, half a buffer.
    EXPECT_EQ(88200u, chunks[2].bytes);
}

TEST(LeadingSilence, WhoGetsSilence)
{
    EXPECT_TRUE(WantsLeadingSilence(25000000, true, 0));
    EXPECT_TRUE(WantsLeadingSilence(50000000, true, 0));
    EXPECT_FALSE(WantsLeadingSilence(60000000, true, 0));
    EXPECT_FALSE(WantsLeadingSilence(25000000, false, 0));
    EXPECT_FALSE(WantsLeadingSilence(25000000, true, 20000000));
    // A gap of at most 0.1 s is not filled.
    EXPECT_TRUE(PlanLeadingSilence(0, 800000, 176400, 176400, 4).empty());
    EXPECT_TRUE(PlanLeadingSilence(0, 1000000, 176400, 176400, 4).empty());
    // One unit past 0.1 s is enough for a chunk, so the limit itself counts as too short.
    EXPECT_EQ(1u, PlanLeadingSilence(0, 1000001, 176400, 176400, 4).size());
}

TEST(LeadingSilence, ChunksFollowTheBufferSizeAndWholeBlocks)
{
    // 22050 Hz mono 16-bit (44100 B/s) with buffers of 102400 bytes: 2.3219... s chunks.
    std::vector<SilenceChunk> chunks = PlanLeadingSilence(0, 30000000, 102400, 44100, 2);
    ASSERT_EQ(2u, chunks.size());
    // 102400 x 10^7 / 44100 = 23219954.6, cut to whole units.
    EXPECT_EQ(23219954, chunks[0].stop);
    // 23219954 * 44100 / 10^7 = 102399.99...: rounded down to whole blocks.
    EXPECT_EQ(102398u, chunks[0].bytes);
    EXPECT_EQ(30000000, chunks[1].stop);
    EXPECT_EQ(0u, chunks[1].bytes % 2);
    EXPECT_EQ(29900u, chunks[1].bytes);  // 0.6780046 s at 44100 B/s
}

TEST(LeadingSilence, DegenerateRatesPlanNothing)
{
    // A zero byte rate, block size or buffer size gives an empty plan, with no division by zero or
    // endless chunks.
    EXPECT_TRUE(PlanLeadingSilence(0, 25000000, 176400, 0, 4).empty());
    EXPECT_TRUE(PlanLeadingSilence(0, 25000000, 176400, 176400, 0).empty());
    EXPECT_TRUE(PlanLeadingSilence(0, 25000000, 0, 176400, 4).empty());
}

// The rate side of the rate-distortion decision: the token costs a coding pass leaves and the
// block-bit estimate along the analysis scan, against hand-worked blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6FrameBody.h"
#include "codecs/vp6/Vp6ModeDecision.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"

namespace {

class Vp6BlockBitsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vp6GlobalInit();
        Vp6ResetTokenCosts(&m_e);
        for (int i = 0; i < 64; ++i)
            m_e.analysisScan[i] = Vp6ZigZag[i];
        std::memset(m_levels, 0, sizeof(m_levels));
    }
    Vp6Encoder m_e = {};
    int16_t m_levels[64];
};

// Without counts every token costs 4 bits and a zero run 3: a zero block is a zero DC and an
// end of block at index 1.
TEST_F(Vp6BlockBitsFixture, EmptyBlockIsAZeroDcAndAnEndOfBlock)
{
    uint32_t rate = 10;
    EXPECT_EQ(Vp6EstimateBlockBits(&m_e, m_levels, 0, &rate), 1);
    EXPECT_EQ(rate, 10u + 256 + 256);
}

// DC 1, then zeros at scan 1 and 2, then 3 at scan 3: One (+ sign), a run of two (token and
// run length), Three (+ sign), end of block at 4.
TEST_F(Vp6BlockBitsFixture, RunsAndValuesCostTheirTokensAndExtraBits)
{
    m_levels[0] = 1;
    m_levels[Vp6ZigZag[3]] = -3;
    uint32_t rate = 0;
    EXPECT_EQ(Vp6EstimateBlockBits(&m_e, m_levels, 1, &rate), 4);
    EXPECT_EQ(rate, (256u + 64) + (256 + 192) + (256 + 64) + 256);
    // A value in the last position leaves no end of block.
    std::memset(m_levels, 0, sizeof(m_levels));
    m_levels[Vp6ZigZag[63]] = 67;  // Cat6 from 67: 12 extra bits with the sign
    rate = 0;
    EXPECT_EQ(Vp6EstimateBlockBits(&m_e, m_levels, 0, &rate), 64);
    EXPECT_EQ(rate, 256u + (256 + 192) + (256 + 12 * 64));
}

// After a pass the costs follow the counted frequencies: about 64 x log2(1/share) per token,
// tokens never seen get the dearest cost, empty groups the defaults.
TEST_F(Vp6BlockBitsFixture, TokenCostsFollowTheCountsOfThePass)
{
    m_e.dcCounts[0][Vp6ZeroToken] = 300;
    m_e.dcCounts[0][Vp6OneToken] = 100;
    Vp6EstimateTokenBits(&m_e);
    EXPECT_NEAR(m_e.dcTokenCost[0][Vp6ZeroToken], 64 * std::log2(400.0 / 300.0), 2.0);
    EXPECT_NEAR(m_e.dcTokenCost[0][Vp6OneToken], 64 * std::log2(4.0), 2.0);
    EXPECT_GT(m_e.dcTokenCost[0][Vp6TwoToken], 64 * 7);
    EXPECT_EQ(m_e.dcTokenCost[1][Vp6ZeroToken], 256);
    EXPECT_EQ(m_e.runTokenCost[1][5], 192);
    // A token that is all of its group still costs something.
    m_e.acCounts[0][0][0][Vp6EobToken] = 1000;
    Vp6EstimateTokenBits(&m_e);
    EXPECT_GE(m_e.acTokenCost[0][0][0][Vp6EobToken], 1);
    EXPECT_LE(m_e.acTokenCost[0][0][0][Vp6EobToken], 2);
}

// The finest quantisers weigh rate least: lambda divided by 2, 1, 2, 4 at 60..63.
TEST(Vp6RateDistortion, FinestQuantisersDivideLambda)
{
    EXPECT_EQ(Vp6QLambdaDivisor(0), 1u);
    EXPECT_EQ(Vp6QLambdaDivisor(59), 1u);
    EXPECT_EQ(Vp6QLambdaDivisor(60), 2u);
    EXPECT_EQ(Vp6QLambdaDivisor(61), 1u);
    EXPECT_EQ(Vp6QLambdaDivisor(62), 2u);
    EXPECT_EQ(Vp6QLambdaDivisor(63), 4u);
}

}  // namespace

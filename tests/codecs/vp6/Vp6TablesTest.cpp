// Format tables: stated lengths and invariants, and the rows the format descriptions state.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"

namespace {

// Pins the shape and content of the codec's constant tables, so an edit that drops, repeats or
// misplaces an entry fails here. Count feeds the length checks, which need no set-up because sizes
// are known at compile time. The later tests read values: filter sums, ordering, then spot rows of
// the cost and token tables, each after its own Vp6GlobalInit call.
template <typename T, size_t N>
constexpr size_t Count(const T (&)[N])
{
    // Removing every array dimension from T counts scalars across all levels: a [17][8][4] table
    // gives 544, not 17.
    return sizeof(T[N]) / sizeof(std::remove_all_extents_t<T>);
}

TEST(Vp6Tables, StatedLengths)
{
    EXPECT_EQ(Count(Vp6ModeReference), 10u);
    EXPECT_EQ(Count(Vp6DefaultModeStats), 3u * 2 * 10);
    // This is a size in bytes, so a wider element type fails the check even if the number of
    // entries stays the same.
    EXPECT_EQ(sizeof(Vp6PredefinedModeStats), 960u);
    EXPECT_EQ(Count(Vp6DefaultVectorShortTree), 14u);
    EXPECT_EQ(Count(Vp6DefaultVectorLongBits), 16u);
    EXPECT_EQ(Count(Vp6VectorUpdateProbs), 34u);
    EXPECT_EQ(Count(Vp6CandidateOffsets), 24u);
    EXPECT_EQ(Count(Vp6DcUpdateProbs), 22u);
    EXPECT_EQ(Count(Vp6RunUpdateProbs), 28u);
    EXPECT_EQ(Count(Vp6DefaultRunProbs), 28u);
    EXPECT_EQ(Count(Vp6ReorderUpdateProbs) - 1, 63u);  // positions 1..63
    EXPECT_EQ(Count(Vp6DefaultScanReorder), 64u);
    EXPECT_EQ(sizeof(Vp6AcUpdateProbs), 396u);
    EXPECT_EQ(Count(Vp6DcContextCoeffs), 30u);
    EXPECT_EQ(Count(Vp6DcStep), 64u);
    EXPECT_EQ(Count(Vp6AcStep), 64u);
    EXPECT_EQ(Count(Vp6DcRounding), 64u);
    EXPECT_EQ(Count(Vp6AcRounding), 64u);
    EXPECT_EQ(Count(Vp6DcZeroBin), 64u);
    EXPECT_EQ(Count(Vp6AcZeroBin), 64u);
    EXPECT_EQ(Count(Vp6RunBoostPercent), 64u);
    EXPECT_EQ(Count(Vp6LoopFilterLimits), 64u);
    EXPECT_EQ(Count(Vp6BilinearTaps), 16u);
    EXPECT_EQ(Count(Vp6FourTapFilters), 17u * 8 * 4);
    EXPECT_EQ(Count(Vp6BitCostTable), 256u);
}

TEST(Vp6Tables, EveryFilterRowSumsTo128)
{
    for (int set = 0; set < 17; ++set)
        for (int fraction = 0; fraction < 8; ++fraction) {
            // With taps summing to 128, a flat area keeps its value after the rounding shift: (128
            // * p + 64) >> 7 is p.
            const int16_t *t = Vp6FourTapFilters[set][fraction];
            EXPECT_EQ(t[0] + t[1] + t[2] + t[3], 128) << "set " << set << " fraction " << fraction;
        }
    for (const auto &taps : Vp6BilinearTaps)
        EXPECT_EQ(taps[0] + taps[1], 128);
}

TEST(Vp6Tables, OrdersAndSteps)
{
    // Sorting a copy and comparing it with 0..63 proves a permutation, since a repeated position
    // would also leave another one out.
    std::vector<int> zigzag(Vp6ZigZag, Vp6ZigZag + 64);
    std::sort(zigzag.begin(), zigzag.end());
    std::vector<int> identity(64);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(zigzag, identity);
    EXPECT_TRUE(std::is_sorted(Vp6DefaultScanReorder, Vp6DefaultScanReorder + 64));
    EXPECT_EQ(Vp6DefaultScanReorder[63], 15);
    // The quantiser steps and filter limits never grow with the index (0 is the coarsest).
    EXPECT_TRUE(std::is_sorted(Vp6DcStep, Vp6DcStep + 64, std::greater<int>()));
    EXPECT_TRUE(std::is_sorted(Vp6AcStep, Vp6AcStep + 64, std::greater<int>()));
    EXPECT_TRUE(std::is_sorted(Vp6LoopFilterLimits, Vp6LoopFilterLimits + 64, std::greater<int>()));
    EXPECT_EQ(Vp6AcStep[63], 1);
    EXPECT_EQ(Vp6AcRounding[63], 2);
}

TEST(Vp6Tables, BitCostRows)
{
    Vp6GlobalInit();
    // Costs are in 1/256 bit, about 256 more per halving: 128 gives 255, 16 gives 1023. Entry 0
    // shares the cost of 1, as its logarithm would be infinite.
    const std::pair<int, uint32_t> rows[] = {{0, 2047}, {1, 2047}, {2, 1791}, {3, 1641}, {4, 1535}, {8, 1279},
                                             {16, 1023}, {128, 255}, {200, 90}, {254, 1}, {255, 1}};
    for (const auto &row : rows)
        EXPECT_EQ(Vp6BitCostTable[row.first], row.second) << row.first;
}

TEST(Vp6Tables, TokenTableEnds)
{
    Vp6GlobalInit();
    // The offset moves -2048..2047 to slots 0..4095.
    auto at = [](int v) { return Vp6TokenTable[v + 2048]; };
    EXPECT_EQ(at(0).token, Vp6ZeroToken);
    EXPECT_EQ(at(-3).token, Vp6ThreeToken);
    EXPECT_EQ(at(-3).extra, 1);
    EXPECT_EQ(at(67).token, Vp6Cat6Token);
    EXPECT_EQ(at(67).extra, 0);
    EXPECT_EQ(at(66).token, Vp6Cat5Token);
    // Extra holds the distance from the category's base above a sign bit in bit 0: 66 gives 31 <<
    // 1 = 62.
    EXPECT_EQ(at(66).extra, (66 - 35) << 1);
    EXPECT_EQ(at(2047).token, Vp6Cat6Token);
    EXPECT_EQ(at(2047).extra, (2047 - 67) << 1);
    EXPECT_EQ(at(-2048).extra, ((2048 - 67) << 1) | 1);
    EXPECT_LT(2048 - 67, 1 << 11);  // fits the eleven value bits
}

}  // namespace

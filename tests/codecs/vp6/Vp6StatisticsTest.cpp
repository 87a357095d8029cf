// The second pass over statistics files that no first pass wrote: rows with "inf", "nan" or
// values far past any frame's are refused with the rows after them, untrustworthy totals make
// the pass code as a single pass, and in every case the frames are coded (the sanitised tree
// stops at any undefined arithmetic on the way).
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "codecs/vp6/Vp6EncoderLife.h"
#include "codecs/vp6/Vp6FrameLevel.h"
#include "codecs/vp6/Vp6Settings.h"
#include "codecs/vp6/Vp6Statistics.h"
#include "tests/codecs/vp6/Vp6DamagedStatistics.h"
#include "tests/support/TestScratch.h"

namespace kvtest {
namespace {

const char kHeader[] = "header line\n";

struct RowCase {
    const char *text;
    int result;
};

TEST(Vp6StatisticsRow, FieldsOutsideWhatAFrameHoldsAreRefused)
{
    const std::string good = Vp6StatisticsRows().substr(0, Vp6StatisticsRows().find('\n') + 1);
    const RowCase cases[] = {
        {good.c_str(), 0},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14", 0},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13", -2},             // a field short
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", -2},       // one too many
        {"1 2 3 4 5 6 inf 8 9 10 11 12 13 14", -2},
        {"1 2 3 4 5 6 7 -inf 9 10 11 12 13 14", -2},
        {"1 2 3 4 5 6 7 8 nan 10 11 12 13 14", -2},
        {"1 2 3 4 5 6 7 8 9 1e300 11 12 13 14", -2},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 1e13", -2},        // past the largest plausible value
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 1e12", 0},
        {"1 99999999999 3 4 5 6 7 8 9 10 11 12 13 14", -2},  // past the integers
        {"1 2 3 x 5 6 7 8 9 10 11 12 13 14", -2},
    };
    for (const RowCase &c : cases) {
        Vp6StatisticsRecord r = {};
        r.frame = -5;
        EXPECT_EQ(c.result, Vp6ParseStatisticsRow(c.text, &r)) << c.text;
        if (c.result != 0) {
            EXPECT_EQ(-5, r.frame) << "a refused row is left as it was: " << c.text;
        }
    }
    Vp6StatisticsRecord r = {};
    ASSERT_EQ(0, Vp6ParseStatisticsRow("7 0 1 0 120.5 14520.25 800 1200 2 1 1 50 30 10", &r));
    EXPECT_EQ(7, r.frame);
    EXPECT_EQ(1, r.key);
    EXPECT_EQ(120.5, r.bitsPerMb);
    EXPECT_EQ(10.0, r.goldenPct);
}

class Vp6DamagedStatistics : public ::testing::TestWithParam<Vp6StatisticsCase> {};

TEST_P(Vp6DamagedStatistics, SecondPassCodesEveryFrame)
{
    const Vp6StatisticsCase &c = GetParam();
    const CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok());
    const int width = 64, height = 48;
    Vp6Settings s;
    Vp6DefaultSettings(&s, scratch.Path().c_str(), false);
    ASSERT_NE(0, s.FirstPassFile[0]);
    std::ofstream(s.FirstPassFile, std::ios::binary | std::ios::trunc) << kHeader << c.rows;
    std::ofstream(std::string(s.FirstPassFile) + ".sst", std::ios::binary | std::ios::trunc) << kHeader << c.totals;
    s.FrameSize = (width << 16) | height;
    s.FrameRate = 30;
    s.Profile = 4;
    s.Mode = 4;
    s.TargetBitRate = 200;
    s.KeyFrameFrequency = 10;
    Vp6Encoder *e = nullptr;
    ASSERT_EQ(0, Vp6EncoderCreate(&e, &s));
    EXPECT_EQ(c.refused ? 0 : 2, e->passNumber);
    std::vector<uint8_t> y(width * height), u(width * height / 4, 128), v(width * height / 4, 128), out(1 << 18);
    int coded = 0;
    for (int f = 0; f < 20; ++f) {
        for (int i = 0; i < width * height; ++i)
            y[i] = uint8_t((i % width + 2 * f) * 3 + (i / width) * 5);
        const Vp6InputPlanes in = {y.data(), u.data(), v.data(), width, width / 2, width, height};
        int key = 0;
        const uint32_t n = Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key);
        ASSERT_LE(n, out.size());
        coded += n > 0;
        EXPECT_GE(e->frameBitsAverage, 0) << "frame " << f;
    }
    EXPECT_GT(coded, 10);
    Vp6EncoderDestroy(&e);
}

INSTANTIATE_TEST_SUITE_P(Files, Vp6DamagedStatistics, ::testing::ValuesIn(Vp6DamagedStatisticsCases()),
                         [](const ::testing::TestParamInfo<Vp6StatisticsCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kvtest

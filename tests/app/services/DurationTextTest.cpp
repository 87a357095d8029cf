/*
 * Tables of cases check the conversions between durations and clock text in both directions:
 * seconds or 100-nanosecond units to text, and text back to seconds. Each table feeds a
 * parameterised test, so a new case is one more row. Two plain tests add what the tables do not
 * hold: null text, and a round trip in which the formatter's output goes through the parser.
 */
#include "app/services/DurationText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct SecondsCase {
    double seconds;
    const char* text;
};

class FormatSecondsTest : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(FormatSecondsTest, TruncatesEachPartTowardZero)
{
    EXPECT_EQ(GetParam().text, FormatSeconds(GetParam().seconds));
}

// Every part carries the sign: -3723 is -(3600 + 2 x 60 + 3), hence "-01:-02:-03". Hours are not
// wrapped at a day, so 360000 / 3600 shows as 100, and NaN formats as zero.
INSTANTIATE_TEST_SUITE_P(Table, FormatSecondsTest,
                         ::testing::Values(SecondsCase{3723.9, "01:02:03"}, SecondsCase{59.999, "00:00:59"},
                                           SecondsCase{360000, "100:00:00"}, SecondsCase{359999, "99:59:59"},
                                           SecondsCase{0, "00:00:00"}, SecondsCase{-5, "00:00:-05"},
                                           SecondsCase{-3723, "-01:-02:-03"}, SecondsCase{86399.5, "23:59:59"},
                                           SecondsCase{std::numeric_limits<double>::quiet_NaN(), "00:00:00"}));

struct DurationCase {
    int64_t time;
    const char* text;
};

class FormatDurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationTest, FormatsHundredNanosecondUnits)
{
    EXPECT_EQ(GetParam().text, FormatDuration(GetParam().time));
    // The old content shows that this overload replaces the string instead of appending to it.
    std::string out = "stale";
    FormatDuration(out, GetParam().time);
    EXPECT_EQ(GetParam().text, out);
}

// One second is 10,000,000 units: 620000000 is 62 seconds, and 9999999 falls one unit short of the
// first second.
INSTANTIATE_TEST_SUITE_P(Table, FormatDurationTest,
                         ::testing::Values(DurationCase{36000000000LL, "01:00:00"}, DurationCase{0, "00:00:00"},
                                           DurationCase{-50000000LL, "00:00:-05"},
                                           DurationCase{3600000000000LL, "100:00:00"},
                                           DurationCase{9999999, "00:00:00"}, DurationCase{620000000, "00:01:02"}));

struct ParseCase {
    const char* text;
    double seconds;
};

class ParseDurationTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDurationTest, ReadsHoursMinutesSeconds)
{
    EXPECT_EQ(GetParam().seconds, ParseDuration(GetParam().text)) << '"' << GetParam().text << '"';
}

// The first number is always hours, so "5" is 5 x 3600. Runs of separators count as one, a field
// without digits is zero and a fourth field is ignored. Fields may exceed 59: 99 x 3600 + 99 x 60
// + 99 = 362439. 1193046:28:15 is exactly 4294967295, the largest 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDurationTest,
    ::testing::Values(ParseCase{"1:02:03", 3723}, ParseCase{" 1 02 03 ", 3723}, ParseCase{"1:30", 5400},
                      ParseCase{"5", 18000}, ParseCase{"0:90:0", 5400}, ParseCase{"1.5:0:0", 3600}, ParseCase{"", 0},
                      ParseCase{"1:2:3:4", 3723}, ParseCase{"::1", 3600}, ParseCase{"1 :: 2", 3720},
                      ParseCase{"-1:00:00", -3600}, ParseCase{"00:00:-5", -5}, ParseCase{"+2", 7200},
                      ParseCase{"abc", 0}, ParseCase{"1:x:5", 3605}, ParseCase{"99:99:99", 362439},
                      ParseCase{"FULL", 0}, ParseCase{"\t01:00:00\r\n", 3600},
                      // Eight characters that the parameter list accepts: 3600 x 99999999 needs more
                      // than 32 bits, so the sum is clamped instead of wrapping.
                      ParseCase{"99999999", static_cast<double>(kParseDurationLimit)},
                      ParseCase{"-9999999", -static_cast<double>(kParseDurationLimit)},
                      ParseCase{"99999999999999999999:99999999999999999999", static_cast<double>(kParseDurationLimit)},
                      ParseCase{"1193046:28:15", 4294967295.0}, ParseCase{"1193046:28:14", 4294967294.0}));

TEST(ParseDuration, NullTextIsZero)
{
    EXPECT_EQ(0.0, ParseDuration(nullptr));
}

TEST(ParseDuration, RoundTripsFormatSeconds)
{
    // Whole seconds only, because formatting drops the fraction.
    for (double s : {0.0, 1.0, 59.0, 3599.0, 3723.0, 86400.0, 359999.0})
        EXPECT_EQ(s, ParseDuration(FormatSeconds(s).c_str())) << s;
}

} // namespace

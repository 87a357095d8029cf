// Statistics files of a second pass that are not what a first pass writes: rows holding
// "inf" or values far beyond any frame's, totals that cannot be trusted. Each once reached
// undefined arithmetic in the second pass; they are kept for the regression tests and as
// fuzzing seeds (the harness's first byte picks the settings, its first line is the totals
// row, the rest the frame rows).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kvtest {

// A row as the first pass prints it, with the fields given as text.
inline std::string Vp6StatisticsRow(int frame, int count, int key, int golden, const std::vector<std::string> &values)
{
    char head[64];
    std::snprintf(head, sizeof head, "%8d %8d %8d %8d", frame, count, key, golden);
    std::string row = head;
    for (const std::string &v : values)
        row += " " + std::string(12 - (v.size() < 12 ? v.size() : 12), ' ') + v;
    return row + " \n";
}

// Twenty frames: a key frame every ten, bits, errors, motion and golden use in plausible
// ranges, `damaged` put into the intra and inter errors of frames 3 to 6.
inline std::string Vp6StatisticsRows(const std::string &damaged = std::string())
{
    std::string rows;
    for (int i = 0; i < 20; ++i) {
        const bool key = i % 10 == 0, hit = !damaged.empty() && i >= 3 && i <= 6;
        const std::string inter = hit ? damaged : std::to_string(key ? 1800 : 300 + 10 * i) + ".0000";
        const std::string intra = hit ? damaged : std::to_string(1500 + 5 * i) + ".0000";
        rows += Vp6StatisticsRow(i, 0, key, i % 5 == 0, {key ? "300.0000" : "40.0000", "1600.0000", inter, intra,
                                                         "3.0000", "1.5000", "1.0000", "60.0000", "35.0000", "12.0000"});
    }
    return rows;
}

inline std::string Vp6StatisticsTotals(const std::string &bitsPerMb = "60.0000", int count = 20)
{
    return Vp6StatisticsRow(0, count, 2, 4, {bitsPerMb, "3600.0000", "480.0000", "1550.0000", "3.0000", "1.5000",
                                             "1.0000", "60.0000", "35.0000", "12.0000"});
}

struct Vp6StatisticsCase {
    const char *name;
    std::string totals;  // the row of the totals file
    std::string rows;    // the rows of the statistics file
    bool refused;        // the second pass codes as a single pass
};

inline std::vector<Vp6StatisticsCase> Vp6DamagedStatisticsCases()
{
    return {
        {"Plausible", Vp6StatisticsTotals(), Vp6StatisticsRows(), false},
        // Found: inf in the errors reached the golden boost's conversion to an integer.
        {"InfiniteErrors", Vp6StatisticsTotals(), Vp6StatisticsRows("inf"), false},
        // Found: errors of 1e300 overflowed the section sums and the frame targets.
        {"HugeErrors", Vp6StatisticsTotals(), Vp6StatisticsRows("1e300"), false},
        {"NotANumber", Vp6StatisticsTotals(), Vp6StatisticsRows("nan"), false},
        // Found: totals of inf bits per macroblock gave an infinite rate for the whole clip.
        {"InfiniteTotals", Vp6StatisticsTotals("inf"), Vp6StatisticsRows(), true},
        {"HugeTotals", Vp6StatisticsTotals("1e308"), Vp6StatisticsRows(), true},
        {"TotalsWithoutFrames", Vp6StatisticsTotals("60.0000", 0), Vp6StatisticsRows(), true},
        {"FrameCountPastTheIntegers", Vp6StatisticsTotals().replace(9, 8, "99999999999"), Vp6StatisticsRows(), true},
    };
}

}  // namespace kvtest

// Timing pieces the Windows benchmark programs share: seconds between two performance
// counter readings, and the shortest and median of a set of runs.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace kvbench {

// The runs of this machine differ by about 10%: the shortest and the median are reported.
struct Spread {
    double best = 0, median = 0;
};

inline Spread SpreadOf(std::vector<double> times)
{
    Spread spread;
    if (times.empty())
        return spread;
    std::sort(times.begin(), times.end());
    spread.best = times.front();
    spread.median = times[times.size() / 2];
    return spread;
}

inline double Seconds(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

}  // namespace kvbench

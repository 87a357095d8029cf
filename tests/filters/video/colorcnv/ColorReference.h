// Reference arithmetic of the colour converters, written from the formulas alone (no tables,
// no lanes), and the processor-feature records the tests force.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/video/colorcnv/CpuFeatures.h"

namespace kvtest {

struct Bgr {
    int b, g, r;
};

inline int FloorDiv(long long n, long long d) { return int(n >= 0 ? n / d : -((-n + d - 1) / d)); }
inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Integer planar member: c(k, d) = floor(k * d + 0.5), k as a single-precision value.
inline int Term(float k, int d) { return int(std::floor(double(k) * d + 0.5)); }
inline Bgr IntegerPixel(int y, int u, int v)
{
    const int ly = Term(1.164f, y - 16);
    return {Clamp255(ly + Term(2.018f, u - 128)), Clamp255(ly + Term(-0.391f, u - 128) + Term(-0.813f, v - 128)),
            Clamp255(ly + Term(1.596f, v - 128))};
}

// MMX and SSE planar members: 6-bit coefficients.
inline Bgr SixBitPixel(int y, int u, int v)
{
    const int ly = 74 * (y - 16);
    return {Clamp255(FloorDiv(ly + 129 * (u - 128), 64)), Clamp255(FloorDiv(ly - 25 * (u - 128) - 52 * (v - 128), 64)),
            Clamp255(FloorDiv(ly + 102 * (v - 128), 64))};
}

// Packed YUY2: 14-bit coefficients on doubled chroma.
inline Bgr Yuy2Pixel(int y, int ud, int vd)
{
    const long long ly = 19077LL * (y - 16) + 8192;
    return {Clamp255(FloorDiv(ly + 16525LL * ud, 16384)), Clamp255(FloorDiv(ly - 3209LL * ud - 6660LL * vd, 16384)),
            Clamp255(FloorDiv(ly + 13075LL * vd, 16384))};
}

struct CpuCase {
    const char *name;
    kv::colorcnv::CpuFeatures cpu;
};

// Every record the tests force: nothing, MMX, MMX + SSE, MMX + SSE + SSE2.
inline std::vector<CpuCase> CpuCases()
{
    kv::colorcnv::CpuFeatures none, mmx, sse, sse2;
    mmx.mmx = true;
    sse.mmx = sse.sse = true;
    sse2.mmx = sse2.sse = sse2.sse2 = true;
    return {{"none", none}, {"mmx", mmx}, {"sse", sse}, {"sse2", sse2}};
}

// True when this machine (and build) can run the record's variants.
inline bool MachineRuns(const kv::colorcnv::CpuFeatures &want)
{
    const kv::colorcnv::CpuFeatures have = kv::colorcnv::DetectCpuFeatures();
    return (!want.mmx || have.mmx) && (!want.sse || have.sse) && (!want.sse2 || have.sse2);
}

inline std::string CpuName(const testing::TestParamInfo<CpuCase> &info) { return info.param.name; }

}  // namespace kvtest

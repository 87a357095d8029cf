// Whole-picture conversions at 720 x 576 with each processor record forced: the integer,
// MMX and SSE planar converters, the portable and MMX YUY2 converters, and the row copies.
// The bytes per second are those of the output picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "filters/video/colorcnv/ColorConvert.h"

using namespace kv::colorcnv;

namespace {

const int kWidth = 720, kHeight = 576;

std::vector<uint8_t> Random(size_t n)
{
    std::mt19937 rng(42);
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = uint8_t(rng());
    return v;
}

CpuFeatures Record(int level)
{
    CpuFeatures cpu;
    cpu.mmx = level >= 1;
    cpu.sse = level >= 2;
    cpu.sse2 = level >= 3;
    return cpu;
}

const char *kLevelNames[] = {"portable", "mmx", "sse", "sse2"};

bool Runs(benchmark::State &state, const CpuFeatures &want)
{
    const CpuFeatures have = DetectCpuFeatures();
    if ((want.mmx && !have.mmx) || (want.sse && !have.sse) || (want.sse2 && !have.sse2)) {
        state.SkipWithError("the processor lacks this variant");
        return false;
    }
    state.SetLabel(kLevelNames[state.range(0)]);
    return true;
}

// range(0): variant level; range(1): output bits.
void BM_Planar(benchmark::State &state)
{
    const CpuFeatures cpu = Record(int(state.range(0)));
    if (!Runs(state, cpu))
        return;
    const int bits = int(state.range(1));
    const std::vector<uint8_t> in = Random(size_t(kWidth) * kHeight * 3 / 2);
    const size_t stride = DibStride(kWidth, bits);
    std::vector<uint8_t> out(stride * kHeight);
    const uint8_t *y = in.data(), *u = y + size_t(kWidth) * kHeight, *v = u + size_t(kWidth) * kHeight / 4;
    for (auto _ : state) {
        ConvertPlanar(y, u, v, kWidth, kHeight, out.data(), stride, bits, cpu);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_Planar)->ArgsProduct({{0, 1, 2}, {24, 32}});

void BM_Yuy2(benchmark::State &state)
{
    const CpuFeatures cpu = Record(int(state.range(0)));
    if (!Runs(state, cpu))
        return;
    const int bits = int(state.range(1));
    const std::vector<uint8_t> in = Random(size_t(kWidth) * 2 * kHeight);
    const size_t stride = DibStride(kWidth, bits);
    std::vector<uint8_t> out(stride * kHeight);
    for (auto _ : state) {
        ConvertYuy2(in.data(), size_t(kWidth) * 2, kWidth, kHeight, out.data(), stride, bits, cpu);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_Yuy2)->ArgsProduct({{0, 1}, {24, 32}});

// Equal depths: every row through the fast row copy (rows 16-byte aligned at 32 bits).
void BM_RowCopy(benchmark::State &state)
{
    const CpuFeatures cpu = Record(int(state.range(0)));
    if (!Runs(state, cpu))
        return;
    const int bits = int(state.range(1));
    const size_t stride = DibStride(kWidth, bits);
    const std::vector<uint8_t> in = Random(stride * kHeight + 16);
    std::vector<uint8_t> out(stride * kHeight + 16);
    // Both pictures start on a 16-byte boundary, so the block paths can run.
    const uint8_t *src = in.data() + ((16 - reinterpret_cast<uintptr_t>(in.data()) % 16) % 16);
    uint8_t *dst = out.data() + ((16 - reinterpret_cast<uintptr_t>(out.data()) % 16) % 16);
    for (auto _ : state) {
        ConvertRgb(src, stride, bits, kWidth, kHeight, dst, stride, bits, cpu);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stride * kHeight));
}
BENCHMARK(BM_RowCopy)->ArgsProduct({{0, 1, 2, 3}, {24, 32}});

}  // namespace

BENCHMARK_MAIN();

// The block-error and fetch kernels per call in each member: portable, MMX, SSE (8x8 SAD)
// and SSE2, so the members for processors without SSE2 are measured beside the others.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

// The values index `variants` in TableOf and also travel as the benchmark arguments, so the two
// lists must keep the same order.
enum Member { Portable, Mmx, Sse, Sse2 };

// The member's table; the portable one where this processor or build lacks the member.
Vp6KernelTable TableOf(Member m)
{
    const Vp6KernelVariant variants[] = {Vp6KernelVariant::Portable, Vp6KernelVariant::Mmx, Vp6KernelVariant::Sse,
                                         Vp6KernelVariant::Sse2};
    // A member that is missing falls back silently, so its row in the results repeats the portable
    // figure under the missing member's argument. The portable lookup is dereferenced untested and
    // has to succeed.
    const Vp6KernelTable *t = Vp6KernelsFor(variants[m]);
    return t ? *t : *Vp6KernelsFor(Vp6KernelVariant::Portable);
}

// Two 64x64 planes from a fixed seed, so each run and each member sees the same bytes. The kernels
// mostly take `ref` from offset 65, one row down and one column right, so a source block meets
// unrelated noise there and not its own near copy.
struct Planes {
    std::vector<uint8_t> src, ref;
    Planes() : src(64 * 64), ref(64 * 64)
    {
        std::mt19937 random(5);
        for (size_t i = 0; i < src.size(); ++i) {
            ref[i] = uint8_t(random());
            // The sum wraps at 256: 250 + 8 is stored as 2.
            src[i] = uint8_t(ref[i] + random() % 9);
        }
    }
};

void BM_MemberSad8(benchmark::State &state)
{
    // The last argument of the call, 1 << 28, is far above 64 * 255 = 16320, the largest sum an
    // 8x8 block can give.
    const Vp6KernelTable t = TableOf(Member(state.range(0)));
    Planes p;
    for (auto _ : state)
        benchmark::DoNotOptimize(t.sad8(p.src.data(), 64, p.ref.data() + 65, 64, 0, 1u << 28));
}
BENCHMARK(BM_MemberSad8)->Arg(Portable)->Arg(Mmx)->Arg(Sse)->Arg(Sse2);

void BM_MemberDifferenceVariance(benchmark::State &state)
{
    const Vp6KernelTable t = TableOf(Member(state.range(0)));
    Planes p;
    for (auto _ : state)
        benchmark::DoNotOptimize(t.differenceVariance(p.src.data(), 64, p.ref.data() + 65, 64));
}
BENCHMARK(BM_MemberDifferenceVariance)->Arg(Portable)->Arg(Mmx)->Arg(Sse2);

void BM_MemberSubtractBlock(benchmark::State &state)
{
    const Vp6KernelTable t = TableOf(Member(state.range(0)));
    Planes p;
    int16_t out[64];
    for (auto _ : state) {
        // Offset 65 is row 1, column 1 of the 64-byte wide plane, so the block stays well inside
        // it.
        t.subtractBlock(p.src.data(), p.ref.data() + 65, out, 64, 64);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MemberSubtractBlock)->Arg(Portable)->Arg(Mmx)->Arg(Sse2);

void BM_MemberFetchIntraBlock(benchmark::State &state)
{
    const Vp6KernelTable t = TableOf(Member(state.range(0)));
    Planes p;
    int16_t out[64];
    for (auto _ : state) {
        // Starting one byte in takes the source off the alignment of the allocation.
        t.fetchIntraBlock(p.src.data() + 1, out, 64);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MemberFetchIntraBlock)->Arg(Portable)->Arg(Mmx)->Arg(Sse2);

void BM_MemberFrameVerticalActivity(benchmark::State &state)
{
    const Vp6KernelTable t = TableOf(Member(state.range(0)));
    Planes p;
    for (auto _ : state)
        benchmark::DoNotOptimize(t.frameVerticalActivity(p.src.data() + 3, 64));
}
BENCHMARK(BM_MemberFrameVerticalActivity)->Arg(Portable)->Arg(Mmx)->Arg(Sse2);

void BM_MemberFieldVerticalActivity(benchmark::State &state)
{
    const Vp6KernelTable t = TableOf(Member(state.range(0)));
    Planes p;
    for (auto _ : state)
        benchmark::DoNotOptimize(t.fieldVerticalActivity(p.src.data() + 3, 64));
}
BENCHMARK(BM_MemberFieldVerticalActivity)->Arg(Portable)->Arg(Mmx)->Arg(Sse2);

void BM_MemberForwardDct(benchmark::State &state)
{
    const Vp6KernelTable t = TableOf(Member(state.range(0)));
    std::mt19937 random(9);
    int16_t in[64], out[64];
    // random() % 511 is 0 to 510, so the values span -255 to 255, the full range of a difference
    // of two bytes.
    for (int16_t &v : in)
        v = int16_t(int(random() % 511) - 255);
    for (auto _ : state) {
        t.forwardDct(in, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MemberForwardDct)->Arg(Portable)->Arg(Mmx)->Arg(Sse2);

void BM_MemberInverseDctFull(benchmark::State &state)
{
    const Vp6KernelTable t = TableOf(Member(state.range(0)));
    std::mt19937 random(10);
    int16_t coeffs[64], dequant[64], out[64];
    // Coefficients run from -20 to 20 and factors from 40 to 103, so a product stays within 2060
    // either way and fits 16 bits.
    for (int i = 0; i < 64; ++i) {
        coeffs[i] = int16_t(int(random() % 41) - 20);
        dequant[i] = int16_t(40 + i);
    }
    for (auto _ : state) {
        t.inverseDct[64](coeffs, dequant, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MemberInverseDctFull)->Arg(Portable)->Arg(Mmx)->Arg(Sse2);

void BM_MemberSubpelFilter2D(benchmark::State &state)
{
    const Vp6KernelTable t = TableOf(Member(state.range(0)));
    Planes p;
    uint8_t out[64];
    for (auto _ : state) {
        // The second pointer lies a row and a column after the first, which makes this the
        // diagonal case.
        t.subpelFilter(p.ref.data() + 65, p.ref.data() + 65 + 65, out, 64, 4, 2);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MemberSubpelFilter2D)->Arg(Portable)->Arg(Mmx)->Arg(Sse2);

void BM_MemberQuantize(benchmark::State &state)
{
    const Vp6KernelTable t = TableOf(Member(state.range(0)));
    Vp6Quantizer q = {};
    // Both index fields must be set before Vp6UpdateQuantizer runs; the zeroed struct alone would
    // leave them equal.
    q.quantIndex = 40;
    q.builtIndex = -1;
    Vp6UpdateQuantizer(&q);
    std::mt19937 random(11);
    int16_t residual[64], coeffs[64], levels[64];
    for (int16_t &v : residual)
        v = int16_t(int(random() % 41) - 20);
    // The portable transform prepares the input for each member, so they all quantise the same
    // coefficients.
    Vp6ForwardDctC(residual, coeffs);
    for (auto _ : state) {
        // Fresh zero counts make each iteration start alike; clearing them is part of the time
        // measured.
        uint16_t counts[64] = {};
        t.quantizeBlock(&q, coeffs, levels, 0, counts);
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK(BM_MemberQuantize)->Arg(Portable)->Arg(Sse)->Arg(Sse2);

// The predictor and an edge of the loop filter.
void BM_MemberPredictFourTap2D(benchmark::State &state)
{
    // The table is a temporary, but the function pointer copied out of it stays valid after it is
    // gone.
    const Vp6PredictBlockFn predict = TableOf(Member(state.range(0))).predictBlock;
    Planes p;
    int16_t out[64];
    for (auto _ : state) {
        // Offset 130 is row 2, column 2, which leaves samples before the block for the filter taps
        // that reach back.
        predict(p.ref.data() + 130, p.ref.data() + 130 + 65, out, 64, 3, 5, 1, 8);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MemberPredictFourTap2D)->Arg(Portable)->Arg(Mmx)->Arg(Sse2);

void BM_MemberFilterColumnEdge(benchmark::State &state)
{
    const Vp6FilterEdgeFn edge = TableOf(Member(state.range(0))).filterColumnEdge;
    Planes p;
    for (auto _ : state) {
        // The edge is filtered in place, so later iterations work on samples that were already
        // filtered.
        edge(20, p.src.data() + 130, 64);
        benchmark::DoNotOptimize(p.src.data());
    }
}
BENCHMARK(BM_MemberFilterColumnEdge)->Arg(Portable)->Arg(Mmx)->Arg(Sse2);

}  // namespace

// Block-error, sub-pixel, quantiser and reconstruction kernels per call, the macroblock
// search, and the frame analysis of a 640x480 pan.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6FrameAnalysis.h"
#include "codecs/vp6/Vp6ModeCoding.h"
#include "codecs/vp6/Vp6MotionSearch.h"
#include "codecs/vp6/Vp6VectorCoding.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

// The unnamed namespace keeps this type apart from the one of the same name in the members
// benchmark.
struct Planes {
    std::vector<uint8_t> src, ref;
    Planes() : src(64 * 64), ref(64 * 64)
    {
        std::mt19937 random(5);
        for (size_t i = 0; i < src.size(); ++i) {
            ref[i] = uint8_t(random());
            src[i] = uint8_t(ref[i] + random() % 9);
        }
    }
};

void BM_Sad16(benchmark::State &state)
{
    // A 16x16 sum is at most 256 * 255 = 65280, far below the 1 << 28 passed last.
    Planes p;
    for (auto _ : state)
        benchmark::DoNotOptimize(Vp6Sad16C(p.src.data(), 64, p.ref.data() + 65, 64, 0, 1u << 28));
}
BENCHMARK(BM_Sad16);

void BM_Sad8(benchmark::State &state)
{
    Planes p;
    for (auto _ : state)
        benchmark::DoNotOptimize(Vp6Sad8C(p.src.data(), 64, p.ref.data() + 65, 64, 0, 1u << 28));
}
BENCHMARK(BM_Sad8);

void BM_DifferenceVariance(benchmark::State &state)
{
    Planes p;
    for (auto _ : state)
        benchmark::DoNotOptimize(Vp6DifferenceVarianceC(p.src.data(), 64, p.ref.data() + 65, 64));
}
BENCHMARK(BM_DifferenceVariance);

void BM_SubpelFilter(benchmark::State &state)
{
    Planes p;
    uint8_t out[64];
    const int32_t d = int32_t(state.range(0));  // 1, stride or stride + 1
    for (auto _ : state) {
        Vp6SubpelFilterC(p.ref.data() + 65, p.ref.data() + 65 + d, out, 64, 4, 2);
        benchmark::DoNotOptimize(out);
    }
}
// With a stride of 64 these pair each pixel with its right, lower and diagonal neighbour.
BENCHMARK(BM_SubpelFilter)->Arg(1)->Arg(64)->Arg(65);

void BM_SubpelSad8(benchmark::State &state)
{
    Planes p;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Vp6SubpelSad8C(p.src.data(), 64, p.ref.data() + 65, p.ref.data() + 130, 64, 2, 6, 1u << 28));
}
BENCHMARK(BM_SubpelSad8);

void BM_QuantizeBlock(benchmark::State &state)
{
    Vp6Quantizer q = {};
    q.builtIndex = -1;
    q.quantIndex = 40;
    Vp6UpdateQuantizer(&q);
    int16_t in[64], coeffs[64], dct[64], levels[64];
    uint16_t zeros[64] = {};
    // The values run from -100 to 99; i = 4 gives 212 % 200 - 100 = -88.
    for (int i = 0; i < 64; ++i)
        in[i] = int16_t((i * 53) % 200 - 100);
    for (auto _ : state) {
        // The input is reloaded each time, so the figure covers the copy, the transform and the
        // quantiser together.
        std::memcpy(coeffs, in, sizeof(in));
        Vp6ForwardDctC(coeffs, dct);
        Vp6QuantizeBlockC(&q, dct, levels, 0, zeros);
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK(BM_QuantizeBlock);

void BM_ReconstructFromReference(benchmark::State &state)
{
    Planes p;
    int16_t residual[64];
    for (int i = 0; i < 64; ++i)
        residual[i] = int16_t(i % 31 - 15);
    for (auto _ : state) {
        // `ref` and the residual stay the same, so each iteration rebuilds the same block in
        // `src`.
        Vp6ReconstructFromReferenceC(p.src.data(), p.ref.data() + 65, residual, 64);
        benchmark::DoNotOptimize(p.src.data());
    }
}
BENCHMARK(BM_ReconstructFromReference);

// A 640x480 encoder whose source is its previous frame panned by (+2.75, -1.25) pixels.
struct PanEncoder {
    // The encoder owns its planes through plain pointers, so a copy of this struct would free them
    // twice; use it in place.
    Vp6Encoder e = {};
    // The planes exist only after the allocation, and the borders are extended once the picture is
    // filled in, as they derive from its edge pixels. The golden frame is copied last and so
    // matches the finished previous frame.
    PanEncoder()
    {
        Vp6GlobalInit();
        Vp6AllocateEncoderBuffers(&e, 640, 480);
        Vp6ResetStreamState(&e);
        auto texture = [](double x, double y) {
            // The two waves add at most 90 to either side of 128, so the result stays within 38 to
            // 218 and the cast does not wrap.
            return uint8_t(128 + 50 * std::sin(x * 0.29 + y * 0.07) + 40 * std::cos(y * 0.21 - x * 0.05));
        };
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                e.lastFrame.yPlane[y * e.lastFrame.yStride + x] = texture(x, y);
                // The match for a source block lies 2.75 pixels right and 1.25 up in the previous
                // frame, so whole-pixel steps alone cannot reach it.
                e.source.yPlane[y * e.source.yStride + x] = texture(x + 2.75, y - 1.25);
            }
        Vp6ExtendFrameBorders(&e.lastFrame);
        Vp6CopyFrame(&e.lastFrame, &e.goldenFrame);
        e.quantizer.quantIndex = 40;
        Vp6BuildVectorCostTable(&e);
        Vp6BuildModeCostTable(&e);
    }
    ~PanEncoder() { Vp6FreeEncoderBuffers(&e); }
};

void BM_SearchMacroblock(benchmark::State &state)
{
    PanEncoder p;
    // This is far above 65280, the largest sum of absolute differences of a 16x16 block.
    p.e.fullSearchThreshold = 1u << 30;
    uint32_t errors[4];
    Vp6Vector v;
    int mb = 0;
    for (auto _ : state) {
        // Rows advance fastest: mb 0 is (1, 1), 27 is (28, 1) and 28 is (1, 2). The walk repeats
        // after 28 * 38 = 1064 macroblocks.
        const int row = 1 + mb % 28, col = 1 + (mb / 28) % 38;
        ++mb;
        // The result is dropped; the call is made for the candidates it leaves in the encoder, so
        // it must come before the search of the same macroblock.
        Vp6FindVectorCandidates(&p.e, row, col, 1);
        benchmark::DoNotOptimize(Vp6SearchMacroblock(&p.e, row, col, 1, 0, &v, errors));
    }
}
BENCHMARK(BM_SearchMacroblock);

void BM_AnalyseFrame640x480(benchmark::State &state)
{
    PanEncoder p;
    p.e.speedPreset = int32_t(state.range(0));
    uint32_t inter, intra;
    for (auto _ : state) {
        Vp6AnalyseFrame(&p.e, &inter, &intra);
        benchmark::DoNotOptimize(inter);
    }
    // One iteration is one frame, so the item rate reads as frames per second.
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_AnalyseFrame640x480)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

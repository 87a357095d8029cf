// Portable members of the VP6 encoder core: decisions per second of the bool coder, the
// transforms and the four-tap prediction per block, and a 640x480 frame through the
// macroblock pass and packing (key frame, and an inter frame of motion-compensated blocks).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/vp6/Vp6Bitstream.h"
#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6Macroblock.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

void BM_BoolEncode(benchmark::State &state)
{
    std::vector<uint8_t> buffer(1 << 20);
    // The fixed seed gives every run the same decisions.
    std::mt19937 random(1);
    std::vector<uint8_t> probs(4096), bits(4096);
    for (size_t i = 0; i < probs.size(); ++i) {
        probs[i] = uint8_t(random());
        // A bit is 0 in about probs[i] of 256 draws, so the bits follow the probabilities they are
        // coded with: at 192, about a quarter are ones.
        bits[i] = uint8_t(random() % 256 >= probs[i]);
    }
    for (auto _ : state) {
        Vp6BoolCoder c;
        // Restarting at the head of the buffer keeps the output to one batch of 4096 decisions,
        // however many iterations run.
        Vp6BoolStart(&c, buffer.data(), uint32_t(buffer.size()));
        for (size_t i = 0; i < probs.size(); ++i)
            Vp6BoolEncode(&c, bits[i], probs[i]);
        benchmark::DoNotOptimize(c.pos);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(probs.size()));
}
BENCHMARK(BM_BoolEncode);

void BM_ForwardDct(benchmark::State &state)
{
    int16_t in[64], out[64];
    for (auto _ : state) {
        // The refill is inside the loop, so its cost is part of the result. The values span -127
        // (i = 0) to 127 (i = 62).
        for (int i = 0; i < 64; ++i)
            in[i] = int16_t((i * 37) % 255 - 127);
        Vp6ForwardDctC(in, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ForwardDct);

void BM_InverseDctFull(benchmark::State &state)
{
    int16_t coeffs[64], dequant[64], out[64];
    for (int i = 0; i < 64; ++i) {
        // Values cycle through -2 to 2 and the last one, at 63, is 1, so the block has nonzero
        // coefficients right to its end.
        coeffs[i] = int16_t(i % 5 - 2);
        dequant[i] = 60;
    }
    for (auto _ : state) {
        Vp6InverseDctFullC(coeffs, dequant, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_InverseDctFull);

void BM_PredictFourTap2D(benchmark::State &state)
{
    uint8_t plane[32 * 32];
    for (int i = 0; i < 32 * 32; ++i)
        plane[i] = uint8_t(i * 7);
    int16_t out[64];
    for (auto _ : state) {
        // The block starts 8 rows and 8 columns into the plane, leaving room for filter taps that
        // reach outside it. The second pointer is one row down and one column right of the first.
        Vp6PredictBlockC(plane + 8 * 32 + 8, plane + 9 * 32 + 9, out, 32, 2, 6, 1, 8);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PredictFourTap2D);

// One 640x480 frame: the macroblock pass and the packing, key or inter (every macroblock a
// new vector with fractions in both directions, loop filter and adaptive filtering on).
void BM_Frame640x480(benchmark::State &state)
{
    const bool key = state.range(0) != 0;
    Vp6GlobalInit();
    Vp6Encoder *e = new Vp6Encoder();
    if (Vp6AllocateEncoderBuffers(e, 640, 480) != 0) {
        state.SkipWithError("no memory");
        return;
    }
    Vp6ResetStreamState(e);
    e->bitstreamVersion = 8;
    e->profile = 3;
    // Counted in macroblocks of 16 pixels: 480 / 16 = 30 rows and 640 / 16 = 40 columns.
    e->displayRows = 30;
    e->displayCols = 40;
    e->quantizer.quantIndex = 30;
    e->deblockingMode = 2;
    e->filterMode = 2;
    e->varianceThreshold = 31;
    e->maxVectorExponent = 4;
    e->filterSelection = 8;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            e->source.yPlane[y * e->source.yStride + x] = uint8_t((x * 3 + y * 5 + (x * y) % 17) & 255);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            e->source.uPlane[y * e->source.uvStride + x] = uint8_t(128 + (x % 40) - 20);
            e->source.vPlane[y * e->source.uvStride + x] = uint8_t(128 + (y % 30) - 15);
        }
    // A first key frame gives the references.
    std::vector<uint8_t> out(1 << 21);
    uint32_t size = 0;
    e->keyFrame = 1;
    Vp6CodeFrameMacroblocks(e);
    Vp6PackBitstream(e, out.data(), uint32_t(out.size()), &size);
    // The frame just coded becomes the last frame. Its borders are extended because vectors of
    // edge macroblocks point outside the picture, and the golden frame is then copied from it, so
    // both references show the first key frame.
    std::swap(e->lastFrame, e->newFrame);
    Vp6ExtendFrameBorders(&e->lastFrame);
    Vp6CopyFrame(&e->lastFrame, &e->goldenFrame);
    // The frames are not swapped in here, so each inter iteration predicts from the same
    // references and repeats the same work.
    for (auto _ : state) {
        e->keyFrame = key;
        if (!key)
            for (int row = 0; row < e->mbRows; ++row)
                for (int col = 0; col < e->mbCols; ++col) {
                    Vp6MacroblockRecord &mb = e->macroblocks[Vp6GridIndex(e, row, col)];
                    // Each record is cleared and set again before every pass, so nothing the
                    // previous pass left in it carries over. This filling is timed too.
                    mb = Vp6MacroblockRecord();
                    mb.mode = 2;
                    // One component cycles through 5, 6, 7 by column and the other alternates
                    // between -3 and -4 by row, so neighbouring macroblocks never share a vector.
                    mb.vector = {int8_t(5 + (col % 3)), int8_t(-3 - (row % 2))};
                }
        Vp6CodeFrameMacroblocks(e);
        Vp6PackBitstream(e, out.data(), uint32_t(out.size()), &size);
        benchmark::DoNotOptimize(size);
    }
    // The packed size of the last iteration's frame.
    state.counters["bytes"] = size;
    Vp6FreeEncoderBuffers(e);
    delete e;
}
// Argument 1 measures the key frame, 0 the inter frame.
BENCHMARK(BM_Frame640x480)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

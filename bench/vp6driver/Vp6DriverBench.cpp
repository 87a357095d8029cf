// Frames per second through the whole VP6 driver procedure at 640x480 and 800 kbit/s: the
// kit's order of messages over 60 generated I420 pictures of a moving scene, per Mode, with
// the portable and with the SSE2 kernels. Counters give the bytes per frame. With the
// environment variable KV_VP6_BENCH_OUT set, the last run's frames are also written there as
// FLV (and the pictures as raw I420 beside it), so ffmpeg can measure their PSNR.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/driver/Vp6Driver.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "bench/vp6driver/Vp6BenchDriver.h"
#include "platform/flvkit/FlashTags.h"

namespace {

const int kWidth = 640, kHeight = 480, kFrames = 60;

// Top-down I420 of a textured scene panning right and down with a moving bright disc.
const std::vector<std::vector<uint8_t>> &Pictures()
{
    // Filled on the first call and kept, so later runs and WriteOutputs get the very same
    // pictures.
    static std::vector<std::vector<uint8_t>> pictures;
    if (!pictures.empty())
        return pictures;
    const int cw = kWidth / 2, ch = kHeight / 2;
    for (int f = 0; f < kFrames; ++f) {
        // 460800 bytes: 307200 of luma, then two quarter-size chroma planes of 76800 each.
        std::vector<uint8_t> p(size_t(kWidth) * kHeight * 3 / 2);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double u = x + 2.0 * f, v = y + 1.0 * f;
                // The two waves stay within 48 to 208, so the disc at 230 stands out from the
                // texture everywhere.
                double value = 128 + 50 * std::sin(u * 0.05) * std::cos(v * 0.07) + 30 * std::sin((u + v) * 0.21);
                const double dx = x - (100 + 6.0 * f), dy = y - 240;
                if (dx * dx + dy * dy < 40 * 40)
                    value = 230;
                p[size_t(y) * kWidth + x] = uint8_t(std::lround(value < 0 ? 0 : (value > 255 ? 255 : value)));
            }
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                p[size_t(kWidth) * kHeight + size_t(y) * cw + x] = uint8_t(110 + (x + f) % 40);
                // The third plane starts at 307200 * 5 / 4 = 384000, right after the 76800 bytes
                // of the second.
                p[size_t(kWidth) * kHeight * 5 / 4 + size_t(y) * cw + x] = uint8_t(140 - (y + f) % 30);
            }
        pictures.push_back(p);
    }
    return pictures;
}

void WriteOutputs(const char *path, const std::vector<std::vector<uint8_t>> &frames, const std::vector<bool> &keys)
{
    std::vector<uint8_t> file = flashtags::FlvHeader(true, false);
    for (size_t i = 0; i < frames.size(); ++i) {
        // A picture without output gets no tag, but the times below come from its index, so later
        // frames keep their place.
        if (frames[i].empty())
            continue;
        std::vector<uint8_t> body = flashtags::FlvVp6Prefix(keys[i], kWidth, kHeight);
        body.insert(body.end(), frames[i].begin(), frames[i].end());
        // Milliseconds are computed from the index rather than summed, so rounding does not build
        // up: 33, 66, then exactly 100.
        const std::vector<uint8_t> tag = flashtags::FlvTag(9, uint32_t(i * 1000 / 30), body);
        file.insert(file.end(), tag.begin(), tag.end());
    }
    if (FILE *f = std::fopen(path, "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    const std::string raw = std::string(path) + ".yuv";
    if (FILE *f = std::fopen(raw.c_str(), "wb")) {
        for (const auto &p : Pictures())
            std::fwrite(p.data(), 1, p.size(), f);
        std::fclose(f);
    }
}

void BM_DriverFrames(benchmark::State &state)
{
    const int mode = int(state.range(0));
    const bool simd = state.range(1) != 0;
    Vp6GlobalInit();
    if (!Vp6SelectKernels(simd ? Vp6KernelVariant::Sse2 : Vp6KernelVariant::Portable)) {
        state.SkipWithError("no SSE2 members here");
        return;
    }
    // Fetched before the timed loop, so generating the scene is not measured.
    const auto &pictures = Pictures();
    std::vector<std::vector<uint8_t>> frames(kFrames);
    std::vector<bool> keys(kFrames);
    size_t bytes = 0;
    for (auto _ : state) {
        // A new session per iteration makes each one encode the same 60 pictures from a fresh
        // start; opening and closing the driver are therefore part of the time.
        vp6bench::DriverSession session;
        if (!vp6bench::BeginVp62(&session, kWidth, kHeight, 800, 30, mode)) {
            state.SkipWithError("the driver refused the settings");
            return;
        }
        std::vector<uint8_t> output(Vp6MaxCompressedBytes(kWidth, kHeight));
        // Reset here so that the counters describe one pass over the pictures, not the sum of the
        // iterations.
        bytes = 0;
        for (int i = 0; i < kFrames; ++i) {
            uint32_t size = 0;
            bool key = false;
            // The time counts 10000000 units to the second, so picture 1 is at 333333.
            vp6bench::CompressPicture(session, pictures[i].data(), uint64_t(i) * 10000000 / 30, &output, &size, &key);
            bytes += size;
            // Copied out because the next picture is compressed into the same buffer.
            frames[i].assign(output.begin(), output.begin() + size);
            keys[i] = key;
        }
        vp6bench::EndSession(&session);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    state.counters["bytes/frame"] = double(bytes) / kFrames;
    // The 60 pictures last two seconds at 30 per second: 200000 bytes in total give 800 kbit/s.
    state.counters["kbit/s"] = double(bytes) * 8 * 30 / kFrames / 1000;
    // Done after the loop, so file writing is not timed. A value of "out" with mode 1 and SSE2
    // gives out-mode1-sse2.flv, and WriteOutputs appends .yuv for the raw pictures.
    if (const char *path = std::getenv("KV_VP6_BENCH_OUT"))
        WriteOutputs((std::string(path) + "-mode" + std::to_string(mode) + (simd ? "-sse2" : "-c") + ".flv").c_str(),
                     frames, keys);
    // The selection outlasts this function, so the best variant is put back for whatever runs
    // next.
    Vp6SelectKernels(Vp6BestKernelVariant());
}
// Only mode 1 runs with both kernel sets and so shows the gain from SSE2; modes 2 and 0 run with
// SSE2 alone.
BENCHMARK(BM_DriverFrames)
    ->ArgNames({"mode", "sse2"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();

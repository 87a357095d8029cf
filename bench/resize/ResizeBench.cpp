// Throughput of the resize kernels against libswscale at the same mode on RGB24 pictures, and
// a memcpy of the destination bytes as the ceiling. After the runs a table gives each of our
// modes' speed as a ratio to libswscale's (above 1.0: we are faster) and the mean difference
// per byte between the two pictures.
#include "platform/resize/Resize.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct SizeCase {
  int srcW, srcH, dstW, dstH;
};

const SizeCase kSizes[] = {{640, 480, 320, 240}, {320, 240, 640, 480}, {1920, 1080, 1280, 720}};

struct ModeCase {
  const char* name;
  uint32_t ours;
  int sws;
};

const ModeCase kModes[] = {
    {"nearest", kv::kResizeNearest, SWS_POINT},   {"linear", kv::kResizeLinear, SWS_BILINEAR},
    {"cubic", kv::kResizeCubic, SWS_BICUBIC},     {"super", kv::kResizeSuper, SWS_AREA},
    {"lanczos", kv::kResizeLanczos, SWS_LANCZOS},
};

int Stride(int w) { return ((w * 24 + 31) / 32) * 4; }

std::string SizeName(const SizeCase& s) {
  return std::to_string(s.srcW) + "x" + std::to_string(s.srcH) + "->" + std::to_string(s.dstW) +
         "x" + std::to_string(s.dstH);
}

// Smooth colour fields with fine detail on top, like a video frame.
std::vector<uint8_t> MakePicture(int w, int h) {
  std::vector<uint8_t> bytes(static_cast<size_t>(Stride(w)) * h);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      uint8_t* p = &bytes[static_cast<size_t>(y) * Stride(w) + x * 3];
      p[0] = static_cast<uint8_t>(std::min(255, std::max(0, x * 255 / w + noise)));
      p[1] = static_cast<uint8_t>(std::min(255, std::max(0, 128 + static_cast<int>(100 * std::sin(x * 0.05 + y * 0.03)) + noise)));
      p[2] = static_cast<uint8_t>(std::min(255, std::max(0, y * 255 / h + noise)));
    }
  return bytes;
}

void SetThroughput(benchmark::State& state, const SizeCase& s) {
  const int64_t pixels = static_cast<int64_t>(s.dstW) * s.dstH;
  state.SetBytesProcessed(state.iterations() * pixels * 3);
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(pixels) * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

kv::ResizeStatus ResizeOurs(const SizeCase& s, const ModeCase& m, const std::vector<uint8_t>& src,
                            std::vector<uint8_t>& dst) {
  return kv::Resize8uC3(src.data(), {s.srcW, s.srcH}, Stride(s.srcW), {0, 0, s.srcW, s.srcH},
                        dst.data(), Stride(s.dstW), {s.dstW, s.dstH},
                        static_cast<double>(s.dstW) / s.srcW, static_cast<double>(s.dstH) / s.srcH,
                        m.ours);
}

SwsContext* SwscaleContext(const SizeCase& s, const ModeCase& m) {
  return sws_getContext(s.srcW, s.srcH, AV_PIX_FMT_BGR24, s.dstW, s.dstH, AV_PIX_FMT_BGR24, m.sws,
                        nullptr, nullptr, nullptr);
}

void ResizeSwscale(SwsContext* ctx, const SizeCase& s, const std::vector<uint8_t>& src,
                   std::vector<uint8_t>& dst) {
  const uint8_t* srcPlanes[4] = {src.data(), nullptr, nullptr, nullptr};
  const int srcStrides[4] = {Stride(s.srcW), 0, 0, 0};
  uint8_t* dstPlanes[4] = {dst.data(), nullptr, nullptr, nullptr};
  const int dstStrides[4] = {Stride(s.dstW), 0, 0, 0};
  sws_scale(ctx, srcPlanes, srcStrides, 0, s.srcH, dstPlanes, dstStrides);
}

// Mean absolute difference per byte between our picture and libswscale's at the same mode.
double MeanDifference(const SizeCase& s, const ModeCase& m) {
  const std::vector<uint8_t> src = MakePicture(s.srcW, s.srcH);
  std::vector<uint8_t> ours(static_cast<size_t>(Stride(s.dstW)) * s.dstH);
  std::vector<uint8_t> theirs(ours.size());
  SwsContext* ctx = SwscaleContext(s, m);
  if (!ctx || ResizeOurs(s, m, src, ours) != kv::ResizeStatus::Ok) {
    sws_freeContext(ctx);
    return -1.0;
  }
  ResizeSwscale(ctx, s, src, theirs);
  sws_freeContext(ctx);
  double sum = 0.0;
  for (int y = 0; y < s.dstH; ++y)
    for (int x = 0; x < s.dstW * 3; ++x) {
      const size_t i = static_cast<size_t>(y) * Stride(s.dstW) + x;
      sum += std::abs(ours[i] - theirs[i]);
    }
  return sum / (static_cast<double>(s.dstW) * s.dstH * 3);
}

void Ours(benchmark::State& state, SizeCase s, ModeCase m) {
  const std::vector<uint8_t> src = MakePicture(s.srcW, s.srcH);
  std::vector<uint8_t> dst(static_cast<size_t>(Stride(s.dstW)) * s.dstH);
  for (auto _ : state) {
    const kv::ResizeStatus status = ResizeOurs(s, m, src, dst);
    if (status != kv::ResizeStatus::Ok) {
      state.SkipWithError(kv::ResizeStatusText(status));
      break;
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetThroughput(state, s);
}

void Swscale(benchmark::State& state, SizeCase s, ModeCase m) {
  const std::vector<uint8_t> src = MakePicture(s.srcW, s.srcH);
  std::vector<uint8_t> dst(static_cast<size_t>(Stride(s.dstW)) * s.dstH);
  SwsContext* ctx = SwscaleContext(s, m);
  if (!ctx) {
    state.SkipWithError("sws_getContext failed");
    return;
  }
  for (auto _ : state) {
    ResizeSwscale(ctx, s, src, dst);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  sws_freeContext(ctx);
  SetThroughput(state, s);
}

void Memcpy(benchmark::State& state, SizeCase s) {
  const size_t bytes = static_cast<size_t>(Stride(s.dstW)) * s.dstH;
  const std::vector<uint8_t> src(bytes, 1);
  std::vector<uint8_t> dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetThroughput(state, s);
}

// Console output as usual, then the ratio of libswscale's time to ours per size and mode.
class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the fastest run counts: other load on the machine only ever slows.
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const double t = run.GetAdjustedRealTime();
      const auto it = m_times.find(name);
      if (it == m_times.end() || t < it->second) m_times[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-24s %-8s %12s %12s %12s %8s %10s %10s\n", "size", "mode", "ours us",
                "swscale us", "memcpy us", "ratio", "of memcpy", "mean diff");
    for (const SizeCase& s : kSizes) {
      const double copy = Find("memcpy/" + SizeName(s));
      for (const ModeCase& m : kModes) {
        const double ours = Find("ours/" + std::string(m.name) + "/" + SizeName(s));
        const double sws = Find("swscale/" + std::string(m.name) + "/" + SizeName(s));
        if (ours <= 0 || sws <= 0) continue;
        std::printf("%-24s %-8s %12.1f %12.1f %12.1f %8.2f %9.1f%% %10.2f\n", SizeName(s).c_str(),
                    m.name, ours, sws, copy, sws / ours, copy > 0 ? 100.0 * copy / ours : 0.0,
                    MeanDifference(s, m));
      }
    }
  }

 private:
  double Find(const std::string& name) const {
    for (const auto& entry : m_times)
      if (entry.first.rfind(name, 0) == 0) return entry.second;
    return 0.0;
  }

  std::map<std::string, double> m_times;  // microseconds per iteration (the benchmarks' unit)
};

}  // namespace

int main(int argc, char** argv) {
  for (const SizeCase& s : kSizes) {
    for (const ModeCase& m : kModes) {
      benchmark::RegisterBenchmark(("ours/" + std::string(m.name) + "/" + SizeName(s)).c_str(), Ours, s, m)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("swscale/" + std::string(m.name) + "/" + SizeName(s)).c_str(), Swscale, s, m)
          ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(("memcpy/" + SizeName(s)).c_str(), Memcpy, s)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

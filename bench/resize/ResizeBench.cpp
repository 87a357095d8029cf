// Throughput of the resize kernels against OpenCV's cv::resize (one thread) and libswscale at
// the same mode on RGB24 pictures, and a memcpy of the destination bytes as the ceiling. Each
// benchmark repeats (9 times unless told otherwise) with the repetitions of all benchmarks
// interleaved, so load from elsewhere on the machine falls on every column alike. After the
// runs a table gives the median and fastest time of ours and OpenCV's, their ratio (above 1.0:
// we are faster), libswscale's ratio and the mean difference per byte from OpenCV's picture.
#include "platform/resize/Resize.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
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
  int cv;  // OpenCV's interpolation; area stands beside our super-sampling
};

const ModeCase kModes[] = {
    {"nearest", kv::kResizeNearest, SWS_POINT, cv::INTER_NEAREST},
    {"linear", kv::kResizeLinear, SWS_BILINEAR, cv::INTER_LINEAR},
    {"cubic", kv::kResizeCubic, SWS_BICUBIC, cv::INTER_CUBIC},
    {"super", kv::kResizeSuper, SWS_AREA, cv::INTER_AREA},
    {"lanczos", kv::kResizeLanczos, SWS_LANCZOS, cv::INTER_LANCZOS4},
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

void ResizeOpenCv(const SizeCase& s, const ModeCase& m, const std::vector<uint8_t>& src,
                  std::vector<uint8_t>& dst) {
  const cv::Mat in(s.srcH, s.srcW, CV_8UC3, const_cast<uint8_t*>(src.data()),
                   static_cast<size_t>(Stride(s.srcW)));
  cv::Mat out(s.dstH, s.dstW, CV_8UC3, dst.data(), static_cast<size_t>(Stride(s.dstW)));
  cv::resize(in, out, out.size(), 0, 0, m.cv);
}

// Mean absolute difference per byte between our picture and OpenCV's at the same mode.
double MeanDifference(const SizeCase& s, const ModeCase& m) {
  const std::vector<uint8_t> src = MakePicture(s.srcW, s.srcH);
  std::vector<uint8_t> ours(static_cast<size_t>(Stride(s.dstW)) * s.dstH);
  std::vector<uint8_t> theirs(ours.size());
  if (ResizeOurs(s, m, src, ours) != kv::ResizeStatus::Ok) return -1.0;
  ResizeOpenCv(s, m, src, theirs);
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

void OpenCv(benchmark::State& state, SizeCase s, ModeCase m) {
  const std::vector<uint8_t> src = MakePicture(s.srcW, s.srcH);
  std::vector<uint8_t> dst(static_cast<size_t>(Stride(s.dstW)) * s.dstH);
  for (auto _ : state) {
    ResizeOpenCv(s, m, src, dst);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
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

struct Times {
  double median = 0.0;
  double min = 0.0;
};

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Console output as usual, then per size and mode the median and fastest time of ours and
// OpenCV's and the ratios of the other libraries' times to ours. Times are processor time of
// the one thread, which other programs on a busy machine disturb far less than wall time.
class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.error_occurred) continue;
      Times& t = m_times[run.run_name.function_name];
      if (run.aggregate_name == "median") t.median = run.GetAdjustedCPUTime();
      if (run.aggregate_name == "min") t.min = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-22s %-8s %9s %9s %9s %9s %7s %7s %7s %7s %9s\n", "size", "mode", "ours med",
                "ours min", "cv med", "cv min", "cv/ours", "(min)", "sws/ours", "memcpy", "diff cv");
    for (const SizeCase& s : kSizes) {
      const Times copy = Find("memcpy/" + SizeName(s));
      for (const ModeCase& m : kModes) {
        const Times ours = Find("ours/" + std::string(m.name) + "/" + SizeName(s));
        const Times cv = Find("opencv/" + std::string(m.name) + "/" + SizeName(s));
        const Times sws = Find("swscale/" + std::string(m.name) + "/" + SizeName(s));
        if (ours.median <= 0 || cv.median <= 0) continue;
        std::printf("%-22s %-8s %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f %7.2f %6.0f%% %9.2f\n",
                    SizeName(s).c_str(), m.name, ours.median, ours.min, cv.median, cv.min,
                    cv.median / ours.median, cv.min / ours.min,
                    sws.median > 0 ? sws.median / ours.median : 0.0,
                    copy.min > 0 ? 100.0 * copy.min / ours.min : 0.0, MeanDifference(s, m));
      }
    }
  }

 private:
  Times Find(const std::string& name) const {
    for (const auto& entry : m_times)
      if (entry.first.rfind(name, 0) == 0) return entry.second;
    return Times{};
  }

  // Median and fastest repetition in microseconds per iteration (the benchmarks' unit).
  std::map<std::string, Times> m_times;
};

bool HasArgument(int argc, char** argv, const char* prefix) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  // Each repetition also yields its fastest run beside the usual median.
  const auto add = [](const std::string& name, auto fn, auto... args) {
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Fastest);
  };
  for (const SizeCase& s : kSizes) {
    for (const ModeCase& m : kModes) {
      const std::string suffix = std::string(m.name) + "/" + SizeName(s);
      add("ours/" + suffix, Ours, s, m);
      add("opencv/" + suffix, OpenCv, s, m);
      add("swscale/" + suffix, Swscale, s, m);
    }
    add("memcpy/" + SizeName(s), Memcpy, s);
  }
  // Repeated and interleaved unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_display_aggregates_only=true";
  if (!HasArgument(argc, argv, "--benchmark_repetitions")) args.push_back(&repetitions[0]);
  if (!HasArgument(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(&interleave[0]);
  if (!HasArgument(argc, argv, "--benchmark_display_aggregates_only")) args.push_back(&aggregates[0]);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// Pictures and helpers shared by the resize tests.
#pragma once

#include "platform/resize/Resize.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kv {
namespace test {

struct Picture {
  int width = 0;
  int height = 0;
  int channels = 3;
  int step = 0;
  std::vector<uint8_t> bytes;

  Picture(int w, int h, int c, int padding = 0, uint8_t fill = 0)
      : width(w), height(h), channels(c), step(w * c + padding),
        bytes(static_cast<size_t>(step) * h, fill) {}

  uint8_t* Row(int y) { return bytes.data() + static_cast<size_t>(y) * step; }
  const uint8_t* Row(int y) const { return bytes.data() + static_cast<size_t>(y) * step; }
  uint8_t& At(int x, int y, int c) { return Row(y)[x * channels + c]; }
  uint8_t At(int x, int y, int c) const { return Row(y)[x * channels + c]; }
  ResizeSize Size() const { return ResizeSize{width, height}; }
};

inline Picture NoisePicture(int w, int h, int c, int padding, unsigned seed) {
  Picture p(w, h, c, padding);
  std::mt19937 rng(seed);
  for (uint8_t& b : p.bytes) b = static_cast<uint8_t>(rng() & 0xFF);
  return p;
}

inline ResizeStatus ResizeAny(const Picture& src, ResizeRect region, Picture& dst,
                              ResizeSize dstSize, double fx, double fy, uint32_t mode) {
  const auto fn = src.channels == 3 ? Resize8uC3 : Resize8uC4;
  return fn(src.bytes.data(), src.Size(), src.step, region, dst.bytes.data(), dst.step, dstSize,
            fx, fy, mode);
}

// A source picture (with row padding), the region read and the destination made of it.
struct ResizeCase {
  int srcW, srcH, padding;
  ResizeRect region;
  int dstW, dstH;
  double fx, fy;
};

inline ResizeRect Whole(const Picture& p) { return ResizeRect{0, 0, p.width, p.height}; }

inline std::string ModeName(uint32_t mode) {
  std::string name;
  switch (mode & ~static_cast<uint32_t>(kResizeSmoothEdge)) {
    case kResizeNearest: name = "nearest"; break;
    case kResizeLinear: name = "linear"; break;
    case kResizeCubic: name = "cubic"; break;
    case kResizeSuper: name = "super"; break;
    case kResizeLanczos: name = "lanczos"; break;
    default: name = "default"; break;
  }
  if (mode & kResizeSmoothEdge) name += "+smooth";
  return name;
}

// Every mode the resizer table offers, and each interpolating mode with the smooth edge.
inline std::vector<uint32_t> AllModes() {
  return {kResizeNearest, kResizeLinear, kResizeCubic, kResizeSuper, kResizeLanczos,
          kResizeSmoothEdge, kResizeLinear | kResizeSmoothEdge, kResizeCubic | kResizeSmoothEdge,
          kResizeLanczos | kResizeSmoothEdge, kResizeSuper | kResizeSmoothEdge,
          kResizeNearest | kResizeSmoothEdge};
}

// The variants this processor runs; each test body runs once per variant.
inline std::vector<ResizeVariant> RunnableVariants() {
  std::vector<ResizeVariant> v{ResizeVariant::Portable};
  for (ResizeVariant simd : {ResizeVariant::Sse2, ResizeVariant::Ssse3})
    if (ResizeVariantSupported(simd)) v.push_back(simd);
  return v;
}

inline const char* VariantName(ResizeVariant v) {
  switch (v) {
    case ResizeVariant::None: return "none";
    case ResizeVariant::Portable: return "portable";
    case ResizeVariant::Sse2: return "sse2";
    case ResizeVariant::Ssse3: return "ssse3";
  }
  return "?";
}

// Selects a variant for the lifetime of the object and restores the processor's choice after.
class CVariantScope {
 public:
  explicit CVariantScope(ResizeVariant v) : m_previous(ResizeActiveVariant()) {
    ResizeSelectVariant(v);
  }
  ~CVariantScope() { ResizeSelectVariant(m_previous); }
  CVariantScope(const CVariantScope&) = delete;
  CVariantScope& operator=(const CVariantScope&) = delete;

 private:
  ResizeVariant m_previous;
};

}  // namespace test
}  // namespace kv

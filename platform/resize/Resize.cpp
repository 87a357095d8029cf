// Argument checks, covered area and the row driver of the resize: horizontal pass into a small
// ring of 16-bit rows, vertical pass from the ring into the destination.
#include "platform/resize/Resize.h"

#include "platform/resize/ResizeBankCache.h"
#include "platform/resize/ResizeDispatch.h"
#include "platform/resize/ResizeFilters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kv {
namespace {

using resize::AxisFilter;
using resize::FilterBank;
using resize::KernelTable;

// A product within this of an integer counts as that integer, so 405 x (576 / 576.0) is 405.
constexpr double kCoverEpsilon = 1e-6;
// Largest picture side handled; keeps every size x channel product well inside int.
constexpr int kMaxSide = 1 << 24;

// How far the resize reaches along one axis of the destination. write exceeds full exactly when
// cover is non-zero, and CoverAxis keeps write within the destination length.
struct Axis {
  int full = 0;   // whole covered samples
  int write = 0;  // samples written (full, or full + 1 with a partly covered edge)
  int cover = 0;  // coverage of the partly covered edge sample in 1/256, 0 when there is none
};

// The outcome of ComputeGeometry, shared by the resize itself and the functions that only report
// its size. The fields are meaningful only when that returned Ok.
struct Geometry {
  int regionX = 0, regionY = 0, regionW = 0, regionH = 0;  // clipped to the source
  Axis x, y;
  uint32_t mode = 0;  // interpolation without the smooth-edge flag
  bool smooth = false;
};

// After the smooth-edge flag is removed the value must equal one mode exactly, so a combination
// that matches no single mode is refused.
bool ValidMode(uint32_t interpolation) {
  const uint32_t mode = interpolation & ~static_cast<uint32_t>(kResizeSmoothEdge);
  const bool smooth = (interpolation & kResizeSmoothEdge) != 0;
  switch (mode) {
    case kResizeNearest:
    case kResizeLinear:
    case kResizeCubic:
    case kResizeSuper:
    case kResizeLanczos:
      return true;
    case 0:
      // The smooth-edge flag alone is valid, and ComputeGeometry then takes linear. Zero without
      // the flag isn't.
      return smooth;
    default:
      return false;
  }
}

Axis CoverAxis(int regionLength, double factor, int dstLength, bool smooth) {
  Axis a;
  const double covered = regionLength * factor;
  // A region that reaches the destination's end is cut off there and has no partly covered edge.
  // It also means the cast below works on a value under dstLength.
  if (covered + kCoverEpsilon >= dstLength) {
    a.full = a.write = dstLength;
    return a;
  }
  a.full = a.write = static_cast<int>(std::floor(covered + kCoverEpsilon));
  const double fraction = covered - a.full;
  // Coverage under 1/256 can't be expressed, so it adds no edge sample. This also rejects the
  // slightly negative fraction that the epsilon can leave.
  if (smooth && fraction * 256.0 >= 1.0) {
    a.write = a.full + 1;
    // A fraction of 0.999 would round to 256, which stands for a whole sample, so an edge stops at
    // 255.
    a.cover = std::min(255, static_cast<int>(std::lround(fraction * 256.0)));
  }
  return a;
}

// Checks run in a fixed order and the first failure gives the status. *g is filled only once all
// of them have passed.
ResizeStatus ComputeGeometry(ResizeSize srcSize, ResizeRect region, ResizeSize dstSize,
                             double xFactor, double yFactor, uint32_t interpolation,
                             Geometry* g) {
  if (srcSize.width <= 0 || srcSize.height <= 0 || dstSize.width <= 0 || dstSize.height <= 0 ||
      srcSize.width > kMaxSide || srcSize.height > kMaxSide || dstSize.width > kMaxSide ||
      dstSize.height > kMaxSide)
    return ResizeStatus::BadSize;
  if (!ValidMode(interpolation)) return ResizeStatus::BadInterpolation;
  if (!std::isfinite(xFactor) || !std::isfinite(yFactor) || xFactor <= 0.0 || yFactor <= 0.0)
    return ResizeStatus::BadFactor;
  if (region.width <= 0 || region.height <= 0) return ResizeStatus::BadRegion;
  // The clipping is done in 64 bits because x + width can exceed an int. A region at x = -10 with
  // width 100 becomes x = 0 with width 90, and its result still starts at the destination's left
  // edge.
  const long long x0 = std::max<long long>(region.x, 0);
  const long long y0 = std::max<long long>(region.y, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(region.x) + region.width, srcSize.width);
  const long long y1 = std::min<long long>(static_cast<long long>(region.y) + region.height, srcSize.height);
  if (x1 <= x0 || y1 <= y0) return ResizeStatus::BadRegion;
  g->regionX = static_cast<int>(x0);
  g->regionY = static_cast<int>(y0);
  g->regionW = static_cast<int>(x1 - x0);
  g->regionH = static_cast<int>(y1 - y0);
  g->smooth = (interpolation & kResizeSmoothEdge) != 0;
  g->mode = interpolation & ~static_cast<uint32_t>(kResizeSmoothEdge);
  if (g->mode == 0) g->mode = kResizeLinear;
  // Coverage follows the clipped region, so the parts of a region outside the source make the
  // written area smaller.
  g->x = CoverAxis(g->regionW, xFactor, dstSize.width, g->smooth);
  g->y = CoverAxis(g->regionH, yFactor, dstSize.height, g->smooth);
  return ResizeStatus::Ok;
}

// cover runs from 0 to 256, where 256 gives exactly `over`; adding 128 rounds. With under 100,
// over 200 and cover 128 the result is 150.
inline uint8_t Blend(uint8_t under, uint8_t over, int cover) {
  return static_cast<uint8_t>((over * cover + under * (256 - cover) + 128) >> 8);
}

// Writes destination rows made by a producer, blending the partly covered edges of a smooth
// resize with what the destination held.
class CRowWriter {
 public:
  // The geometry is kept by reference and must outlive the writer. The scratch line holds one
  // written row, partly covered edge sample included.
  CRowWriter(const Geometry& g, int channels, uint8_t* dst, int dstStep)
      : m_g(g), m_channels(channels), m_dst(dst), m_dstStep(dstStep),
        m_line(static_cast<size_t>(g.x.write) * channels) {}

  // The producer is called as produce(j, out) and must fill x.write pixels. Rows are asked for in
  // rising order, which the nearest producer's reuse of the row above depends on. Bytes to the
  // right of the written width stay as they were.
  template <typename Produce>
  void Run(Produce produce) {
    const size_t bytes = static_cast<size_t>(m_g.x.write) * m_channels;
    for (int j = 0; j < m_g.y.write; ++j) {
      uint8_t* row = m_dst + static_cast<std::ptrdiff_t>(j) * m_dstStep;
      // The index y.full is reached only when a partly covered last row exists, because otherwise
      // the loop ends before it.
      const bool partialRow = j == m_g.y.full;
      if (!partialRow && m_g.x.cover == 0) {
        produce(j, row);
        continue;
      }
      // The destination's old pixels are still needed for blending, so the new row goes to the
      // scratch line first.
      produce(j, m_line.data());
      const int rowCover = partialRow ? m_g.y.cover : 256;
      const size_t fullBytes = static_cast<size_t>(m_g.x.full) * m_channels;
      if (partialRow) {
        for (size_t i = 0; i < fullBytes; ++i) row[i] = Blend(row[i], m_line[i], rowCover);
      } else {
        std::memcpy(row, m_line.data(), fullBytes);
      }
      if (m_g.x.cover != 0) {
        // The corner sample is covered partly in both directions, so the coverages multiply: 128
        // and 128 give 64, a quarter. In a whole row rowCover is 256 and the column's cover comes
        // out unchanged.
        const int cover = (m_g.x.cover * rowCover + 128) >> 8;
        for (size_t i = fullBytes; i < bytes; ++i) row[i] = Blend(row[i], m_line[i], cover);
      }
    }
  }

 private:
  const Geometry& m_g;
  int m_channels;
  uint8_t* m_dst;
  int m_dstStep;
  std::vector<uint8_t> m_line;
};

// One destination row of nearest samples. Pixels are moved as 4-byte words; with 3 channels
// each word's fourth byte is overwritten by the next pixel, so the last pixel, and pixels taken
// from the region's last column (whose fourth byte lies outside it), move alone.
class CNearestRow {
 public:
  // Prepares the column indices once for all rows, and decides how many leading pixels can be
  // moved as whole words.
  CNearestRow(int c, int regionW, int count, double factor, const resize::KernelTable& kernels)
      : m_c(c), m_ix(resize::NearestIndices(regionW, count, factor)) {
    const size_t n = m_ix.size();
    // With 4 channels a word is exactly one pixel, so all of them qualify. With 3 the count stops
    // at the first index on the region's last column.
    m_wordEnd = n;
    if (c == 3) {
      m_wordEnd = 0;
      while (m_wordEnd + 1 < n && m_ix[m_wordEnd] < regionW - 1) ++m_wordEnd;
    }
    bool halves = ResizeShortcutsInUse();
    // The halving kernel applies only if the indices are exactly 1, 3, 5 and so on. One deviation
    // sends the row to the general copy.
    for (size_t i = 0; i < n && halves; ++i) halves = m_ix[i] == static_cast<int>(2 * i + 1);
    if (halves) m_halve = c == 3 ? kernels.halveNearest3 : kernels.halveNearest4;
  }

  void Copy(const uint8_t* src, uint8_t* out) const {
    const size_t n = m_ix.size();
    if (m_halve) {
      m_halve(src, out, static_cast<int>(n));
      return;
    }
    const size_t c = static_cast<size_t>(m_c);
    size_t i = 0;
    // Must run from left to right: with 3 channels each write spills one byte into the next pixel,
    // which the next write then puts right.
    for (; i < m_wordEnd; ++i) {
      uint32_t word;
      std::memcpy(&word, src + static_cast<size_t>(m_ix[i]) * c, 4);
      std::memcpy(out + i * c, &word, 4);
    }
    for (; i < n; ++i) std::memcpy(out + i * c, src + static_cast<size_t>(m_ix[i]) * c, c);
  }

 private:
  int m_c;
  std::vector<int> m_ix;
  size_t m_wordEnd = 0;
  resize::HalveNearestFn m_halve = nullptr;  // the exact halving's shortcut
};

// Nearest never gets here, since ResizeChannels handles it separately. The default is therefore
// linear.
AxisFilter FilterFor(uint32_t mode) {
  switch (mode) {
    case kResizeCubic: return AxisFilter::Cubic;
    case kResizeLanczos: return AxisFilter::Lanczos;
    case kResizeSuper: return AxisFilter::Area;
    default: return AxisFilter::Linear;
  }
}

// Horizontal pass of each needed source row into a ring of 16-bit rows, then the vertical pass.
class CSeparableResizer {
 public:
  // Fetches the filter banks and picks the cheapest route that gives the result. Produce tests the
  // same conditions in the same order, so a route that returns early here leaves its buffers empty
  // and must not touch them there.
  CSeparableResizer(const Geometry& g, int channels, const uint8_t* origin, int srcStep,
                    double xFactor, double yFactor, const KernelTable& kernels)
      : m_g(g), m_channels(channels), m_origin(origin), m_srcStep(srcStep), m_kernels(kernels),
        m_hxBank(resize::CachedFilterBank(FilterFor(g.mode), g.regionW, g.x.write, xFactor)),
        m_vyBank(resize::CachedFilterBank(FilterFor(g.mode), g.regionH, g.y.write, yFactor)),
        m_hx(*m_hxBank),
        m_vy(*m_vyBank) {
    if (m_hx.identity && m_vy.identity) return;  // rows are copied as they are
    if (ResizeShortcutsInUse()) {
      m_halve = m_hx.halves && m_vy.halves;
      if (m_halve) return;  // rows are read straight from the source
      m_quarters = m_vy.quarters && m_hx.nonNegative;
    }
    // Room for the region plus the samples the taps reach on either side, with 16 spare bytes. Pad
    // fills the parts that are used before each read.
    m_padded.assign(static_cast<size_t>(m_hx.reachBefore + g.regionW + m_hx.reachAfter) * channels + 16, 0);
    m_interStride = static_cast<size_t>(g.x.write) * channels + 16;
    // One ring row per vertical tap is enough, because an output row needs at most that many
    // neighbouring source rows.
    m_ring.assign(static_cast<size_t>(m_vy.taps) * m_interStride, 0);
    // -1 means the slot is empty. Source rows are clamped to 0 or more, so it can't match a real
    // one.
    m_ringRow.assign(static_cast<size_t>(m_vy.taps), -1);
    m_rows.resize(static_cast<size_t>(m_vy.taps));
  }

  void Produce(int j, uint8_t* out) {
    if (m_hx.identity && m_vy.identity) {
      std::memcpy(out, m_origin + static_cast<std::ptrdiff_t>(j) * m_srcStep,
                  static_cast<size_t>(m_g.x.write) * m_channels);
      return;
    }
    if (m_halve) {
      // Output row j comes from source rows 2j and 2j + 1: row 3 is made from rows 6 and 7.
      const uint8_t* top = m_origin + static_cast<std::ptrdiff_t>(2 * j) * m_srcStep;
      (m_channels == 3 ? m_kernels.halve3 : m_kernels.halve4)(top, top + m_srcStep, out, m_g.x.write);
      return;
    }
    const int taps = m_vy.taps;
    for (int k = 0; k < taps; ++k) {
      // Taps above or below the region use its first or last row again, so pixels outside the
      // region are never read.
      const int sy = std::min(std::max(m_vy.first[static_cast<size_t>(j)] + k, 0), m_g.regionH - 1);
      // Neighbouring rows get different slots. With 4 taps, rows 5 to 8 sit in slots 1, 2, 3 and
      // 0; if the next output row needs 6 to 9, only row 9 is filtered, replacing row 5 in slot 1.
      const size_t slot = static_cast<size_t>(sy % taps);
      int16_t* inter = &m_ring[slot * m_interStride];
      if (m_ringRow[slot] != sy) {
        FilterRow(sy, inter);
        m_ringRow[slot] = sy;
      }
      // The ring's order rotates, so the pointers are listed in tap order to line up with the
      // weights.
      m_rows[static_cast<size_t>(k)] = inter;
    }
    const int16_t* weights = &m_vy.weights[static_cast<size_t>(j) * taps];
    if (m_quarters) {
      // The first weight is passed as a number of quarters: half of kWeightOne becomes 2.
      m_kernels.quarterVertical(m_rows[0], m_rows[1], weights[0] / (resize::kWeightOne / 4), out,
                                m_g.x.write * m_channels);
      return;
    }
    m_kernels.vertical(m_rows.data(), weights, taps, out, m_g.x.write * m_channels);
  }

 private:
  // Source samples [lo, hi) of row src into the padded row, repeating the edge samples.
  void Pad(const uint8_t* src, int lo, int hi) {
    const int c = m_channels;
    // Points at sample 0 behind the left padding, so x may go down to -reachBefore. In a region 5
    // wide, x = -2 copies sample 0 and x = 6 copies sample 4.
    uint8_t* row = m_padded.data() + static_cast<size_t>(m_hx.reachBefore) * c;
    for (int x = lo; x < hi; ++x) {
      const int from = std::min(std::max(x, 0), m_g.regionW - 1);
      std::memcpy(row + static_cast<std::ptrdiff_t>(x) * c, src + static_cast<size_t>(from) * c,
                  static_cast<size_t>(c));
    }
  }

  // Samples whose taps stay inside the region read the source row itself; only those at the
  // edges go through a padded copy of the few samples they reach.
  void FilterRow(int sy, int16_t* inter) {
    // Splits the output row into left edge, interior and right edge. All three parts go to the
    // same 16-bit row, each call being given its own range of samples.
    const int c = m_channels;
    const uint8_t* src = m_origin + static_cast<std::ptrdiff_t>(sy) * m_srcStep;
    const uint8_t* padded = m_padded.data() + static_cast<size_t>(m_hx.reachBefore) * c;
    const resize::HorizontalFn h = c == 3 ? m_kernels.horizontal3 : m_kernels.horizontal4;
    const int count = m_g.x.write;
    const int begin = m_hx.interiorBegin;
    const int end = m_hx.interiorEnd;
    const int lastTap = m_g.regionW + m_hx.reachAfter;  // one past the last sample reached
    // No output sample has all its taps inside the region, as can happen with a narrow one, so the
    // whole row is filtered from a padded copy.
    if (begin >= end) {
      Pad(src, -m_hx.reachBefore, lastTap);
      h(padded, m_hx, 0, count, inter);
      return;
    }
    if (begin > 0) {
      // The last left-edge sample is begin - 1, so the copy ends where its taps end.
      Pad(src, -m_hx.reachBefore, m_hx.first[static_cast<size_t>(begin - 1)] + m_hx.taps);
      h(padded, m_hx, 0, begin, inter);
    }
    h(src, m_hx, begin, end, inter);
    if (end < count) {
      // The padded row is reused from here on. That works because the left edge has already been
      // filtered into the output.
      Pad(src, m_hx.first[static_cast<size_t>(end)], lastTap);
      h(padded, m_hx, end, count, inter);
    }
  }

  const Geometry& m_g;
  int m_channels;
  const uint8_t* m_origin;
  int m_srcStep;
  const KernelTable& m_kernels;
  // Holds the cached bank for as long as this object lives, since m_hx only refers to it. The
  // pointers must stay declared before the references, because members are initialised in
  // declaration order.
  std::shared_ptr<const FilterBank> m_hxBank;
  std::shared_ptr<const FilterBank> m_vyBank;
  const FilterBank& m_hx;
  const FilterBank& m_vy;
  std::vector<uint8_t> m_padded;
  size_t m_interStride = 0;
  std::vector<int16_t> m_ring;
  // The source row held in each ring slot, so Produce can tell which rows are already filtered.
  std::vector<int> m_ringRow;
  std::vector<const int16_t*> m_rows;
  bool m_halve = false;     // both axes halve exactly: one pass over 2 x 2 blocks
  bool m_quarters = false;  // two-tap vertical weights in quarters over non-negative rows
};

// Shared by the 3- and 4-channel entry points. It validates, finds the covered area, then lets a
// row writer pull rows from either the nearest or the separable producer.
ResizeStatus ResizeChannels(int c, const uint8_t* src, ResizeSize srcSize, int srcStep,
                            ResizeRect srcRegion, uint8_t* dst, int dstStep,
                            ResizeSize dstSize, double xFactor, double yFactor,
                            uint32_t interpolation) {
  if (!src || !dst) return ResizeStatus::NullPointer;
  Geometry g;
  const ResizeStatus status =
      ComputeGeometry(srcSize, srcRegion, dstSize, xFactor, yFactor, interpolation, &g);
  if (status != ResizeStatus::Ok) return status;
  // Follows ComputeGeometry because the products rely on its size limit: 2^24 * 4 fits an int. A
  // negative step fails this test, so bottom-up pictures are refused.
  if (srcStep < srcSize.width * c || dstStep < dstSize.width * c) return ResizeStatus::BadStep;
  const KernelTable* kernels = resize::ActiveKernels();
  if (!kernels) return ResizeStatus::NoVariant;
  // A region that scales to less than one sample writes nothing and still succeeds: 10 pixels at
  // 0.05 without smooth edges cover 0 whole samples.
  if (g.x.write == 0 || g.y.write == 0) return ResizeStatus::Ok;

  const uint8_t* origin = src + static_cast<std::ptrdiff_t>(g.regionY) * srcStep +
                          static_cast<std::ptrdiff_t>(g.regionX) * c;
  // The row buffers, index tables and filter banks are set up before the first row is written.
  // Running out of memory there becomes a status instead of an exception.
  try {
    CRowWriter writer(g, c, dst, dstStep);
    if (g.mode == kResizeNearest) {
      const CNearestRow across(c, g.regionW, g.x.write, xFactor, *kernels);
      const std::vector<int> iy = resize::NearestIndices(g.regionH, g.y.write, yFactor);
      const size_t bytes = static_cast<size_t>(g.x.write) * c;
      writer.Run([&](int j, uint8_t* out) {
        const size_t row = static_cast<size_t>(j);
        // A repeated source row is the destination row above, unless edges were blended there.
        if (j > 0 && iy[row] == iy[row - 1] && g.x.cover == 0) {
          // Also works for a partly covered last row: out is then the scratch line, and the
          // finished row above is copied there before blending.
          std::memcpy(out, dst + static_cast<std::ptrdiff_t>(j - 1) * dstStep, bytes);
          return;
        }
        across.Copy(origin + static_cast<std::ptrdiff_t>(iy[row]) * srcStep, out);
      });
      return ResizeStatus::Ok;
    }
    CSeparableResizer resizer(g, c, origin, srcStep, xFactor, yFactor, *kernels);
    writer.Run([&](int j, uint8_t* out) { resizer.Produce(j, out); });
  } catch (const std::bad_alloc&) {
    return ResizeStatus::NoMemory;
  }
  return ResizeStatus::Ok;
}

}  // namespace

const char* ResizeStatusText(ResizeStatus status) {
  switch (status) {
    case ResizeStatus::Ok: return "ok";
    case ResizeStatus::NullPointer: return "null picture pointer";
    case ResizeStatus::BadSize: return "picture size out of range";
    case ResizeStatus::BadStep: return "row step smaller than the row";
    case ResizeStatus::BadRegion: return "source region outside the picture";
    case ResizeStatus::BadFactor: return "scale factor not a finite positive number";
    case ResizeStatus::BadInterpolation: return "unknown interpolation";
    case ResizeStatus::NoVariant: return "no kernel variant for this processor";
    case ResizeStatus::NoMemory: return "out of memory";
  }
  // Reached only by a value outside the enumeration.
  return "unknown status";
}

ResizeStatus Resize8uC3(const uint8_t* src, ResizeSize srcSize, int srcStep, ResizeRect srcRegion,
                        uint8_t* dst, int dstStep, ResizeSize dstRegionSize, double xFactor,
                        double yFactor, uint32_t interpolation) {
  return ResizeChannels(3, src, srcSize, srcStep, srcRegion, dst, dstStep, dstRegionSize,
                        xFactor, yFactor, interpolation);
}

ResizeStatus Resize8uC4(const uint8_t* src, ResizeSize srcSize, int srcStep, ResizeRect srcRegion,
                        uint8_t* dst, int dstStep, ResizeSize dstRegionSize, double xFactor,
                        double yFactor, uint32_t interpolation) {
  return ResizeChannels(4, src, srcSize, srcStep, srcRegion, dst, dstStep, dstRegionSize,
                        xFactor, yFactor, interpolation);
}

namespace {

// The area a call with these arguments writes, with or without its partly covered edges.
ResizeSize CoveredArea(ResizeSize srcSize, ResizeRect srcRegion, ResizeSize dstRegionSize, double xFactor,
                       double yFactor, uint32_t interpolation, bool wholeOnly) {
  // Uses the same geometry as the resize, so the reported size can't drift from what is written.
  // Pointers, steps and kernels aren't looked at, so a size here doesn't promise that the resize
  // will succeed.
  Geometry g;
  if (ComputeGeometry(srcSize, srcRegion, dstRegionSize, xFactor, yFactor, interpolation, &g) !=
      ResizeStatus::Ok)
    return ResizeSize{0, 0};
  const ResizeSize area = wholeOnly ? ResizeSize{g.x.full, g.y.full} : ResizeSize{g.x.write, g.y.write};
  // An area empty in one direction is reported as 0 x 0, so callers can test either side.
  return area.width == 0 || area.height == 0 ? ResizeSize{0, 0} : area;
}

}  // namespace

// Counts partly covered edges: 405 pixels at 0.5 into a width of 300 give 203 with smooth edges
// and 202 without. Arguments that fail the checks give 0 x 0.
ResizeSize ResizeCoveredSize(ResizeSize srcSize, ResizeRect srcRegion, ResizeSize dstRegionSize,
                             double xFactor, double yFactor, uint32_t interpolation) {
  return CoveredArea(srcSize, srcRegion, dstRegionSize, xFactor, yFactor, interpolation, false);
}

// Leaves blended edges out, so the same smooth call gives 202: the part that doesn't depend on
// what the destination held before.
ResizeSize ResizeWholeCoveredSize(ResizeSize srcSize, ResizeRect srcRegion, ResizeSize dstRegionSize,
                                  double xFactor, double yFactor, uint32_t interpolation) {
  return CoveredArea(srcSize, srcRegion, dstRegionSize, xFactor, yFactor, interpolation, true);
}

}  // namespace kv

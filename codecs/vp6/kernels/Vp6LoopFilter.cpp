// Edge filter applied to a copy of a block's reference area before interpolation.
#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "codecs/vp6/Vp6Tables.h"

namespace {

inline uint8_t Clamp255(int v)
{
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Twelve lines across one boundary; `across` steps over the boundary, `along` to the next line.
void FilterEdge(int quantIndex, uint8_t* p, int32_t across, int32_t along)
{
  const int limit = Vp6LoopFilterLimits[quantIndex];
  for (int line = 0; line < 12; ++line, p += along) {
    const int f = (p[-2 * across] - p[across] + 3 * (p[0] - p[-across]) + 4) >> 3;
    const int m = f < 0 ? -f : f;
    int r = 0;
    if (m <= limit)
      r = f;
    else if (m < 2 * limit)
      r = f < 0 ? -(2 * limit - m) : 2 * limit - m;
    p[-across] = Clamp255(p[-across] + r);
    p[0] = Clamp255(p[0] - r);
  }
}

}  // namespace

void Vp6FilterColumnEdgeC(int quantIndex, uint8_t* p, int32_t stride)
{
  FilterEdge(quantIndex, p, 1, stride);
}

void Vp6FilterRowEdgeC(int quantIndex, uint8_t* p, int32_t stride)
{
  FilterEdge(quantIndex, p, stride, 1);
}

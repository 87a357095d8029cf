// The MMX row copy: 64-byte blocks through the eight MMX registers, the rest byte by byte.
// Plain __m64 copies would be turned into integer moves by the compiler, so the block moves
// are spelled out; the portable member is the plain memory copy of FastRowCopy.
#include "filters/video/colorcnv/kernels/ColorKernels.h"

#include <mmintrin.h>

namespace kv {
namespace colorcnv {

KV_SIMD_ENTRY void RowCopyMmx(uint8_t *dst, const uint8_t *src, size_t count)
{
    const size_t blocks = count / 64;
    for (size_t i = 0; i < blocks; ++i) {
        const uint8_t *s = src + i * 64;
        uint8_t *d = dst + i * 64;
        __asm__ volatile(
            "movq (%0), %%mm0\n\tmovq 8(%0), %%mm1\n\tmovq 16(%0), %%mm2\n\tmovq 24(%0), %%mm3\n\t"
            "movq 32(%0), %%mm4\n\tmovq 40(%0), %%mm5\n\tmovq 48(%0), %%mm6\n\tmovq 56(%0), %%mm7\n\t"
            "movq %%mm0, (%1)\n\tmovq %%mm1, 8(%1)\n\tmovq %%mm2, 16(%1)\n\tmovq %%mm3, 24(%1)\n\t"
            "movq %%mm4, 32(%1)\n\tmovq %%mm5, 40(%1)\n\tmovq %%mm6, 48(%1)\n\tmovq %%mm7, 56(%1)"
            :
            : "r"(s), "r"(d)
            : "memory", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7");
    }
    _mm_empty();
    for (size_t i = blocks * 64; i < count; ++i)
        dst[i] = src[i];
}

}  // namespace colorcnv
}  // namespace kv

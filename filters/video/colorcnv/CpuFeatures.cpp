#include "filters/video/colorcnv/CpuFeatures.h"

#if defined(KV_COLORCNV_X86)
#include <cpuid.h>
#endif

namespace kv {
namespace colorcnv {

CpuFeatures DetectCpuFeatures()
{
    CpuFeatures f;
#if defined(KV_COLORCNV_X86)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        f.mmx = (edx & (1u << 23)) != 0;
        f.sse = (edx & (1u << 25)) != 0;
        f.sse2 = (edx & (1u << 26)) != 0;
    }
#endif
    return f;
}

namespace {
// Written during static initialisation of the module, only read afterwards.
const CpuFeatures g_processFeatures = DetectCpuFeatures();
}  // namespace

const CpuFeatures &ProcessCpuFeatures() { return g_processFeatures; }

}  // namespace colorcnv
}  // namespace kv

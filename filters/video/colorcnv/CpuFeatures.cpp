#include "filters/video/colorcnv/CpuFeatures.h"

#include "base/CpuFeatures.h"

namespace kv {
namespace colorcnv {

CpuFeatures DetectCpuFeatures()
{
    CpuFeatures f;
#if defined(KV_COLORCNV_X86)
    const ProcessorFeatures cpu = DetectProcessorFeatures();
    f.mmx = cpu.mmx;
    f.sse = cpu.sse;
    f.sse2 = cpu.sse2;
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

// The processor features that choose the colour converters' variants. The process-wide record
// is filled once when the module loads; every conversion takes a record as an argument, so a
// caller (a test, a benchmark) can hand in any combination the machine really has.
#pragma once

namespace kv {
namespace colorcnv {

struct CpuFeatures {
    bool mmx = false;   // CPUID leaf 1, EDX bit 23
    bool sse = false;   // EDX bit 25
    bool sse2 = false;  // EDX bit 26
};

// Asks the processor (all false where CPUID or the SIMD members are missing).
CpuFeatures DetectCpuFeatures();

// The record detected at load time.
const CpuFeatures &ProcessCpuFeatures();

}  // namespace colorcnv
}  // namespace kv

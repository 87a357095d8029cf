/*
 * Reads the feature bits of CPUID leaf 1 into a record that starts all false, so the early return
 * reports no SIMD at all.
 */
#include "base/CpuFeatures.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

ProcessorFeatures DetectProcessorFeatures()
{
    ProcessorFeatures f;
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 1 || !__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return f;
    f.mmx = (edx & (1u << 23)) != 0;
    f.sse = (edx & (1u << 25)) != 0;
    f.sse2 = (edx & (1u << 26)) != 0;
    f.ssse3 = (ecx & (1u << 9)) != 0;
#endif
    return f;
}

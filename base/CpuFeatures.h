// What the processor offers the SIMD kernels, asked of CPUID once per call.
#pragma once

struct ProcessorFeatures {
    bool mmx = false;    // CPUID leaf 1, EDX bit 23
    bool sse = false;    // EDX bit 25
    bool sse2 = false;   // EDX bit 26
    bool ssse3 = false;  // ECX bit 9
};

// All false off x86 and where CPUID has no leaf 1.
ProcessorFeatures DetectProcessorFeatures();

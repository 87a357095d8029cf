// Processor feature test and clock-rate snapping.
#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "base/CpuFeatures.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#endif

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

uint32_t Vp6CpuMhz = 0;

void CpuFeatureFlags(int* mmx, int* sse, int* sse2)
{
  // Each set counts only with the one before it.
  const ProcessorFeatures cpu = DetectProcessorFeatures();
  *mmx = cpu.mmx;
  *sse = cpu.mmx && cpu.sse;
  *sse2 = cpu.mmx && cpu.sse && cpu.sse2;
}

// Snaps a measured clock to the nearer of the usual multiples of 50 and of 200/3 MHz.
uint32_t Vp6SnapCpuMhz(uint32_t m)
{
  const uint32_t a = ((m + 25) / 50) * 50;
  const uint32_t b = (((3 * m + 100) / 200) * 200) / 3;
  const uint32_t da = a > m ? a - m : m - a;
  const uint32_t db = b > m ? b - m : m - b;
  if (da < db)
    return a;
  return b == 666 ? 667 : b;
}

void Vp6ReadTimeStamp(uint32_t* value)
{
#if defined(__i386__) || defined(__x86_64__)
  unsigned int eax, ebx, ecx, edx;
  __cpuid(0, eax, ebx, ecx, edx);  // serialises before the read
  *value = static_cast<uint32_t>(__rdtsc());
#else
  *value = 0;
#endif
}

#ifdef _WIN32

// Time-stamp ticks against the performance counter over a busy wait of 5 ms of the
// multimedia timer, snapped to a usual rate; 0 without a performance counter.
uint32_t Vp6EstimateCpuMhz()
{
  LARGE_INTEGER frequency, counter0, counter1;
  if (!QueryPerformanceFrequency(&frequency))
    return 0;
  uint32_t ticks0, ticks1;
  QueryPerformanceCounter(&counter0);
  Vp6ReadTimeStamp(&ticks0);
  const DWORD t = timeGetTime();
  // No wait where t + 5 wraps.
  while (t + 5 > t && timeGetTime() < t + 5) {
  }
  QueryPerformanceCounter(&counter1);
  Vp6ReadTimeStamp(&ticks1);
  const uint32_t counted = uint32_t(counter1.LowPart - counter0.LowPart);
  if (counted == 0)
    return 0;
  const double mhz = double(uint32_t(ticks1 - ticks0)) * double(frequency.LowPart) / double(counted) * 1e-6;
  return Vp6SnapCpuMhz(mhz < 4294967295.0 ? static_cast<uint32_t>(mhz) : 0xFFFFFFFFu);
}

#else

// Time-stamp ticks over a 5 ms busy wait of the steady clock, snapped to a usual rate.
uint32_t Vp6EstimateCpuMhz()
{
#if defined(__i386__) || defined(__x86_64__)
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  uint32_t ticks0, ticks1;
  Vp6ReadTimeStamp(&ticks0);
  Clock::time_point now;
  do {
    now = Clock::now();
  } while (now - start < std::chrono::milliseconds(5));
  Vp6ReadTimeStamp(&ticks1);
  const double micros = std::chrono::duration<double, std::micro>(now - start).count();
  return Vp6SnapCpuMhz(static_cast<uint32_t>((ticks1 - ticks0) / micros));
#else
  return 0;
#endif
}

#endif

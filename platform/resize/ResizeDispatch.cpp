// The kernel tables by variant, and the one in use: chosen once per process from the
// processor's features, or forced by ResizeSelectVariant.
#include "platform/resize/Resize.h"
#include "platform/resize/ResizeDispatch.h"

#include <atomic>

#include "base/CpuFeatures.h"

namespace kv {
namespace {

// -1 until the first ResizeDispatchInit; then a ResizeVariant.
std::atomic<int> g_variant{-1};
// Independent of the variant: forcing one leaves this flag alone, and switching it leaves the
// table choice alone.
std::atomic<bool> g_shortcuts{true};

// SSE2 belongs to the x86-64 baseline, so only 32-bit builds have to ask the processor.
bool ProcessorHasSse2() {
#if defined(KV_RESIZE_SSE2) && defined(__x86_64__)
  return true;
#elif defined(KV_RESIZE_SSE2) && defined(__i386__)
  return DetectProcessorFeatures().sse2;
#else
  return false;
#endif
}

bool ProcessorHasSsse3() {
#if defined(KV_RESIZE_SSE2) && (defined(__i386__) || defined(__x86_64__))
  const ProcessorFeatures cpu = DetectProcessorFeatures();
  return cpu.sse2 && cpu.ssse3;
#else
  return false;
#endif
}

// The SIMD tables this processor runs, asked once: every resize looks its table up.
struct RunnableTables {
  // Null when the processor lacks the feature.
  const resize::KernelTable* sse2;
  const resize::KernelTable* ssse3;
};

const RunnableTables& Runnable() {
  // A function-local static is initialised once even when several threads arrive together. The
  // processor test comes first, so a table is fetched only if its instructions can run.
  static const RunnableTables tables = {ProcessorHasSse2() ? resize::Sse2Kernels() : nullptr,
                                        ProcessorHasSsse3() ? resize::Ssse3Kernels() : nullptr};
  return tables;
}

}  // namespace

bool ResizeVariantSupported(ResizeVariant variant) {
  // None has no table but counts as supported, which is what lets ResizeSelectVariant force it.
  return variant == ResizeVariant::None || resize::KernelsFor(variant) != nullptr;
}

ResizeVariant ResizeDispatchInit() {
  int current = g_variant.load();
  if (current < 0) {
    ResizeVariant best = ResizeVariant::Portable;
    // Fastest first; Portable stays when neither can run.
    for (ResizeVariant v : {ResizeVariant::Ssse3, ResizeVariant::Sse2}) {
      if (!ResizeVariantSupported(v)) continue;
      best = v;
      break;
    }
    // Stores only if the value is still -1. If another thread chose or forced a variant since the
    // load, that choice stands and the reload returns it.
    g_variant.compare_exchange_strong(current, static_cast<int>(best));
    current = g_variant.load();
  }
  return static_cast<ResizeVariant>(current);
}

ResizeVariant ResizeActiveVariant() { return ResizeDispatchInit(); }

bool ResizeSelectVariant(ResizeVariant variant) {
  if (!ResizeVariantSupported(variant)) return false;
  // Also works before the first ResizeDispatchInit: the stored value is no longer negative, None
  // included, so later calls keep it.
  g_variant.store(static_cast<int>(variant));
  return true;
}

void ResizeUseShortcuts(bool use) { g_shortcuts.store(use); }

bool ResizeShortcutsInUse() { return g_shortcuts.load(); }

namespace resize {

const KernelTable* KernelsFor(ResizeVariant variant) {
  switch (variant) {
    case ResizeVariant::Ssse3: return Runnable().ssse3;
    case ResizeVariant::Sse2: return Runnable().sse2;
    case ResizeVariant::Portable: return &PortableKernels();
    case ResizeVariant::None: break;
  }
  return nullptr;
}

const KernelTable* ActiveKernels() { return KernelsFor(ResizeDispatchInit()); }

#if !defined(KV_RESIZE_SSE2)
const KernelTable* Sse2Kernels() { return nullptr; }
const KernelTable* Ssse3Kernels() { return nullptr; }
#endif

}  // namespace resize
}  // namespace kv

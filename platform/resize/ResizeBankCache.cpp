#include "platform/resize/ResizeBankCache.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace kv {
namespace resize {
namespace {

// Two axes for each of a few streams at once.
constexpr size_t kKeptBanks = 8;

struct Entry {
  AxisFilter filter;
  int srcLength;
  int dstCount;
  double factor;
  std::shared_ptr<const FilterBank> bank;

  bool Matches(AxisFilter f, int length, int count, double x) const {
    // The factor's bits, so that every distinct factor has its own bank.
    return filter == f && srcLength == length && dstCount == count &&
           std::memcmp(&factor, &x, sizeof x) == 0;
  }
};

std::mutex g_cacheLock;
std::vector<Entry> g_cache;  // most recently used first

}  // namespace

std::shared_ptr<const FilterBank> CachedFilterBank(AxisFilter filter, int srcLength, int dstCount,
                                                   double factor) {
  {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    for (size_t i = 0; i < g_cache.size(); ++i) {
      if (!g_cache[i].Matches(filter, srcLength, dstCount, factor)) continue;
      std::rotate(g_cache.begin(), g_cache.begin() + static_cast<std::ptrdiff_t>(i),
                  g_cache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return g_cache.front().bank;
    }
  }
  // Built outside the lock; two threads may both build the same bank, which is harmless.
  std::shared_ptr<const FilterBank> bank =
      std::make_shared<const FilterBank>(BuildFilterBank(filter, srcLength, dstCount, factor));
  std::lock_guard<std::mutex> lock(g_cacheLock);
  g_cache.insert(g_cache.begin(), Entry{filter, srcLength, dstCount, factor, bank});
  if (g_cache.size() > kKeptBanks) g_cache.pop_back();
  return bank;
}

}  // namespace resize
}  // namespace kv

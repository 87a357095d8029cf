// Resizes on several threads at once, over more geometries than the kept filter banks, give
// the bytes each gives alone.
#include "tests/platform/resize/ResizeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kv {
namespace test {
namespace {

TEST(ResizeBankCache, ConcurrentResizesOfManyGeometriesKeepTheirBytes) {
  const Picture src = NoisePicture(97, 61, 3, 1, 21);
  std::vector<ResizeSize> sizes;
  for (int i = 0; i < 12; ++i) sizes.push_back(ResizeSize{20 + i * 13, 15 + i * 7});
  const uint32_t modes[] = {kResizeLinear, kResizeCubic, kResizeSuper, kResizeLanczos};
  std::vector<Picture> expected;
  for (const ResizeSize& size : sizes)
    for (uint32_t mode : modes) {
      Picture dst(size.width, size.height, 3);
      EXPECT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), dst, dst.Size(),
                                           double(size.width) / src.width, double(size.height) / src.height, mode));
      expected.push_back(dst);
    }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (size_t n = 0; n < expected.size(); ++n) {
          const size_t k = (n + static_cast<size_t>(t) * 7) % expected.size();
          const ResizeSize size = sizes[k / 4];
          Picture dst(size.width, size.height, 3);
          ResizeAny(src, Whole(src), dst, dst.Size(), double(size.width) / src.width,
                    double(size.height) / src.height, modes[k % 4]);
          if (dst.bytes != expected[k].bytes) ++mismatches;
        }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, mismatches.load());
}

}  // namespace
}  // namespace test
}  // namespace kv

// Every processor variant gives the portable member's bytes; without a variant nothing runs.
#include "tests/platform/resize/ResizeTestSupport.h"

#include <gtest/gtest.h>

namespace kv {
namespace test {
namespace {

// Widths such as 97, 33 and 7 are no multiple of a SIMD block, so the code for leftover pixels
// runs too. Offsets and padding vary where the rows start.
const ResizeCase kCases[] = {
    {64, 48, 0, {0, 0, 64, 48}, 32, 24, 0.5, 0.5},
    {33, 21, 3, {2, 1, 30, 19}, 97, 61, 97.0 / 30.0, 61.0 / 19.0},
    {160, 90, 1, {5, 7, 150, 80}, 100, 53, 100.0 / 150.0, 53.0 / 80.0},
    {7, 5, 2, {0, 0, 7, 5}, 40, 3, 40.0 / 7.0, 0.6},
    {120, 8, 0, {0, 0, 120, 8}, 11, 30, 0.095, 3.75},
    // Exact halving and doubling, which take the shortcuts, with odd counts left over.
    {67, 45, 3, {1, 2, 66, 42}, 33, 21, 0.5, 0.5},
    {30, 18, 1, {0, 0, 30, 18}, 15, 9, 0.5, 0.5},
    {37, 23, 2, {2, 1, 35, 21}, 70, 42, 2.0, 2.0},
    {50, 20, 0, {0, 0, 50, 20}, 33, 40, 0.66, 2.0},
};

// The portable result serves as the reference, and matching is exact, not within a tolerance:
// pictures must not depend on the processor they were made on.
TEST(ResizeVariants, EverySimdMemberMatchesPortableByteForByte) {
  const std::vector<ResizeVariant> variants = RunnableVariants();
  // The list always starts with Portable, so a single entry means there is nothing to compare.
  if (variants.size() < 2) GTEST_SKIP() << "no SIMD member runs on this processor";
  unsigned seed = 1;
  for (const ResizeCase& k : kCases) {
    for (int channels : {3, 4}) {
      const Picture src = NoisePicture(k.srcW, k.srcH, channels, k.padding, seed++);
      for (uint32_t mode : AllModes()) {
        Picture portable(k.dstW, k.dstH, channels, 2, 0x11);
        {
          // Ends with the block, so the portable selection is undone before the SIMD variants are
          // chosen.
          CVariantScope scope(ResizeVariant::Portable);
          ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, k.region, portable, portable.Size(), k.fx, k.fy, mode));
        }
        for (ResizeVariant variant : variants) {
          if (variant == ResizeVariant::Portable) continue;
          SCOPED_TRACE(std::string(VariantName(variant)) + " " + ModeName(mode) + " C" + std::to_string(channels) + " " +
                       std::to_string(k.dstW) + "x" + std::to_string(k.dstH));
          // Same padding and fill as the reference, so a vector store that runs over the end of a
          // row into the padding breaks the comparison.
          Picture simd(k.dstW, k.dstH, channels, 2, 0x11);
          CVariantScope scope(variant);
          ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, k.region, simd, simd.Size(), k.fx, k.fy, mode));
          ASSERT_EQ(portable.bytes, simd.bytes);
        }
      }
    }
  }
}

// RunnableVariants adds entries in the order Portable, Sse2, Ssse3, so its last one is the most
// capable this processor runs. A new variant has to be added there in order of speed, or this
// expectation no longer holds.
TEST(ResizeVariants, ProcessorChoiceIsTheFastestSupported) {
  const ResizeVariant chosen = ResizeDispatchInit();
  EXPECT_EQ(RunnableVariants().back(), chosen);
  EXPECT_TRUE(ResizeVariantSupported(ResizeVariant::Portable));
}

TEST(ResizeVariants, WithoutAVariantEveryModeFailsAndWritesNothing) {
  const Picture src = NoisePicture(8, 8, 3, 0, 4);
  // Puts the earlier variant back on leaving, without which later tests in the same process would
  // have none to run.
  CVariantScope scope(ResizeVariant::None);
  EXPECT_EQ(ResizeVariant::None, ResizeActiveVariant());
  for (uint32_t mode : AllModes()) {
    Picture dst(8, 8, 3, 0, 0x42);
    // Factor 1.0 asks for a plain copy, and even that must be refused: there is no path around the
    // variant table.
    EXPECT_EQ(ResizeStatus::NoVariant, ResizeAny(src, Whole(src), dst, dst.Size(), 1.0, 1.0, mode));
    for (uint8_t b : dst.bytes) ASSERT_EQ(0x42, b);
  }
}

}  // namespace
}  // namespace test
}  // namespace kv

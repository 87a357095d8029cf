// The exact-ratio shortcuts apply where the weights repeat and give the general passes' bytes.
#include "platform/resize/ResizeFilters.h"
#include "tests/platform/resize/ResizeTestSupport.h"

#include <gtest/gtest.h>

namespace kv {
namespace test {
namespace {

using resize::AxisFilter;
using resize::BuildFilterBank;

// Switches the shortcuts for the lifetime of the object.
class CShortcutScope {
 public:
  // Reads the setting in force before changing it, so nested scopes unwind correctly and a failed
  // ASSERT that leaves the test early still restores it.
  explicit CShortcutScope(bool use) : m_previous(ResizeShortcutsInUse()) { ResizeUseShortcuts(use); }
  ~CShortcutScope() { ResizeUseShortcuts(m_previous); }
  CShortcutScope(const CShortcutScope&) = delete;
  CShortcutScope& operator=(const CShortcutScope&) = delete;

 private:
  bool m_previous;
};

// At 0.5 a destination pixel sits at 2i + 0.5, so linear and area filters both weigh two
// neighbours equally. At 2.0 the positions fall on quarters, so linear weights are 0.25 and 0.75.
// Only such repeating weights allow a shortcut.
TEST(ResizeShortcuts, ExactHalvingAndDoublingHaveTheShortcutsWeights) {
  for (int length : {2, 3, 31, 640, 1920}) {
    SCOPED_TRACE(length);
    // Odd lengths round down: 31 gives 15 pixels that use 30, and the last source pixel takes no
    // part.
    const int half = length / 2;
    EXPECT_TRUE(resize::HalvesExactly(BuildFilterBank(AxisFilter::Linear, length, half, 0.5), length));
    EXPECT_TRUE(resize::HalvesExactly(BuildFilterBank(AxisFilter::Area, length, half, 0.5), length));
    const resize::FilterBank doubled = BuildFilterBank(AxisFilter::Linear, length, length * 2, 2.0);
    EXPECT_TRUE(resize::TwoTapsInQuarters(doubled));
    EXPECT_TRUE(resize::WeightsNonNegative(doubled));
  }
  // Near misses keep the general passes.
  EXPECT_FALSE(resize::HalvesExactly(BuildFilterBank(AxisFilter::Cubic, 64, 32, 0.5), 64));
  EXPECT_FALSE(resize::HalvesExactly(BuildFilterBank(AxisFilter::Linear, 64, 31, 0.49), 64));
  // At 1.5 the positions run -1/6, 0.5, 7/6, so the weights are not quarters.
  EXPECT_FALSE(resize::TwoTapsInQuarters(BuildFilterBank(AxisFilter::Linear, 64, 96, 1.5)));
  EXPECT_FALSE(resize::TwoTapsInQuarters(BuildFilterBank(AxisFilter::Cubic, 64, 128, 2.0)));
  // Cubic gives its outer taps negative weights, about -0.07 and -0.02 at a quarter position.
  EXPECT_FALSE(resize::WeightsNonNegative(BuildFilterBank(AxisFilter::Cubic, 64, 128, 2.0)));
}

const ResizeCase kCases[] = {
    {640, 480, 0, {0, 0, 640, 480}, 320, 240, 0.5, 0.5},
    {320, 240, 0, {0, 0, 320, 240}, 640, 480, 2.0, 2.0},
    {71, 39, 5, {3, 4, 67, 33}, 33, 16, 0.5, 0.5},       // odd region: last column and row unread
    {71, 39, 5, {3, 4, 67, 33}, 40, 20, 0.5, 0.5},       // destination larger than covered
    {29, 17, 2, {1, 1, 27, 15}, 54, 30, 2.0, 2.0},
    {29, 17, 2, {0, 0, 29, 17}, 50, 34, 50.0 / 29.0, 2.0},  // only the rows double
    {40, 30, 0, {0, 0, 40, 30}, 20, 45, 0.5, 1.5},         // halved across only
};

TEST(ResizeShortcuts, PicturesKeepTheGeneralPassesBytesInEveryModeAndVariant) {
  unsigned seed = 7;
  for (ResizeVariant variant : RunnableVariants()) {
    CVariantScope scope(variant);
    for (const ResizeCase& k : kCases) {
      for (int channels : {3, 4}) {
        // Each picture gets a new seed, so its noise differs, yet the sequence is the same on
        // every run and a failure can be repeated.
        const Picture src = NoisePicture(k.srcW, k.srcH, channels, k.padding, seed++);
        for (uint32_t mode : AllModes()) {
          SCOPED_TRACE(std::string(VariantName(variant)) + " " + ModeName(mode) + " C" +
                       std::to_string(channels) + " " + std::to_string(k.dstW) + "x" +
                       std::to_string(k.dstH));
          // Both pictures share fill and padding, so comparing all bytes also shows a shortcut
          // that writes outside the covered area or blends a smooth edge differently.
          Picture general(k.dstW, k.dstH, channels, 3, 0x5A);
          Picture shortcut(k.dstW, k.dstH, channels, 3, 0x5A);
          {
            // The block ends this scope before the second resize, which then runs under the
            // setting in force before. Without the block both runs would take the general passes
            // and the comparison would prove nothing.
            CShortcutScope off(false);
            ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, k.region, general, general.Size(), k.fx, k.fy, mode));
          }
          ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, k.region, shortcut, shortcut.Size(), k.fx, k.fy, mode));
          ASSERT_EQ(general.bytes, shortcut.bytes);
        }
      }
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace kv

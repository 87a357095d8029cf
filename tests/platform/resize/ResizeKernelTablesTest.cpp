// Every SIMD kernel table against the portable table, member by member through the tables:
// banks of every filter at reducing and enlarging factors, tap counts fixed and taken at run
// time, odd counts and rows that start and end at every offset. Each runs for every variant
// this processor and build have.
#include "platform/resize/ResizeDispatch.h"
#include "tests/platform/resize/ResizeTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kv {
namespace test {
namespace {

using resize::AxisFilter;
using resize::FilterBank;
using resize::KernelTable;

std::vector<uint8_t> Bytes(size_t n, std::mt19937& random) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(random());
  return v;
}

// Intermediate samples as the horizontal pass leaves them, with overshoot below 0 and above
// 255 << kInterBits as the interpolating filters give.
std::vector<int16_t> Intermediate(size_t n, std::mt19937& random, int lo, int hi) {
  std::vector<int16_t> v(n);
  for (int16_t& s : v) s = static_cast<int16_t>(lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1)));
  return v;
}

struct BankCase {
  AxisFilter filter;
  int srcLength, dstCount;
};

// Reductions and enlargements with 2, 4, 6 taps and with the area filter's run-time counts.
const BankCase kBanks[] = {
    {AxisFilter::Linear, 97, 61},  {AxisFilter::Linear, 30, 97},   {AxisFilter::Cubic, 64, 32},
    {AxisFilter::Cubic, 21, 40},   {AxisFilter::Lanczos, 50, 33},  {AxisFilter::Lanczos, 7, 40},
    {AxisFilter::Area, 120, 11},   {AxisFilter::Area, 150, 100},   {AxisFilter::Area, 67, 33},
};

FilterBank Bank(const BankCase& c) {
  return resize::BuildFilterBank(c.filter, c.srcLength, c.dstCount, double(c.dstCount) / c.srcLength);
}

void CheckHorizontal(const KernelTable& portable, const KernelTable& t, int channels) {
  std::mt19937 random(41 + channels);
  const resize::HorizontalFn ref = channels == 3 ? portable.horizontal3 : portable.horizontal4;
  const resize::HorizontalFn fn = channels == 3 ? t.horizontal3 : t.horizontal4;
  for (const BankCase& c : kBanks) {
    const FilterBank bank = Bank(c);
    // The row with the samples the taps reach on either side, and two bytes to spare.
    const int before = bank.reachBefore * channels, after = (bank.reachAfter + 1) * channels + 2;
    const std::vector<uint8_t> row = Bytes(size_t(before + c.srcLength * channels + after), random);
    for (int begin : {0, 1, c.dstCount / 2})
      for (int end : {c.dstCount, c.dstCount - 1, begin + 1}) {
        if (end <= begin) continue;
        std::vector<int16_t> want(size_t(c.dstCount + 1) * channels, 0x5A5A), got(want);
        ref(row.data() + before, bank, begin, end, want.data());
        fn(row.data() + before, bank, begin, end, got.data());
        // A 3-channel member may write one sample past the last.
        for (int i = begin * channels; i < end * channels; ++i)
          ASSERT_EQ(want[size_t(i)], got[size_t(i)])
              << "bank " << int(c.filter) << " " << c.srcLength << "->" << c.dstCount << ", [" << begin << ", " << end
              << "), sample " << i;
      }
  }
}

void CheckVertical(const KernelTable& portable, const KernelTable& t) {
  std::mt19937 random(43);
  for (const BankCase& c : kBanks) {
    const FilterBank bank = Bank(c);
    for (int count : {1, 7, 8, 15, 16, 17, 100, 333}) {
      std::vector<std::vector<int16_t>> rows;
      std::vector<const int16_t*> pointers;
      for (int k = 0; k < bank.taps; ++k) rows.push_back(Intermediate(size_t(count), random, -2000, (255 << 6) + 2000));
      for (const auto& r : rows) pointers.push_back(r.data());
      const int16_t* weights = &bank.weights[size_t(random() % unsigned(c.dstCount)) * size_t(bank.taps)];
      std::vector<uint8_t> want(size_t(count) + 16, 0x5A), got(want);
      portable.vertical(pointers.data(), weights, bank.taps, want.data(), count);
      t.vertical(pointers.data(), weights, bank.taps, got.data(), count);
      ASSERT_EQ(want, got) << "bank " << int(c.filter) << " " << c.srcLength << "->" << c.dstCount << ", count "
                           << count;
    }
  }
}

void CheckHalve(const KernelTable& portable, const KernelTable& t, int channels) {
  std::mt19937 random(47 + channels);
  for (int count : {1, 2, 3, 5, 8, 15, 16, 17, 33, 160}) {
    const std::vector<uint8_t> top = Bytes(size_t(count) * 2 * channels, random), bottom = Bytes(top.size(), random);
    std::vector<uint8_t> want(size_t(count) * channels + 16, 0x5A), got(want);
    (channels == 3 ? portable.halve3 : portable.halve4)(top.data(), bottom.data(), want.data(), count);
    (channels == 3 ? t.halve3 : t.halve4)(top.data(), bottom.data(), got.data(), count);
    ASSERT_EQ(want, got) << count << " pixels";
  }
}

void CheckQuarterVertical(const KernelTable& portable, const KernelTable& t) {
  std::mt19937 random(53);
  for (int q0 : {0, 1, 2, 3, 4})
    for (int count : {1, 7, 8, 15, 16, 17, 100, 480}) {
      const std::vector<int16_t> r0 = Intermediate(size_t(count), random, 0, 255 << 6);
      const std::vector<int16_t> r1 = Intermediate(size_t(count), random, 0, 255 << 6);
      std::vector<uint8_t> want(size_t(count) + 16, 0x5A), got(want);
      portable.quarterVertical(r0.data(), r1.data(), q0, want.data(), count);
      t.quarterVertical(r0.data(), r1.data(), q0, got.data(), count);
      ASSERT_EQ(want, got) << "q0 " << q0 << ", " << count << " samples";
    }
}

void CheckHalveNearest(const KernelTable& portable, const KernelTable& t, int channels) {
  std::mt19937 random(59 + channels);
  for (int count : {1, 2, 3, 5, 8, 15, 16, 17, 33, 160}) {
    const std::vector<uint8_t> src = Bytes(size_t(count) * 2 * channels, random);
    std::vector<uint8_t> want(size_t(count) * channels + 16, 0x5A), got(want);
    (channels == 3 ? portable.halveNearest3 : portable.halveNearest4)(src.data(), want.data(), count);
    (channels == 3 ? t.halveNearest3 : t.halveNearest4)(src.data(), got.data(), count);
    ASSERT_EQ(want, got) << count << " pixels";
  }
}

struct MemberCase {
  const char* name;
  void (*check)(const KernelTable& portable, const KernelTable& table);
};

const MemberCase kMembers[] = {
    {"horizontal3", [](const KernelTable& p, const KernelTable& t) { CheckHorizontal(p, t, 3); }},
    {"horizontal4", [](const KernelTable& p, const KernelTable& t) { CheckHorizontal(p, t, 4); }},
    {"vertical", CheckVertical},
    {"halve3", [](const KernelTable& p, const KernelTable& t) { CheckHalve(p, t, 3); }},
    {"halve4", [](const KernelTable& p, const KernelTable& t) { CheckHalve(p, t, 4); }},
    {"quarterVertical", CheckQuarterVertical},
    {"halveNearest3", [](const KernelTable& p, const KernelTable& t) { CheckHalveNearest(p, t, 3); }},
    {"halveNearest4", [](const KernelTable& p, const KernelTable& t) { CheckHalveNearest(p, t, 4); }},
};

class ResizeKernelTable : public ::testing::TestWithParam<ResizeVariant> {};

TEST_P(ResizeKernelTable, EveryMemberGivesThePortableBytes) {
  const KernelTable* table = resize::KernelsFor(GetParam());
  if (!table) GTEST_SKIP() << "no " << VariantName(GetParam()) << " members on this processor or build";
  const KernelTable& portable = *resize::KernelsFor(ResizeVariant::Portable);
  for (const MemberCase& c : kMembers) {
    SCOPED_TRACE(c.name);
    c.check(portable, *table);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Simd, ResizeKernelTable, ::testing::Values(ResizeVariant::Sse2, ResizeVariant::Ssse3),
                         [](const ::testing::TestParamInfo<ResizeVariant>& info) {
                           return std::string(VariantName(info.param));
                         });

TEST(ResizeKernelTables, NoneHasNoTableAndPortableAlwaysHasOne) {
  EXPECT_EQ(nullptr, resize::KernelsFor(ResizeVariant::None));
  EXPECT_EQ(&resize::PortableKernels(), resize::KernelsFor(ResizeVariant::Portable));
  for (ResizeVariant v : {ResizeVariant::Sse2, ResizeVariant::Ssse3})
    EXPECT_EQ(ResizeVariantSupported(v), resize::KernelsFor(v) != nullptr) << VariantName(v);
}

}  // namespace
}  // namespace test
}  // namespace kv

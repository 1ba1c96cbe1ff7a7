// Host values as doubles: every class exactly where the double can hold the
// value, and 64-bit integers beyond 2^53 rounded to nearest, ties to even,
// as the host itself converts them, whatever rounding the caller has set.
#include "ornivel/element_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ornivel/fp_environment.h"

namespace {

using ornivel::ElementType;

template <typename Element>
double converted(Element value, ElementType type) {
  return ornivel::elementAsDouble(&value, type, 0);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ElementConversion, EveryClassConvertsExactly) {
  EXPECT_TRUE(sameBits(converted(-0.0, ElementType::float64), -0.0));
  EXPECT_TRUE(sameBits(converted(0.1f, ElementType::float32), 0.10000000149011612));
  EXPECT_TRUE(sameBits(converted(std::numeric_limits<float>::denorm_min(), ElementType::float32),
                       1.4012984643248171e-45));
  EXPECT_TRUE(std::isnan(converted(std::numeric_limits<float>::quiet_NaN(), ElementType::float32)));
  EXPECT_EQ(converted(std::uint8_t{2}, ElementType::logical), 1.0);
  EXPECT_EQ(converted(std::uint8_t{0}, ElementType::logical), 0.0);
  EXPECT_EQ(converted(std::int8_t{-128}, ElementType::int8), -128.0);
  EXPECT_EQ(converted(std::uint8_t{255}, ElementType::uint8), 255.0);
  EXPECT_EQ(converted(std::int16_t{-32768}, ElementType::int16), -32768.0);
  EXPECT_EQ(converted(std::uint16_t{65535}, ElementType::uint16), 65535.0);
  EXPECT_EQ(converted(std::int32_t{-2147483647 - 1}, ElementType::int32), -2147483648.0);
  EXPECT_EQ(converted(std::uint32_t{4294967295u}, ElementType::uint32), 4294967295.0);
  EXPECT_EQ(converted(std::int64_t{-9007199254740992}, ElementType::int64), -9007199254740992.0);
  EXPECT_EQ(converted(std::uint64_t{9007199254740992u}, ElementType::uint64), 9007199254740992.0);
  const double values[] = {1.5, -2.5};
  EXPECT_EQ(ornivel::elementAsDouble(values, ElementType::float64, 1), -2.5);
}

struct Rounding {
  std::int64_t value;
  double nearest;
};

// 2^53 + 1 and 2^53 + 3 lie half-way between two doubles: ties go to the
// even one. 2^63 - 1 rounds up to 2^63.
const Rounding kSigned[] = {
    {9007199254740993, 9007199254740992.0},
    {9007199254740995, 9007199254740996.0},
    {-9007199254740995, -9007199254740996.0},
    {9007199254740997, 9007199254740996.0},
    {std::numeric_limits<std::int64_t>::max(), 9223372036854775808.0},
};
const std::uint64_t kLargestUnsigned = std::numeric_limits<std::uint64_t>::max();

struct Seen {
  double signedValues[5];
  double largestUnsigned;
  double unsignedTie;
};

__attribute__((noipa)) void convertAll(Seen* seen) {
  for (int k = 0; k < 5; ++k) {
    seen->signedValues[k] = converted(kSigned[k].value, ElementType::int64);
  }
  seen->largestUnsigned = converted(kLargestUnsigned, ElementType::uint64);
  seen->unsignedTie = converted(std::uint64_t{9223372036854776832u}, ElementType::uint64);
}

void writeX87Control(std::uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control)); }
#if defined(__x86_64__)
void writeMxcsr(std::uint32_t mxcsr) { __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr)); }
#else
void writeMxcsr(std::uint32_t) {}
#endif

// Converts under the caller's rounding toward zero, inside the guard or
// not, and goes back to the default before the test's own arithmetic.
__attribute__((noipa)) void convertTowardZero(bool guarded, Seen* seen) {
  writeX87Control(0x0F7F);
  writeMxcsr(0x7F80);
  if (guarded) {
    ornivel::runInStandardFpEnvironment([](void* s) { convertAll(static_cast<Seen*>(s)); }, seen);
  } else {
    convertAll(seen);
  }
  writeX87Control(0x037F);
  writeMxcsr(0x1F80);
}

void expectNearest(const Seen& seen) {
  for (int k = 0; k < 5; ++k) {
    EXPECT_TRUE(sameBits(seen.signedValues[k], kSigned[k].nearest)) << kSigned[k].value;
  }
  EXPECT_TRUE(sameBits(seen.largestUnsigned, 18446744073709551616.0));
  // 2^63 + 1024 is half-way between 2^63 and 2^63 + 2048.
  EXPECT_TRUE(sameBits(seen.unsignedTie, 9223372036854775808.0));
}

// The converted value used at once, as a check uses it, without a store in
// between: on IA-32 it must already be the double, not the 64-bit integer
// held exactly in an x87 register.
__attribute__((noipa)) bool convertsTo(std::int64_t value, double expected) {
  return ornivel::elementAsDouble(&value, ElementType::int64, 0) == expected;
}

TEST(ElementConversion, TheResultIsADoubleEvenBeforeItIsStored) {
  EXPECT_TRUE(convertsTo(std::numeric_limits<std::int64_t>::max(), 9223372036854775808.0));
  EXPECT_TRUE(convertsTo(9007199254740993, 9007199254740992.0));
}

TEST(ElementConversion, SixtyFourBitIntegersRoundToNearest) {
  Seen seen{};
  convertAll(&seen);
  expectNearest(seen);
  Seen guarded{};
  convertTowardZero(true, &guarded);
  expectNearest(guarded);
}

// Without the guard the caller's rounding reaches the conversion: 2^63 - 1
// becomes 2^63 - 1024. This keeps the test above honest.
TEST(ElementConversion, CallersRoundingWouldReachTheConversion) {
  Seen seen{};
  convertTowardZero(false, &seen);
  EXPECT_TRUE(sameBits(seen.signedValues[4], 9223372036854774784.0));
}

}  // namespace

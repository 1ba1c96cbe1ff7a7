// The generator and the order of the draws: the generator's reference
// outputs, published orders that must never change, and the uniformity that
// a biased bounded-integer method or an off-by-one shuffle would lose.
#include "ornivel/draw_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "ornivel/random_generator.h"

namespace {

using ornivel::Pcg32;

TEST(Pcg32, GivesTheFamilysReferenceOutputs) {
  // pcg32_srandom_r(42, 54), as the PCG family's reference demonstration
  // prints it.
  Pcg32 generator = ornivel::seededPcg32(42u, 54u);
  const std::array<std::uint32_t, 6> expected = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u,
                                                 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
  for (const std::uint32_t value : expected) EXPECT_EQ(ornivel::nextPcg32(generator), value);
}

struct PublishedOrder {
  std::uint64_t seed;
  std::int32_t populationSize;
  std::vector<std::int32_t> firstItems;  // from 1, as the tool prints them
  std::vector<std::int32_t> lastItems;
};

// These orders are published: auditors record a seed and draw the same
// order again years later, in any front end. Never change them.
const PublishedOrder kPublished[] = {
    {0u, 10, {3, 2, 5, 1, 9, 8, 7, 6, 4, 10}, {}},
    {1u, 10, {5, 7, 10, 1, 6, 2, 4, 8, 3, 9}, {}},
    {42u, 10, {10, 3, 7, 8, 9, 1, 6, 2, 4, 5}, {}},
    {18446744073709551615u, 10, {10, 6, 3, 1, 2, 7, 5, 4, 9, 8}, {}},
    {5u, 1, {1}, {}},
    {7u, 1000, {207, 994, 298, 787, 178, 400, 502, 769, 619, 944}, {288, 593, 123, 743, 524}},
};

TEST(DrawOrder, KeepsThePublishedOrders) {
  for (const PublishedOrder& published : kPublished) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(published.populationSize));
    ornivel::drawOrder(published.populationSize, published.seed, order.data());
    for (std::size_t d = 0; d < published.firstItems.size(); ++d) {
      EXPECT_EQ(order[d] + 1, published.firstItems[d])
          << "seed " << published.seed << " draw " << d + 1;
    }
    const std::size_t tail = order.size() - published.lastItems.size();
    for (std::size_t d = 0; d < published.lastItems.size(); ++d) {
      EXPECT_EQ(order[tail + d] + 1, published.lastItems[d]) << "seed " << published.seed;
    }
  }
}

TEST(DrawOrder, IsAPermutation) {
  const std::int32_t n = 100000;
  std::vector<std::int32_t> order(n);
  ornivel::drawOrder(n, 123u, order.data());
  std::vector<bool> seen(n, false);
  for (const std::int32_t item : order) {
    ASSERT_GE(item, 0);
    ASSERT_LT(item, n);
    ASSERT_FALSE(seen[static_cast<std::size_t>(item)]) << item;
    seen[static_cast<std::size_t>(item)] = true;
  }
}

// A bounded-integer method and a shuffle built from it, so that the checks
// below can be shown to catch the wrong ones.
using Bounded = std::uint32_t (*)(Pcg32&, std::uint32_t);

std::uint32_t lemire(Pcg32& generator, std::uint32_t range) {
  return ornivel::boundedPcg32(generator, range);
}
// Wrong on purpose: the remainder favours the low values when 2^32 is not a
// multiple of the range.
std::uint32_t modulo(Pcg32& generator, std::uint32_t range) {
  return ornivel::nextPcg32(generator) % range;
}
// The share of values below 2^30 for the range 3 * 2^30: a third when
// unbiased, a half with the remainder method.
double lowShare(Bounded bounded) {
  Pcg32 generator = ornivel::seededPcg32(2024u);
  const std::uint32_t range = 3u << 30u;
  const int draws = 60000;
  int low = 0;
  for (int i = 0; i < draws; ++i) low += bounded(generator, range) < (1u << 30u) ? 1 : 0;
  return static_cast<double>(low) / draws;
}

bool boundedIsUnbiased(Bounded bounded) {
  const double share = lowShare(bounded);
  // Three standard errors of a share of 1/3 in 60,000 draws: 0.0058.
  return share > 1.0 / 3.0 - 0.006 && share < 1.0 / 3.0 + 0.006;
}

TEST(BoundedIntegers, AreUnbiasedAndTheCheckCatchesTheRemainderMethod) {
  EXPECT_TRUE(boundedIsUnbiased(lemire));
  EXPECT_FALSE(boundedIsUnbiased(modulo));
}

// Fisher-Yates with j drawn from 0..i (the right one) or from 0..i-1 (an
// off-by-one that gives only the cyclic permutations).
std::vector<std::int32_t> shuffled(std::int32_t n, std::uint64_t seed, bool offByOne) {
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  Pcg32 generator = ornivel::seededPcg32(seed);
  for (std::int32_t i = n - 1; i > 0; --i) {
    const auto range = static_cast<std::uint32_t>(offByOne ? i : i + 1);
    std::swap(order[static_cast<std::size_t>(i)], order[ornivel::boundedPcg32(generator, range)]);
  }
  return order;
}

// Every one of the 24 orders of 4 items about equally often in 24,000
// shuffles (a chi-square below its 99.9 % point for 23 degrees of freedom).
template <typename Shuffle>
bool ordersAreUniform(Shuffle shuffle) {
  std::map<std::vector<std::int32_t>, int> counts;
  const int shuffles = 24000;
  for (int s = 0; s < shuffles; ++s) ++counts[shuffle(static_cast<std::uint64_t>(s))];
  if (counts.size() != 24) return false;
  double chiSquare = 0.0;
  for (const auto& entry : counts) {
    const double difference = entry.second - shuffles / 24.0;
    chiSquare += difference * difference / (shuffles / 24.0);
  }
  return chiSquare < 49.7;
}

TEST(DrawOrder, GivesEveryOrderAlikeAndTheCheckCatchesAnOffByOneShuffle) {
  EXPECT_TRUE(ordersAreUniform([](std::uint64_t seed) {
    std::vector<std::int32_t> order(4);
    ornivel::drawOrder(4, seed, order.data());
    return order;
  }));
  EXPECT_TRUE(ordersAreUniform([](std::uint64_t seed) { return shuffled(4, seed, false); }));
  EXPECT_FALSE(ordersAreUniform([](std::uint64_t seed) { return shuffled(4, seed, true); }));
}

}  // namespace

#include "ornivel/random_generator.h"

namespace ornivel {

namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;

void step(Pcg32& generator) {
  generator.state = generator.state * kMultiplier + generator.increment;
}

}  // namespace

Pcg32 seededPcg32(std::uint64_t seed, std::uint64_t stream) {
  Pcg32 generator;
  generator.state = 0;
  generator.increment = (stream << 1) | 1u;
  step(generator);
  generator.state += seed;
  step(generator);
  return generator;
}

std::uint32_t nextPcg32(Pcg32& generator) {
  const std::uint64_t old = generator.state;
  step(generator);
  const auto shifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rotation = static_cast<std::uint32_t>(old >> 59u);
  return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
}

std::uint32_t boundedPcg32(Pcg32& generator, std::uint32_t range) {
  // The high half of output * range is uniform on 0..range-1 once the
  // outputs whose low half lies below 2^32 mod range are thrown away: then
  // every value has exactly floor(2^32 / range) outputs that map to it. The
  // remainder (a division) is needed only when the low half is below range.
  std::uint64_t product = static_cast<std::uint64_t>(nextPcg32(generator)) * range;
  auto low = static_cast<std::uint32_t>(product);
  if (low < range) {
    const std::uint32_t rejectBelow = static_cast<std::uint32_t>(-range) % range;
    while (low < rejectBelow) {
      product = static_cast<std::uint64_t>(nextPcg32(generator)) * range;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint32_t>(product >> 32u);
}

}  // namespace ornivel

// The pseudo-random generator behind the order of the draws.
//
// PCG32, the member XSH RR 64/32 of M. E. O'Neill's PCG family: a 64-bit
// linear congruential state (multiplier 6364136223846793005) whose output
// is the state's high bits, xor-shifted and rotated by its top five bits, 32
// bits per step. Seeded as the family's reference seeds it
// (pcg32_srandom_r(initstate, initseq)): state 0, increment 2 initseq + 1,
// one step, the seed added to the state, one more step. Every front end uses
// the stream initseq = kDrawOrderStream, so an order depends on the 64-bit
// seed alone.
//
// Bounded integers (0 <= r < range) come from D. Lemire's method ("Fast
// random integer generation in an interval", 2019): the 64-bit product of a
// 32-bit output and the range, rejecting the outputs whose low half falls
// below 2^32 mod range, so that every value is equally likely. Nothing here
// depends on the standard library's distributions, whose outputs differ
// between implementations; the same seed gives the same numbers on every
// build, in every language that calls this code, now and later.
#pragma once

#include <cstdint>

namespace ornivel {

// "ORNIVEL" in ASCII: the stream of every draw order.
constexpr std::uint64_t kDrawOrderStream = 0x4F524E4956454CULL;

struct Pcg32 {
  std::uint64_t state = 0;
  std::uint64_t increment = 1;  // odd
};

// The generator as pcg32_srandom_r(seed, stream) leaves it.
Pcg32 seededPcg32(std::uint64_t seed, std::uint64_t stream = kDrawOrderStream);

// The next 32-bit output.
std::uint32_t nextPcg32(Pcg32& generator);

// A uniformly distributed whole number from 0 to range - 1, for range >= 1.
std::uint32_t boundedPcg32(Pcg32& generator, std::uint32_t range);

}  // namespace ornivel

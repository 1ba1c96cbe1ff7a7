// A fixed pseudo-random sequence for the walk's test priors, the same on both
// word sizes and in every build.
#pragma once

#include <cstdint>

namespace ornivel_reference {

class Sequence {
 public:
  explicit Sequence(std::uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
  double next() {  // [0, 1)
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) * 0x1p-53;
  }
  int below(int count) { return static_cast<int>(next() * count); }

  // A sequence whose seed is first scrambled (splitmix64), so that
  // neighbouring seeds give unrelated sequences from the first value on.
  static Sequence scrambled(std::uint64_t seed) {
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return Sequence(z ^ (z >> 31));
  }

 private:
  std::uint64_t state_;
};

}  // namespace ornivel_reference

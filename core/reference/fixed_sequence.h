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

 private:
  std::uint64_t state_;
};

}  // namespace ornivel_reference

// Results are compared bit for bit: the same doubles, the same 80 bits of
// each extended value (not the padding the type carries around them).
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "ornivel/boundary.h"

namespace ornivel_reference {

// Bytes of an extended value that hold it: sign, exponent and significand.
constexpr std::size_t kExtendedValueBytes = 10;

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool sameBits(ornivel::Extended a, ornivel::Extended b) {
  return std::memcmp(&a, &b, kExtendedValueBytes) == 0;
}

template <typename Value>
bool sameBits(const std::vector<Value>& a, const std::vector<Value>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (!sameBits(a[k], b[k])) return false;
  }
  return true;
}

}  // namespace ornivel_reference

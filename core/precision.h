// Precision of the quantities that the two deliverables form differently.
//
// The x86-64 build forms r = 1/N, g = 2/(N(N+1)), p = oddsPercent/100, the
// uniform threshold and the step reciprocal m = 1/(N-i) in double; the IA-32
// build keeps them in extended precision. This is the only place that choice
// is made.
#pragma once

#include "ornivel/boundary.h"

namespace ornivel {

#if defined(__x86_64__)
using PlatformReal = double;
#elif defined(__i386__)
using PlatformReal = Extended;
#else
#error "Ornivel is built for x86-64 and IA-32 only"
#endif

// Rounds an extended value to double for real. On IA-32 the C++ front end may
// keep a double in an x87 register with 64 bits of significand; a store to
// memory is the one operation that is guaranteed to round.
inline double roundToDouble(Extended value) {
  volatile double stored = static_cast<double>(value);
  return stored;
}

}  // namespace ornivel

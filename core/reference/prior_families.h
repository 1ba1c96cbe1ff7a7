// Prior families that put the window walk's lazy blocks, their bounds and
// its chain proofs on their edges, for the checked mode's sweeps and the
// walk's fuzzer: narrow bumps, spikes, zero ends, ramps of e^700 either way,
// alternating blocks of unit and tiny weights with zeros at a period, tiny
// weights mixed with 1, subnormal tails, regions of 1e300 beside 1e-300.
#pragma once

#include <functional>
#include <vector>

#include "fixed_sequence.h"

namespace ornivel_reference {

// The weights of K = 0..N drawn from the sequence; empty for the uniform
// prior.
using Family = std::function<std::vector<double>(int n, Sequence&)>;

struct NamedFamily {
  const char* name;
  Family weights;
  bool blocks;  // alternating blocks of unit and tiny weights
};

const std::vector<NamedFamily>& families();

// Alternating blocks of `length` unit and tiny weights, every period-th
// weight zero (none when period is 0).
std::vector<double> unitAndTinyBlocks(int n, int length, double tiny, int period);

}  // namespace ornivel_reference

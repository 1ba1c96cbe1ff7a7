// The order in which to draw the items of a population.
//
// A uniformly random permutation of the N items by the Fisher-Yates shuffle
// driven by PCG32 with Lemire's bounded integers (random_generator.h):
// order[i] = i for every i, then for i = N-1 down to 1 the item at i is
// swapped with the one at j = boundedPcg32(generator, i + 1). Draw d (from 1)
// takes the item order[d-1], items counted from 0 in the order of the
// population file. The seed fixes the order on every build and in every
// front end.
#pragma once

#include <cstdint>

namespace ornivel {

// Fills order[0..populationSize-1]; populationSize from 1 to 2^31 - 1.
void drawOrder(std::int32_t populationSize, std::uint64_t seed, std::int32_t* order);

// A seed from the operating system (getrandom), for a caller that gave
// none; the caller prints it so that the order can be drawn again. Throws
// std::runtime_error when the system has no randomness to give.
std::uint64_t seedFromOperatingSystem();

}  // namespace ornivel

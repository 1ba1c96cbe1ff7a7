// The window walk against the step-by-step walk at small N, on priors drawn
// from the families that stress its lazy blocks, with the walk in its
// checked mode: every claim it relies on is tested at every step, and the
// recorded counts and the table it leaves must be the step-by-step walk's,
// bit for bit. Any difference aborts.
//
// Decoding (missing bytes read as 0):
//   bytes 0-7   the seed of the family's sequence
//   byte 8      the family
//   bytes 9-10  N = 2 + value % 599
//   byte 11     the limit: a table of edge values for b < 64, else b * 100 / 255
//   byte 12     the odds: a table of edge values (0, tiny, NaN, -0, ...) for
//               b < 64, else a spread from 1e-3 to 1e3
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "literal_walk.h"
#include "prior_families.h"
#include "walk_start.h"
#include "window_walk.h"
#include "window_walk_checker.h"

namespace {

using ornivel::Extended;

std::uint8_t byteAt(const std::uint8_t* data, std::size_t size, std::size_t at) {
  return at < size ? data[at] : 0;
}

double limitOf(std::uint8_t b) {
  const double edges[] = {0, 0.05, 1, 2.8, 5, 10, 20, 33.3, 50, 75, 90, 99, 99.95, 100, -0.0, 0.5};
  return b < 64 ? edges[b % 16] : b * 100.0 / 255;
}

double oddsOf(std::uint8_t b) {
  const double edges[] = {
      0,   1e-300, 1e-30, 1e-3,  std::numeric_limits<double>::quiet_NaN(), -0.0, 1, 5, 50, 100,
      200, 1e30,   -5,    1e300, std::numeric_limits<double>::infinity(),  20};
  return b < 64 ? edges[b % 16] : std::pow(10.0, -3.0 + 6.0 * (b - 64) / 191);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t seed = 0;
  for (std::size_t j = 0; j < 8; ++j) seed = seed << 8 | byteAt(data, size, j);
  const auto& families = ornivel_reference::families();
  const auto& family = families[byteAt(data, size, 8) % families.size()];
  const int n = 2 + (byteAt(data, size, 9) << 8 | byteAt(data, size, 10)) % 599;
  const double limit = limitOf(byteAt(data, size, 11));
  const double odds = oddsOf(byteAt(data, size, 12));
  // The split count must lie in -1..N, as the input checks make sure.
  const double split = std::floor(static_cast<double>(limit / 100.0L * n));
  if (!(split >= -1 && split <= n)) return 0;

  ornivel_reference::Sequence sequence(seed);
  const std::vector<double> weights = family.weights(n, sequence);
  const ornivel_reference::WalkInput input =
      ornivel_reference::priorWalkInput(n, limit, odds, weights);

  std::vector<double> literalBoundary(static_cast<std::size_t>(n) - 1);
  std::vector<Extended> literalTable = input.table;
  ornivel_reference::literalWalk(input.start, literalTable.data(), literalBoundary.data());

  std::vector<double> boundary(static_cast<std::size_t>(n) - 1);
  std::vector<Extended> table = input.table;
  ornivel_checked::WalkChecker checker(input.start, input.table.data());
  ornivel_checked::Checked<ornivel::WindowWalkHooks> hooks;
  hooks.checker = &checker;
  ornivel::walkWindow(input.start, table.data(), boundary.data(), hooks);

  if (checker.violated()) {
    std::fprintf(stderr, "%s, N %d, limit %g, odds %g: %s\n", family.name, n, limit, odds,
                 checker.violation().c_str());
    std::abort();
  }
  for (int j = 0; j < n - 1; ++j) {
    if (std::memcmp(&boundary[j], &literalBoundary[j], sizeof(double)) != 0) {
      std::fprintf(stderr, "%s, N %d, limit %g, odds %g: sample size %d differs\n", family.name, n,
                   limit, odds, j + 1);
      std::abort();
    }
  }
  for (int k = 0; k <= n; ++k) {
    if (std::memcmp(&table[k], &literalTable[k], 10) != 0) {
      std::fprintf(stderr, "%s, N %d, limit %g, odds %g: table entry %d differs\n", family.name, n,
                   limit, odds, k);
      std::abort();
    }
  }
  return 0;
}

/*
 * Builds a table of named generators, each turning a size n and a draw sequence into n + 1
 * weights, or into none for the uniform prior. The sequence is passed by reference, so what one
 * generator draws moves the point from which the next one starts. The block family leaves its
 * layout to a helper that draws nothing itself, so a caller can also ask for one exact layout.
 */
#include "prior_families.h"

#include <algorithm>
#include <cmath>

namespace ornivel_reference {

namespace {

double tinyWeight(Sequence& s) {  // 1e-200 .. 1e-310, subnormal at the end
  return std::pow(10.0, -200.0 - 110.0 * s.next());
}

}  // namespace

// The period is tested before the block, so zeros cut into both kinds of block and entry 0 is zero
// whenever period is positive. With length 8 and period 3, entries 1 and 2 are 1, entry 8 is tiny
// and entry 9 is zero. The length must not be 0, as k is divided by it.
std::vector<double> unitAndTinyBlocks(int n, int length, double tiny, int period) {
  std::vector<double> w;
  for (int k = 0; k <= n; ++k) {
    if (period > 0 && k % period == 0) {
      w.push_back(0.0);
    } else {
      w.push_back((k / length) % 2 == 0 ? 1.0 : tiny);
    }
  }
  return w;
}

const std::vector<NamedFamily>& families() {
  static const std::vector<NamedFamily> list = {
      {"uniform prior", [](int, Sequence&) { return std::vector<double>(); }, false},
      {"a narrow bump over a floor",
       [](int n, Sequence& s) {
         const double floor = std::pow(10.0, -50.0 - 250.0 * s.next());
         const int where = s.below(n + 1);
         const int width = 1 + s.below(40);
         std::vector<double> w(static_cast<std::size_t>(n) + 1, floor);
         // Both ends are included, so the bump has width + 1 entries unless n cuts it: n = 100,
         // where = 95 and width = 40 fill only 95..100.
         for (int k = where; k <= std::min(n, where + width); ++k) w[k] = 1.0;
         return w;
       },
       false},
      {"spikes",
       [](int n, Sequence& s) {
         std::vector<double> w(static_cast<std::size_t>(n) + 1, 1e-300);
         const int count = 1 + s.below(3);
         // Two spikes may land on one entry; the later one then replaces the earlier.
         for (int j = 0; j < count; ++j) w[s.below(n + 1)] = s.next() < 0.5 ? 1.0 : 1e300;
         return w;
       },
       false},
      {"zero ends",
       [](int n, Sequence& s) {
         const int low = s.below(n / 2 + 1);
         // low is at most n / 2 and high at least that, so the middle entry is never zero.
         const int high = n / 2 + s.below(n / 2 + 1);
         std::vector<double> w;
         for (int k = 0; k <= n; ++k) w.push_back(k < low || k > high ? 0.0 : 0.5 + s.next());
         return w;
       },
       false},
      {"a ramp of e^700 either way",
       [](int n, Sequence& s) {
         const double slope = (s.next() < 0.5 ? -1.0 : 1.0) * (300.0 + 400.0 * s.next());
         std::vector<double> w;
         // Runs from 1 at k = 0 to e^slope at k = n, which stays finite and nonzero for slopes
         // within 700 of 0.
         for (int k = 0; k <= n; ++k) w.push_back(std::exp(slope * k / n));
         return w;
       },
       false},
      {"unit and tiny blocks, zeros at a period",
       [](int n, Sequence& s) {
         const int lengths[] = {8, 16, 37, 64, 100, 128, 200};
         const int periods[] = {0, 3, 7, 11, 13};
         return unitAndTinyBlocks(n, lengths[s.below(7)], tinyWeight(s), periods[s.below(5)]);
       },
       true},
      {"weights from 1e-290 to 1e-310 mixed with 1",
       [](int n, Sequence& s) {
         std::vector<double> w;
         for (int k = 0; k <= n; ++k) {
           w.push_back(s.next() < 0.5 ? 1.0 : std::pow(10.0, -290.0 - 20.0 * s.next()));
         }
         return w;
       },
       false},
      {"subnormal tails",
       [](int n, Sequence& s) {
         const int low = s.below(n / 2 + 1);
         const int high = low + s.below(n - low + 1);
         std::vector<double> w;
         for (int k = 0; k <= n; ++k) {
           w.push_back(k >= low && k <= high ? 1.0 : 4.9406564584124654e-324 * (1 + s.below(1000)));
         }
         return w;
       },
       false},
      {"regions of 1e300 beside 1e-300",
       [](int n, Sequence& s) {
         std::vector<double> w;
         double value = s.next() < 0.5 ? 1e300 : 1e-300;
         int left = 1 + s.below(n / 4 + 1);
         for (int k = 0; k <= n; ++k) {
           // The count drops before the weight is stored, so the first region is one entry shorter
           // than drawn: left = 3 switches at k = 2, after two entries.
           if (--left == 0) {
             value = value > 1.0 ? 1e-300 : 1e300;
             left = 1 + s.below(n / 4 + 1);
           }
           w.push_back(value);
         }
         return w;
       },
       false},
  };
  return list;
}

}  // namespace ornivel_reference

// The boundary vectors the model fixes, with the deliverable each belongs to.
// Shared by the tests of every front end.
#pragma once

#include <limits>
#include <string>
#include <vector>

namespace ornivel_test {

// NaN compares unequal even to itself, so a case that carries it cannot be found or checked by
// comparing its oddsPercent.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

#if defined(__x86_64__)
constexpr bool kIa32 = false;
#else
// Every target that is not x86-64 lands here and takes the ia32 cases.
constexpr bool kIa32 = true;
#endif

enum class Build { both, x86_64, ia32 };

// The table below fills this by position, so the order of the fields matters. expected holds n
// values; weights, when given, holds n + 1, one for each count from 0 to n: N = 10 takes ones(11).
struct VectorCase {
  std::string name;
  Build build;
  int n;
  double limitPercent;
  double oddsPercent;
  std::vector<double> weights;  // empty: uniform prior
  // The last value is the split count plus 1, whatever the odds: 10 items at 20 % split at 2 and
  // end in 3.
  std::vector<double> expected;
};

inline std::vector<double> ones(int count) { return std::vector<double>(count, 1.0); }

// Both ends are included and last follows them: rising(2, 10, 4) is 2 to 10 and then 4, ten values
// for N = 10.
inline std::vector<double> rising(int from, int to, double last) {
  std::vector<double> v;
  for (int x = from; x <= to; ++x) v.push_back(x);
  v.push_back(last);
  return v;
}

// count leaves out last, so N = 10 needs repeated(1, 9, 11): nine ones and then 11.
inline std::vector<double> repeated(double value, int count, double last) {
  std::vector<double> v(count, value);
  v.push_back(last);
  return v;
}

// restCount leaves out first: firstThen(1, 2, 17) gives the 18 values of N = 18.
inline std::vector<double> firstThen(double first, double rest, int restCount) {
  std::vector<double> v(1, first);
  v.insert(v.end(), restCount, rest);
  return v;
}

// The table is built on the first call and shared from then on, so references into it stay valid
// while tests run. It holds the cases of both builds, and callers filter it with appliesHere; some
// names occur once for each build, so a name is unique only after that filter. Names are also
// written as fields of a tab-separated file and must hold no tab.
inline const std::vector<VectorCase>& vectorCases() {
  static const std::vector<VectorCase> cases = {
      {"single item", Build::both, 1, 50, 5, {}, {1}},
      {"single item, empty excess range", Build::both, 1, 100, 5, {}, {2}},
      {"twenty percent, odds 5", Build::both, 10, 20, 5, {}, {2, 2, 3, 3, 3, 3, 3, 3, 3, 3}},
      {"twenty percent, odds 5, unit weights",
       Build::both,
       10,
       20,
       5,
       ones(11),
       {2, 2, 3, 3, 3, 3, 3, 3, 3, 3}},
      {"twenty percent, odds 50", Build::both, 10, 20, 50, {}, {1, 1, 2, 2, 2, 3, 3, 3, 3, 3}},
      {"two items, split 1", Build::both, 2, 50, 5, {}, {2, 2}},
      {"two items, split 0", Build::both, 2, 10, 5, {}, {1, 1}},
      {"two items, split 1 of 90", Build::both, 2, 90, 5, {}, {2, 2}},
      {"two items, even odds", Build::both, 2, 50, 100, {}, {1, 2}},
      {"tie at sample size 1 passes", Build::both, 18, 10, 5, {}, firstThen(1, 2, 17)},
      {"split 0 accepts at once", Build::both, 7, 0, 5, {}, {1, 1, 1, 1, 1, 1, 1}},
      {"empty excess range", Build::both, 10, 100, 5, {}, repeated(1, 9, 11)},
      {"empty excess range, odds 0", Build::both, 10, 100, 0, {}, rising(2, 10, 11)},
      {"odds 0 climbs to c+1", Build::both, 10, 30, 0, {}, {2, 3, 4, 4, 4, 4, 4, 4, 4, 4}},
      {"negative odds accept at once", Build::both, 6, 50, -5, {}, {1, 1, 1, 1, 1, 4}},
      {"odds not a number", Build::both, 10, 30, kNaN, {}, rising(2, 10, 4)},
      {"all weights zero", Build::both, 10, 30, 5, std::vector<double>(11, 0.0), rising(2, 10, 4)},
      {"no tolerable weight",
       Build::both,
       10,
       30,
       5,
       {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1},
       {1, 1, 1, 1, 1, 1, 1, 2, 3, 4}},
      {"split -1", Build::both, 10, -5, 5, {}, repeated(1, 9, 0)},
      {"split -1, odds -0", Build::both, 10, -5, -0.0, {}, repeated(1, 9, 0)},
      {"split -1, infinite odds", Build::both, 10, -5, kInf, {}, rising(2, 10, 0)},
      {"unit weights differ from uniform on a tie",
       Build::x86_64,
       13,
       50,
       100,
       ones(14),
       {1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
      {"uniform on a tie", Build::x86_64, 13, 50, 100, {}, {1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7}},
      {"sums before normalisation", Build::x86_64, 10, 10, 100, {}, {1, 1, 1, 2, 2, 2, 2, 2, 2, 2}},
      {"real tie passes on x86-64", Build::x86_64, 8, 20, 10, {}, {1, 2, 2, 2, 2, 2, 2, 2}},
      {"real tie fails on IA-32", Build::ia32, 8, 20, 10, {}, {2, 2, 2, 2, 2, 2, 2, 2}},
      {"odd N, even odds", Build::x86_64, 7, 50, 100, {}, {1, 1, 2, 2, 3, 3, 4}},
      {"odd N, even odds", Build::ia32, 7, 50, 100, {}, {1, 2, 2, 3, 3, 4, 4}},
      {"fifteen, even odds",
       Build::x86_64,
       15,
       50,
       100,
       {},
       {1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
      {"fifteen, even odds",
       Build::ia32,
       15,
       50,
       100,
       {},
       {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8}},
  };
  return cases;
}

struct SplitCase {
  int n;
  double limitPercent;
  int splitCount;  // the last element of the boundary is this + 1
};

// The split product is formed in extended precision and rounded once to
// double before floor: the first two cases need the extended product (double
// alone gives 28), the next two need the rounding (the unrounded extended
// product lies just below the whole number).
inline const std::vector<SplitCase>& splitCases() {
  static const std::vector<SplitCase> cases = {{100, 29, 29}, {50, 58, 29}, {250, 2.8, 7},
                                               {250, 1.2, 3}, {10, 0, 0},   {10, 100, 10},
                                               {10, -5, -1},  {10, -10, -1}};
  return cases;
}

// Whether a case belongs to the deliverable this test binary was built for.
inline bool appliesHere(const VectorCase& c) {
  // For a case of one build the comparison works both ways: an x86_64 case gives false == kIa32,
  // which holds just where kIa32 is false.
  return c.build == Build::both || (c.build == Build::ia32) == kIa32;
}

}  // namespace ornivel_test

// Writes the model's boundary vectors and split counts for this deliverable
// as a tab-separated text file, so that the tests of every language package
// check the same table as the C++ tests.
//
// One record a line, fields separated by tabs:
//   vector  NAME  N  LIMIT  ODDS  WEIGHTS  EXPECTED
//   split   N  LIMIT  SPLITCOUNT
// Numbers are C99 hexadecimal floating-point literals (exact in every
// reader), or NaN, Inf and -Inf. WEIGHTS and EXPECTED are comma-separated
// lists; WEIGHTS is "-" for the uniform prior. Lines starting with # are
// comments.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model_vectors.h"

namespace {

std::string exactNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);  // -0 stays -0x0p+0
  return text;
}

std::string exactList(const std::vector<double>& values) {
  if (values.empty()) return "-";
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ",";
    text += exactNumber(values[i]);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.tsv\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "# The model's boundary vectors and split counts for this deliverable.\n"
               "# vector\tname\tN\tlimitPercent\toddsPercent\tweights\texpected\n"
               "# split\tN\tlimitPercent\tsplitCount\n");
  for (const ornivel_test::VectorCase& c : ornivel_test::vectorCases()) {
    if (!ornivel_test::appliesHere(c)) continue;
    std::fprintf(out, "vector\t%s\t%d\t%s\t%s\t%s\t%s\n", c.name.c_str(), c.n,
                 exactNumber(c.limitPercent).c_str(), exactNumber(c.oddsPercent).c_str(),
                 exactList(c.weights).c_str(), exactList(c.expected).c_str());
  }
  for (const ornivel_test::SplitCase& c : ornivel_test::splitCases()) {
    std::fprintf(out, "split\t%d\t%s\t%d\n", c.n, exactNumber(c.limitPercent).c_str(),
                 c.splitCount);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

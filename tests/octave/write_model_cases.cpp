// Writes the model's boundary vectors for this deliverable as an Octave
// function, model_cases.m, so that the Octave tests check the same table as
// the C++ tests.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model_vectors.h"

namespace {

// Turns the C++ test tables into the source text of an Octave function. main opens the file named
// by its only argument, writes the function's head, appends one struct for each vector case that
// applies here and one for each split case, and closes the function. The helpers turn values into
// Octave literals that read back as the same values. The exit status tells a wrong call (2) from a
// file that can't be written (1).
std::string octaveNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  // The longest result, such as -1.7976931348623157e+308, has 24 characters, so 32 leave room for
  // the terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);  // -0 stays -0
  return text;
}

std::string octaveColumn(const std::vector<double>& values) {
  if (values.empty()) return "[]";
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Semicolons make a column vector: 2 and 3 become [2; 3].
    if (i > 0) text += "; ";
    text += octaveNumber(values[i]);
  }
  return text + "]";
}

std::string octaveString(const std::string& value) {
  std::string text = "'";
  for (char c : value) {
    text += c;
    // Inside single quotes Octave reads two quotes as one, so it's is written as 'it''s'.
    if (c == '\'') text += '\'';
  }
  return text + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.m\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  // The empty cells give a struct array with these fields and no elements, so that end+1 works for
  // the first case and a table with no cases is still valid.
  std::fprintf(out,
               "function [vectors, splits] = model_cases ()\n"
               "  %% The model's boundary vectors and split counts for this deliverable,\n"
               "  %% written from tests/model_vectors.h by write_model_cases.\n"
               "  vectors = struct ('name', {}, 'n', {}, 'limitPercent', {}, "
               "'oddsPercent', {}, 'weights', {}, 'expected', {});\n");
  for (const ornivel_test::VectorCase& c : ornivel_test::vectorCases()) {
    if (!ornivel_test::appliesHere(c)) continue;
    // The strings behind the c_str() pointers are temporaries that live until the end of this
    // statement, so they outlast the call.
    std::fprintf(out,
                 "  vectors(end+1) = struct ('name', %s, 'n', %d, 'limitPercent', %s, "
                 "'oddsPercent', %s, 'weights', %s, 'expected', %s);\n",
                 octaveString(c.name).c_str(), c.n, octaveNumber(c.limitPercent).c_str(),
                 octaveNumber(c.oddsPercent).c_str(), octaveColumn(c.weights).c_str(),
                 octaveColumn(c.expected).c_str());
  }
  std::fprintf(out, "  splits = struct ('n', {}, 'limitPercent', {}, 'splitCount', {});\n");
  for (const ornivel_test::SplitCase& c : ornivel_test::splitCases()) {
    std::fprintf(out, "  splits(end+1) = struct ('n', %d, 'limitPercent', %s, 'splitCount', %d);\n",
                 c.n, octaveNumber(c.limitPercent).c_str(), c.splitCount);
  }
  std::fprintf(out, "end\n");
  // Buffered text may reach the disk only at fclose, so a failure there has to count as a failed
  // run.
  return std::fclose(out) == 0 ? 0 : 1;
}

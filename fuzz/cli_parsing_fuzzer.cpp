// The command line's parsing: arguments, numbers and prior weights, as any
// user or script can write them.
//
// Input layout: the first byte gives the number of arguments (b % 9); the
// arguments follow, each ended by a NUL byte; whatever is left is the text
// of a weights file (which may itself hold NUL bytes).
//
// Beyond the sanitizers:
//   - a rejection always says what is wrong, with unprintable bytes escaped;
//   - accepted arguments hold a population of at least 1 and the split count
//     the computation will use, within -1..N;
//   - every number read back from its shortest text is the same double;
//   - for a small accepted N (and N+1 weights when a weights file is named)
//     the boundary is computed and written in every output format.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "number_parsing.h"
#include "ornivel/boundary.h"
#include "ornivel/input_checks.h"
#include "ornivel/rendering/boundary_formats.h"
#include "output.h"
#include "weights_file.h"

namespace {

constexpr std::int32_t kLargestComputedN = 200;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "command-line fuzzer: %s\n", what);
  std::abort();
}

bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Messages show unprintable bytes escaped.
void checkPrintable(const std::string& message) {
  for (const char ch : message) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) fault("a message holds an unprintable byte");
  }
}

void checkRoundTrip(double value) {
  const ornivel_cli::NumberResult back = ornivel_cli::parseNumber(ornivel_cli::shortestText(value));
  if (!back.ok || !sameDouble(back.value, value))
    fault("a number does not read back from its text");
}

void computeAndFormat(ornivel_cli::Options options, const std::vector<double>& weights) {
  std::vector<double> boundary(static_cast<std::size_t>(options.populationSize));
  ornivel::BoundaryParams params;
  params.populationSize = options.populationSize;
  params.limitPercent = options.limitPercent;
  params.oddsPercent = options.oddsPercent;
  params.priorWeights = options.weighted ? weights.data() : nullptr;
  ornivel::computeBoundary(params, boundary.data());
  if (boundary.back() != options.splitCount + 1) fault("the last element is not c + 1");
  for (const ornivel_cli::OutputFormat format :
       {ornivel_cli::OutputFormat::steps, ornivel_cli::OutputFormat::table,
        ornivel_cli::OutputFormat::values, ornivel_cli::OutputFormat::csv,
        ornivel_cli::OutputFormat::json, ornivel_cli::OutputFormat::svg}) {
    options.format = format;
    const std::string text =
        ornivel_rendering::formatBoundary(ornivel_cli::shownInputs(options), boundary.data());
    if (text.empty() || text.back() != '\n') fault("output does not end with a newline");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  std::size_t position = 0;
  const std::size_t argumentCount = size == 0 ? 0 : static_cast<std::uint8_t>(text[0]) % 9;
  if (size > 0) position = 1;
  std::vector<std::string> args;
  while (args.size() < argumentCount && position < size) {
    const void* end = std::memchr(text + position, '\0', size - position);
    const std::size_t length =
        end == nullptr ? size - position : static_cast<const char*>(end) - (text + position);
    args.emplace_back(text + position, length);
    position += length + (end == nullptr ? 0 : 1);
  }
  const std::string_view weightsText(text + position, size - position);

  const ornivel_cli::ArgumentsResult parsed = ornivel_cli::parseArguments(args);
  if (!parsed.ok && parsed.problem.empty()) fault("arguments rejected without a reason");
  checkPrintable(parsed.problem);
  const ornivel_cli::Options& options = parsed.options;
  if (parsed.ok && options.action == ornivel_cli::Action::compute) {
    if (options.populationSize < 1) fault("accepted N below 1");
    if (options.splitCount < -1 || options.splitCount > options.populationSize ||
        options.splitCount != ornivel::splitCountOf(options.populationSize, options.limitPercent)) {
      fault("accepted a split count outside -1..N");
    }
    checkRoundTrip(options.limitPercent);
    checkRoundTrip(options.oddsPercent);
    if (options.weighted && options.weightsPath.empty()) fault("accepted an empty weights path");
  }

  // The weights text is read for the parsed N, or a small one.
  const bool computing = parsed.ok && options.action == ornivel_cli::Action::compute;
  const ornivel_cli::WeightsResult weights =
      ornivel_cli::parseWeights(weightsText, computing ? options.populationSize : 10);
  if (!weights.ok && weights.problem.empty()) fault("weights rejected without a reason");
  checkPrintable(weights.problem);
  if (weights.ok) {
    for (const double w : weights.values) checkRoundTrip(w);
  }
  const ornivel_cli::NumberResult number = ornivel_cli::parseNumber(weightsText);
  if (number.ok) {
    checkRoundTrip(number.value);
  } else if (number.problem.empty()) {
    fault("a number rejected without a reason");
  }

  if (computing && options.populationSize <= kLargestComputedN) {
    const bool weightsFit =
        weights.ok && weights.values.size() == static_cast<std::size_t>(options.populationSize) + 1;
    if (!options.weighted || weightsFit) computeAndFormat(options, weights.values);
  }
  return 0;
}

#include "tool.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "arguments.h"
#include "number_parsing.h"
#include "ornivel/boundary.h"
#include "ornivel/input_checks.h"
#include "output.h"
#include "plan_command.h"
#include "prior_command.h"
#include "prior_option.h"
#include "shown_text.h"
#include "weights_file.h"

namespace ornivel_cli {

namespace {

// One line on err; written with its length, so no byte of it is lost.
void report(std::FILE* err, const std::string& message) {
  const std::string line = "ornivel: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
}

// Where the result goes: standard output, or the file of --output, opened
// once the inputs are known to be good and before the computation starts, so
// that a path that cannot be written is reported at once.
struct Destination {
  std::FILE* stream = nullptr;
  bool isFile = false;
  std::string shown;  // for messages: " to 'FILE'", or empty
};

bool openDestination(const Options& options, std::FILE* out, Destination* destination,
                     std::string* problem) {
  destination->isFile = !options.outputPath.empty() && options.outputPath != "-";
  if (!destination->isFile) {
    destination->stream = out;
    return true;
  }
  destination->shown = " to '" + shownText(options.outputPath) + "'";
  destination->stream = std::fopen(options.outputPath.c_str(), "wb");
  if (destination->stream == nullptr) {
    *problem =
        "--output: cannot write '" + shownText(options.outputPath) + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

// Nothing is left behind when the computation failed.
void abandonDestination(const Options& options, Destination* destination) {
  if (!destination->isFile) return;
  std::fclose(destination->stream);
  std::remove(options.outputPath.c_str());
}

bool writeResult(const std::string& output, Destination* destination, std::string* problem) {
  std::FILE* stream = destination->stream;
  const bool written = std::fwrite(output.data(), 1, output.size(), stream) == output.size();
  const bool flushed = std::fflush(stream) == 0;
  const int error = errno;
  const bool closed = !destination->isFile || std::fclose(stream) == 0;
  if (!written || !flushed || !closed) {
    *problem = "cannot write the result" + destination->shown + ": " + std::strerror(error);
    return false;
  }
  return true;
}

std::string outOfMemoryMessage(std::int32_t n) {
  char text[200];
  std::snprintf(text, sizeof text,
                "out of memory: N = %ld needs about %.1f MiB for the boundary and the posterior "
                "table",
                static_cast<long>(n), ornivel::boundaryMemoryMebibytes(n));
  return text;
}

}  // namespace

int runTool(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
  if (!args.empty() && args.front() == "plan") {
    return runPlanCommand(std::vector<std::string>(args.begin() + 1, args.end()), in, out, err);
  }
  if (!args.empty() && args.front() == "prior") {
    return runPriorCommand(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  }
  const ArgumentsResult parsed = parseArguments(args);
  if (!parsed.ok) {
    report(err, parsed.problem);
    std::fprintf(err, "Try 'ornivel --help' for more information.\n");
    return kExitBadInput;
  }
  Options options = parsed.options;
  std::string output;
  std::string problem;
  Destination destination;
  if (options.action == Action::help) {
    output = helpText();
  } else if (options.action == Action::version) {
    output = versionText();
  } else {
    try {
      std::vector<double> weights;
      bool hasWeights = false;
      if (!priorWeightsOf(&options, in, &weights, &hasWeights, &problem)) {
        report(err, problem);
        return kExitBadInput;
      }

      if (!openDestination(options, out, &destination, &problem)) {
        report(err, problem);
        return kExitWriteFailed;
      }
      // Left uninitialised: the computation writes every element.
      std::unique_ptr<double[]> boundary(new double[options.populationSize]);
      ornivel::BoundaryParams params;
      params.populationSize = options.populationSize;
      params.limitPercent = options.limitPercent;
      params.oddsPercent = options.oddsPercent;
      params.priorWeights = hasWeights ? weights.data() : nullptr;
      ornivel::computeBoundary(params, boundary.get());
      output = formatBoundary(options, boundary.get());
    } catch (const std::bad_alloc&) {
      abandonDestination(options, &destination);
      report(err, outOfMemoryMessage(options.populationSize));
      return kExitOutOfMemory;
    } catch (const std::length_error&) {
      abandonDestination(options, &destination);
      report(err, outOfMemoryMessage(options.populationSize));
      return kExitOutOfMemory;
    }
  }
  if (destination.stream == nullptr && !openDestination(options, out, &destination, &problem)) {
    report(err, problem);
    return kExitWriteFailed;
  }
  if (!writeResult(output, &destination, &problem)) {
    report(err, problem);
    return kExitWriteFailed;
  }
  return kExitDone;
}

}  // namespace ornivel_cli

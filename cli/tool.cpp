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
#include "ornivel/chain_thread.h"
#include "ornivel/input_checks.h"
#include "ornivel/rendering/boundary_formats.h"
#include "output.h"
#include "output_file.h"
#include "plan_command.h"
#include "shown_text.h"
#include "weights_file.h"

namespace ornivel_cli {

namespace {

// One line on err; written with its length, so no byte of it is lost.
void report(std::FILE* err, const std::string& message) {
  const std::string line = "ornivel: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
}

// Feeds stream to reader until the end, a read error or the reader having
// seen enough to know the text is wrong; false with the reason on a read
// error.
bool feedWeights(std::FILE* stream, WeightsReader* reader, std::string* reason) {
  char chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, stream);
    if (!reader->feed(std::string_view(chunk, got))) return true;
    if (got < sizeof chunk) break;
  }
  if (std::ferror(stream)) {
    *reason = std::strerror(errno);
    return false;
  }
  return true;
}

// The prior weights of options, or false with a message.
bool readWeights(const Options& options, std::FILE* in, std::vector<double>* weights,
                 std::string* problem) {
  const std::string source = weightsSourceName(options);
  WeightsReader reader(options.populationSize);
  std::string reason;
  bool readOk = true;
  if (options.weightsPath == "-") {
    readOk = feedWeights(in, &reader, &reason);
  } else {
    std::FILE* file = std::fopen(options.weightsPath.c_str(), "rb");
    if (file == nullptr) {
      *problem = "--weights: cannot read " + source + ": " + std::strerror(errno);
      return false;
    }
    readOk = feedWeights(file, &reader, &reason);
    std::fclose(file);
  }
  if (!readOk) {
    *problem = "--weights: cannot read " + source + ": " + reason;
    return false;
  }
  WeightsResult read = reader.finish();
  if (!read.ok) {
    *problem = "--weights: " + source + ": " + read.problem;
    return false;
  }
  // The count was checked against N while reading; the shared check names
  // the same rule the plug-in applies.
  if (ornivel::checkWeightCount(options.populationSize, read.values.size()) !=
      ornivel::InputFault::none) {
    *problem = "--weights: " + source + ": too few prior weights";
    return false;
  }
  *weights = std::move(read.values);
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
  const ArgumentsResult parsed = parseArguments(args);
  if (!parsed.ok) {
    report(err, parsed.problem);
    std::fprintf(err, "Try 'ornivel --help' for more information.\n");
    return kExitBadInput;
  }
  const Options& options = parsed.options;
  std::string output;
  std::string problem;
  if (options.action == Action::help) {
    output = helpText();
  } else if (options.action == Action::version) {
    output = versionText();
  } else {
    try {
      std::vector<double> weights;
      if (options.weighted) {
        if (!readWeights(options, in, &weights, &problem)) {
          report(err, problem);
          return kExitBadInput;
        }
      }
      // A place that cannot be written is named before the computation
      // starts; the file itself is written only once the result is whole.
      if (!checkResultDestination(options.outputPath, &problem)) {
        report(err, problem);
        return kExitWriteFailed;
      }
      // Left uninitialised: the computation writes every element.
      std::unique_ptr<double[]> boundary(new double[options.populationSize]);
      ornivel::BoundaryParams params;
      params.populationSize = options.populationSize;
      params.limitPercent = options.limitPercent;
      params.oddsPercent = options.oddsPercent;
      params.priorWeights = options.weighted ? weights.data() : nullptr;
      ornivel::ChainThread chainThread;  // the walk's two sums on two cores
      params.chainWorker = &chainThread;
      ornivel::computeBoundary(params, boundary.get());
      output = ornivel_rendering::formatBoundary(shownInputs(options), boundary.get());
    } catch (const std::bad_alloc&) {
      report(err, outOfMemoryMessage(options.populationSize));
      return kExitOutOfMemory;
    } catch (const std::length_error&) {
      report(err, outOfMemoryMessage(options.populationSize));
      return kExitOutOfMemory;
    }
  }
  if (!writeResult(options.outputPath, output, out, &problem)) {
    report(err, problem);
    return kExitWriteFailed;
  }
  return kExitDone;
}

}  // namespace ornivel_cli

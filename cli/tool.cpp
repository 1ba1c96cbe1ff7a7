#include "tool.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "arguments.h"
#include "number_parsing.h"
#include "ornivel/boundary.h"
#include "ornivel/input_checks.h"
#include "output.h"

namespace ornivel_cli {

namespace {

void report(std::FILE* err, const std::string& message) {
  std::fprintf(err, "ornivel: %s\n", message.c_str());
}

// Reads all of stream into text; false (with errno's reason) when a read fails.
bool readAll(std::FILE* stream, std::string* text, std::string* reason) {
  char chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, stream);
    text->append(chunk, got);
    if (got < sizeof chunk) break;
  }
  if (std::ferror(stream)) {
    *reason = std::strerror(errno);
    return false;
  }
  return true;
}

bool readWeightsText(const std::string& path, std::FILE* in, std::string* text,
                     std::string* problem) {
  const std::string shown = path == "-" ? std::string("standard input") : "'" + path + "'";
  std::string reason;
  if (path == "-") {
    if (!readAll(in, text, &reason)) {
      *problem = "--weights: cannot read " + shown + ": " + reason;
      return false;
    }
    return true;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *problem = "--weights: cannot read " + shown + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = readAll(file, text, &reason);
  std::fclose(file);
  if (!ok) *problem = "--weights: cannot read " + shown + ": " + reason;
  return ok;
}

std::string outOfMemoryMessage(std::int32_t n) {
  const double bytes = static_cast<double>(n) * sizeof(double) +
                       (static_cast<double>(n) + 1.0) * sizeof(ornivel::Extended);
  char text[200];
  std::snprintf(text, sizeof text,
                "out of memory: N = %ld needs about %.1f MiB for the boundary and the posterior "
                "table",
                static_cast<long>(n), bytes / (1024.0 * 1024.0));
  return text;
}

}  // namespace

int runTool(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
  const ArgumentsResult parsed = parseArguments(args);
  if (!parsed.ok) {
    report(err, parsed.problem);
    std::fprintf(err, "Try 'ornivel --help' for more information.\n");
    return kExitBadInput;
  }
  const Options& options = parsed.options;
  std::string output;
  if (options.action == Action::help) {
    output = helpText();
  } else if (options.action == Action::version) {
    output = versionText();
  } else {
    try {
      std::vector<double> weights;
      if (options.weighted) {
        std::string text;
        std::string problem;
        if (!readWeightsText(options.weightsPath, in, &text, &problem)) {
          report(err, problem);
          return kExitBadInput;
        }
        WeightsResult read = parseWeights(text);
        const std::string source = options.weightsPath == "-" ? std::string("standard input")
                                                              : "'" + options.weightsPath + "'";
        if (!read.ok) {
          report(err, "--weights: " + source + ", " + read.problem);
          return kExitBadInput;
        }
        text.clear();
        text.shrink_to_fit();
        // More than N+1 values most likely means the file belongs to another
        // N, so the count must match exactly.
        const std::size_t needed = static_cast<std::size_t>(options.populationSize) + 1;
        if (ornivel::checkWeightCount(options.populationSize, read.values.size()) !=
                ornivel::InputFault::none ||
            read.values.size() != needed) {
          report(err, "--weights: expected N+1 = " + std::to_string(needed) +
                          " prior weights (K = 0.." + std::to_string(options.populationSize) +
                          ") in " + source + "; found " + std::to_string(read.values.size()));
          return kExitBadInput;
        }
        weights = std::move(read.values);
      }

      // Left uninitialised: the computation writes every element.
      std::unique_ptr<double[]> boundary(new double[options.populationSize]);
      ornivel::BoundaryParams params;
      params.populationSize = options.populationSize;
      params.limitPercent = options.limitPercent;
      params.oddsPercent = options.oddsPercent;
      params.priorWeights = options.weighted ? weights.data() : nullptr;
      ornivel::computeBoundary(params, boundary.get());
      output = formatBoundary(options, boundary.get());
    } catch (const std::bad_alloc&) {
      report(err, outOfMemoryMessage(options.populationSize));
      return kExitOutOfMemory;
    } catch (const std::length_error&) {
      report(err, outOfMemoryMessage(options.populationSize));
      return kExitOutOfMemory;
    }
  }
  const bool written = std::fwrite(output.data(), 1, output.size(), out) == output.size();
  if (std::fflush(out) != 0 || !written) {
    report(err, std::string("cannot write the result: ") + std::strerror(errno));
    return kExitWriteFailed;
  }
  return kExitDone;
}

}  // namespace ornivel_cli

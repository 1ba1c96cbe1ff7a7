#include "prior_option.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "number_parsing.h"
#include "ornivel/input_checks.h"
#include "shown_text.h"
#include "weights_file.h"

namespace ornivel_cli {

namespace {

const char* const kSpecForms =
    "uniform, beta-binomial:ALPHA,BETA, sample:K,N[,F], impartial, excess:P or "
    "expected:RATE,CONFIDENCE";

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

bool readWeightsFile(const Options& options, std::FILE* in, std::vector<double>* weights,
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

}  // namespace

bool parsePriorSpec(const std::string& statement, ornivel::PriorRequest* request,
                    std::string* problem) {
  const std::size_t colon = statement.find(':');
  const std::string name = statement.substr(0, colon);
  ornivel::PriorMethod method;
  if (!ornivel::priorMethodNamed(name, &method)) {
    *problem = "--prior: expected " + std::string(kSpecForms) + "; got " + quotedText(statement);
    return false;
  }
  std::vector<std::string> texts;
  if (colon != std::string::npos) {
    std::size_t start = colon + 1;
    for (;;) {
      const std::size_t comma = statement.find(',', start);
      texts.push_back(statement.substr(start, comma == std::string::npos ? comma : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  const int count = static_cast<int>(texts.size());
  const int fewest = ornivel::fewestPriorParameters(method);
  const int most = ornivel::mostPriorParameters(method);
  if (count < fewest || count > most) {
    *problem =
        "--prior " + name + ": expected " +
        (most == 0 ? std::string("no parameters")
                   : std::string(ornivel::priorParameterList(method)) + " after '" + name + ":'") +
        "; got " + quotedText(statement);
    return false;
  }
  request->method = method;
  request->parameterCount = count;
  for (int i = 0; i < count; ++i) {
    const NumberResult number = parseNumber(texts[static_cast<std::size_t>(i)]);
    if (!number.ok) {
      *problem = "--prior " + name + ": expected " + ornivel::priorParameterList(method) +
                 " as decimal numbers; " + quotedText(texts[static_cast<std::size_t>(i)]) + " " +
                 number.problem;
      return false;
    }
    request->parameters[i] = number.value;
  }
  return true;
}

bool readPriorOption(const CommandLine& line, Options* options, std::string* problem) {
  if (!singleValue(line, "prior", &options->priorSpec, &options->priorGiven, problem)) {
    return false;
  }
  if (!options->priorGiven) return true;
  if (options->weighted) {
    *problem = "--prior and --weights: give one or the other";
    return false;
  }
  return parsePriorSpec(options->priorSpec, &options->prior, problem);
}

bool priorWeightsOf(Options* options, std::FILE* in, std::vector<double>* weights, bool* hasWeights,
                    std::string* problem) {
  *hasWeights = false;
  if (options->weighted) {
    if (!readWeightsFile(*options, in, weights, problem)) return false;
    *hasWeights = true;
    return true;
  }
  if (!options->priorGiven) return true;
  ornivel::PriorRequest request = options->prior;
  request.populationSize = options->populationSize;
  request.limitPercent = options->limitPercent;
  ornivel::PriorResult prior = ornivel::makePrior(request);
  if (prior.fault != ornivel::PriorFault::none) {
    if (prior.fault == ornivel::PriorFault::weightsNotAllowed) throw std::bad_alloc();
    std::string parameter = prior.problem;
    if (prior.parameter == "limitPercent") {
      parameter = "LIMIT" + prior.problem.substr(prior.parameter.size());
    }
    *problem =
        "--prior " + std::string(ornivel::priorMethodName(request.method)) + ": " + parameter;
    return false;
  }
  options->priorWords = prior.description.words;
  *hasWeights = !prior.weights.empty();
  *weights = std::move(prior.weights);
  return true;
}

std::string priorHelpText() {
  return "  -p, --prior STATEMENT     a prior over K from what is known, instead of --weights:\n" +
         priorFormsText() +
         "                       ornivel prior N LIMIT STATEMENT shows one in words\n";
}

std::string priorFormsText() {
  return R"(                         uniform                   every K weighs the same
                         beta-binomial:ALPHA,BETA  alpha, beta > 0; as if
                                    ALPHA-1 marked in ALPHA+BETA-2 items
                                    had been seen
                         sample:K,N[,F]            K marked among N items
                                    sampled earlier, weighed by 0 < F <= 1:
                                    beta-binomial(1+F*K, 1+F*(N-K)), as if
                                    F*K marked in F*N items had been seen
                         impartial                 beta-binomial(1, beta) with
                                    P(K <= c) = 1/2, as if 0 marked in
                                    beta-1 items had been seen
                         excess:P                  beta-binomial(1, beta) with
                                    P(K > c) = P, as if 0 marked in beta-1
                                    items had been seen
                         expected:RATE,CONFIDENCE  beta-binomial(1+RATE*m,
                                    1+(1-RATE)*m) with P(K <= c) =
                                    CONFIDENCE, as if RATE*m marked in m
                                    items had been seen
)";
}

}  // namespace ornivel_cli

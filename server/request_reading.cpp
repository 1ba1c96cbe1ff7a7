#include "request_reading.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>

#include "ornivel/attributes.h"
#include "ornivel/boundary.h"
#include "ornivel/draw_order.h"
#include "ornivel/errors.h"
#include "ornivel/input_checks.h"
#include "ornivel/plan.h"
#include "ornivel/plan_risks.h"
#include "ornivel/rendering/number_text.h"
#include "ornivel/rendering/weights_digest.h"
#include "ornivel/worksheet_format.h"
#include "shaped_body.h"

namespace ornivel_server {

namespace {

using nlohmann::json;

// The identifiers the plug-in raises for the same faults, and the API's own.
const std::string kInvalidPopulation = ornivel::errors::kInvalidPopulationSize;
const std::string kSplitCount = ornivel::errors::kSplitCountOutOfRange;
const std::string kTooFewWeights = ornivel::errors::kTooFewWeights;
const std::string kInvalidType = ornivel::errors::kInvalidInputType;
const std::string kBadRequest = ornivel::errors::kBadRequest;
const std::string kPopulationAboveLimit = ornivel::errors::kPopulationAboveServerLimit;
const std::string kTooManyWeights = ornivel::errors::kTooManyWeights;
const std::string kInvalidSampleSize = ornivel::errors::kInvalidSampleSize;
const std::string kInvalidMarkedCounts = ornivel::errors::kInvalidMarkedCounts;
const std::string kInvalidPrior = ornivel::errors::kInvalidPrior;
const std::string kInvalidPopulationText = ornivel::errors::kInvalidPopulation;
const std::string kInvalidSeed = ornivel::errors::kInvalidSeed;
const std::string kInvalidWorksheet = ornivel::errors::kInvalidWorksheet;
const std::string kInvalidFindings = ornivel::errors::kInvalidFindings;
const std::string kInvalidLevel = ornivel::errors::kInvalidLevel;

bool refuse(RequestFault* fault, const std::string& id, std::string message) {
  fault->status = 400;
  fault->id = id;
  fault->message = std::move(message);
  return false;
}

// A value as the message shows it: its JSON text, cut after about 40 bytes.
std::string shown(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

bool parseObject(const std::string& body, const BodyShape& shape, json* object,
                 RequestFault* fault) {
  // Most bodies hold no -0: they are read as they are, without a copy.
  if (body.find("-0") == std::string::npos) return readShapedBody(body, shape, object, fault);
  return readShapedBody(withNegativeZerosKept(body), shape, object, fault);
}

// A whole JSON number (written without fraction or exponent) as a double,
// exactly up to 2^53 and rounded beyond.
bool wholeNumber(const json& value, double* number) {
  if (value.is_number_unsigned()) {
    *number = static_cast<double>(value.get<std::uint64_t>());
    return true;
  }
  if (value.is_number_integer()) {
    *number = static_cast<double>(value.get<std::int64_t>());
    return true;
  }
  return false;
}

// A number, or one of the texts the tool's JSON writes for values JSON has
// no literal for ("nan", "inf", "-inf"). False with what is wrong otherwise.
bool decimalNumber(const json& value, double* number, std::string* problem) {
  if (value.is_number_float()) {
    *number = value.get<double>();
    if (std::isfinite(*number)) return true;
    *problem = "is beyond the largest number (write \"inf\" for infinity)";
    return false;
  }
  if (wholeNumber(value, number)) return true;
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool negative = !text.empty() && text[0] == '-';
    const std::string magnitude =
        (!text.empty() && (text[0] == '-' || text[0] == '+')) ? text.substr(1) : text;
    if (magnitude == "nan") {
      *number = negative ? -std::nan("") : std::nan("");
      return true;
    }
    if (magnitude == "inf" || magnitude == "infinity") {
      *number = negative ? -HUGE_VAL : HUGE_VAL;
      return true;
    }
  }
  *problem = "is not a number";
  return false;
}

bool readPopulation(const json& object, const ApiLimits& limits, BoundaryRequest* request,
                    RequestFault* fault) {
  const auto found = object.find("populationSize");
  if (found == object.end()) {
    return refuse(fault, kInvalidPopulation,
                  "populationSize: expected the population size, a whole number of items from 1 "
                  "up (like 250); missing");
  }
  double value = 0.0;
  if (!wholeNumber(*found, &value)) {
    return refuse(fault, kInvalidPopulation,
                  "populationSize: expected the population size, a whole number of items from 1 "
                  "up written in digits (like 250); got " +
                      shown(*found));
  }
  switch (ornivel::checkPopulation(value, ornivel::PopulationRounding::requireWhole,
                                   &request->populationSize)) {
    case ornivel::InputFault::none:
      break;
    case ornivel::InputFault::populationBelowOne:
      return refuse(
          fault, kInvalidPopulation,
          "populationSize: expected a population size of at least 1 item; got " + shown(*found));
    default:
      return refuse(fault, kInvalidPopulation,
                    "populationSize: expected a population size of at most 2147483647 items; "
                    "got " +
                        shown(*found));
  }
  if (request->populationSize > limits.maxPopulation) {
    return refuse(fault, kPopulationAboveLimit,
                  "populationSize: this server computes populations of at most " +
                      std::to_string(limits.maxPopulation) +
                      " items (ornivel serve --max-population); got " + shown(*found));
  }
  return true;
}

bool readPercent(const json& object, const char* name, double* value, RequestFault* fault) {
  const auto found = object.find(name);
  std::string problem = "missing";
  if (found != object.end()) {
    if (decimalNumber(*found, value, &problem)) return true;
    problem = "got " + shown(*found) + ", which " + problem;
  }
  return refuse(fault, kInvalidType,
                std::string(name) + ": expected a decimal number (a percentage); " + problem);
}

std::string splitCountProblem(std::int32_t n, double limitPercent, const json& given) {
  std::string problem =
      "limitPercent: expected a percentage whose split count floor(populationSize * "
      "limitPercent / 100) lies from -1 to N = " +
      std::to_string(n) + "; got " + shown(given);
  if (std::isnan(limitPercent)) return problem + ", which is not a number";
  const double splitCount = std::floor(ornivel::splitProduct(n, limitPercent));
  char bounds[112];
  std::snprintf(bounds, sizeof bounds,
                " (for N = %ld, limitPercent from about %.6g up to below %.6g)",
                static_cast<long>(n), -100.0 / n, 100.0 * (static_cast<double>(n) + 1.0) / n);
  return problem + ", which gives split count " + ornivel_rendering::shortestText(splitCount) +
         bounds;
}

bool readWeights(const json& object, BoundaryRequest* request, RequestFault* fault) {
  const auto found = object.find("weights");
  if (found == object.end()) return true;
  const std::int32_t n = request->populationSize;
  const std::string expected = "N + 1 = " + std::to_string(static_cast<long long>(n) + 1);
  if (!found->is_array()) {
    return refuse(
        fault, kInvalidType,
        "weights: expected an array of " + expected + " prior weights; got " + shown(*found));
  }
  const std::size_t count = found->size();
  if (ornivel::checkWeightCount(n, count) != ornivel::InputFault::none) {
    return refuse(
        fault, kTooFewWeights,
        "weights: too few prior weights: expected " + expected + "; got " + std::to_string(count));
  }
  if (count > static_cast<std::size_t>(n) + 1) {
    return refuse(
        fault, kTooManyWeights,
        "weights: too many prior weights: expected " + expected + "; got " + std::to_string(count));
  }
  request->weights.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::string problem;
    if (!decimalNumber((*found)[k], &request->weights[k], &problem)) {
      return refuse(fault, kInvalidType,
                    "weights: expected decimal numbers; the weight of K = " + std::to_string(k) +
                        " is " + shown((*found)[k]) + ", which " + problem);
    }
  }
  request->weighted = true;
  return true;
}

const char* const kSpecForms =
    "uniform, beta-binomial:ALPHA,BETA, sample:K,N[,F], impartial, excess:P or "
    "expected:RATE,CONFIDENCE";

// A parameter of a prior statement read as the tool reads it: a decimal
// number in the C locale, nan and inf allowed, nothing around it.
bool specNumber(const std::string& text, double* value, std::string* problem) {
  if (text.empty()) {
    *problem = "is empty";
    return false;
  }
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  if (space(text.front()) || space(text.back())) {
    *problem = "has white space around it";
    return false;
  }
  const std::size_t sign = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (text.size() > sign + 1 && text[sign] == '0' && (text[sign + 1] | 0x20) == 'x') {
    *problem = "is hexadecimal; write the number in decimal";
    return false;
  }
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  errno = 0;
  *value = strtod_l(text.c_str(), &end, cLocale);
  if (end == text.c_str() || static_cast<std::size_t>(end - text.c_str()) != text.size()) {
    *problem = "is not a number";
    return false;
  }
  if (errno == ERANGE && std::isinf(*value)) {
    *problem = "is beyond the range of double (write inf for infinity)";
    return false;
  }
  return true;
}

// The statement's method and parameters, worded as the tool's --prior with
// the request's name.
bool parsePriorSpec(const json& given, ornivel::PriorRequest* prior, RequestFault* fault) {
  if (!given.is_string()) {
    return refuse(
        fault, kInvalidPrior,
        std::string("prior: expected a statement: ") + kSpecForms + "; got " + shown(given));
  }
  const std::string statement = given.get<std::string>();
  const std::size_t colon = statement.find(':');
  const std::string name = statement.substr(0, colon);
  ornivel::PriorMethod method;
  if (!ornivel::priorMethodNamed(name, &method)) {
    return refuse(fault, kInvalidPrior,
                  std::string("prior: expected ") + kSpecForms + "; got " + shown(given));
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
  const int most = ornivel::mostPriorParameters(method);
  if (count < ornivel::fewestPriorParameters(method) || count > most) {
    return refuse(fault, kInvalidPrior,
                  "prior " + name + ": expected " +
                      (most == 0 ? std::string("no parameters")
                                 : std::string(ornivel::priorParameterList(method)) + " after '" +
                                       name + ":'") +
                      "; got " + shown(given));
  }
  prior->method = method;
  prior->parameterCount = count;
  for (int i = 0; i < count; ++i) {
    std::string problem;
    const std::string& text = texts[static_cast<std::size_t>(i)];
    if (!specNumber(text, &prior->parameters[i], &problem)) {
      return refuse(fault, kInvalidPrior,
                    "prior " + name + ": expected " + ornivel::priorParameterList(method) +
                        " as decimal numbers; " + shown(json(text)) + " " + problem);
    }
  }
  return true;
}

// The prior of a statement for N and LIMIT, or the fault the tool names.
bool madePrior(const ornivel::PriorRequest& prior, ornivel::PriorResult* made,
               RequestFault* fault) {
  *made = ornivel::makePrior(prior);
  if (made->fault == ornivel::PriorFault::weightsNotAllowed) throw std::bad_alloc();
  if (made->fault != ornivel::PriorFault::none) {
    return refuse(
        fault, kInvalidPrior,
        "prior " + std::string(ornivel::priorMethodName(prior.method)) + ": " + made->problem);
  }
  return true;
}

bool readPrior(const json& object, BoundaryRequest* request, RequestFault* fault) {
  const auto found = object.find("prior");
  if (found == object.end()) return true;
  if (request->weighted) {
    return refuse(fault, kInvalidPrior, "prior and weights: give one or the other");
  }
  ornivel::PriorRequest prior;
  if (!parsePriorSpec(*found, &prior, fault)) return false;
  prior.populationSize = request->populationSize;
  prior.limitPercent = request->limitPercent;
  ornivel::PriorResult made;
  if (!madePrior(prior, &made, fault)) return false;
  request->priorGiven = true;
  request->priorSpec = found->get<std::string>();
  request->priorMethod = prior.method;
  request->priorWords = made.description.words;
  request->weights = std::move(made.weights);
  request->weighted = !request->weights.empty();
  return true;
}

bool readPopulationAndLimit(const json& object, const ApiLimits& limits, BoundaryRequest* request,
                            RequestFault* fault) {
  if (!readPopulation(object, limits, request, fault) ||
      !readPercent(object, "limitPercent", &request->limitPercent, fault)) {
    return false;
  }
  if (ornivel::checkSplitCount(request->populationSize, request->limitPercent) !=
      ornivel::InputFault::none) {
    return refuse(fault, kSplitCount,
                  splitCountProblem(request->populationSize, request->limitPercent,
                                    object.at("limitPercent")));
  }
  request->splitCount = ornivel::splitCountOf(request->populationSize, request->limitPercent);
  return true;
}

bool readBoundaryNames(const json& object, const ApiLimits& limits, BoundaryRequest* request,
                       RequestFault* fault) {
  return readPopulationAndLimit(object, limits, request, fault) &&
         readPercent(object, "oddsPercent", &request->oddsPercent, fault) &&
         readWeights(object, request, fault) && readPrior(object, request, fault);
}

// The names of each request and the most values each may hold: a valid
// body holds no more.
NameShape valueName(const char* name, const char* expected, const std::string& wrongId) {
  NameShape shape;
  shape.name = name;
  shape.expected = expected;
  shape.wrongId = wrongId;
  return shape;
}

NameShape arrayName(const char* name, const char* expected, const std::string& id,
                    std::size_t maxElements) {
  NameShape shape = valueName(name, expected, id);
  shape.kind = NameShape::Kind::valueArray;
  shape.maxElements = maxElements;
  shape.tooManyId = id;
  return shape;
}

BodyShape populationAndLimitShape(const ApiLimits&) {
  return {valueName("populationSize", "the population size, a whole number of items from 1 up",
                    kInvalidPopulation),
          valueName("limitPercent", "a decimal number (a percentage)", kInvalidType)};
}

BodyShape boundaryShape(const ApiLimits& limits) {
  BodyShape shape = populationAndLimitShape(limits);
  shape.push_back(valueName("oddsPercent", "a decimal number (a percentage)", kInvalidType));
  NameShape weights = arrayName("weights", "an array of N + 1 prior weights", kInvalidType,
                                static_cast<std::size_t>(limits.maxPopulation) + 1);
  weights.tooManyId = kTooManyWeights;
  shape.push_back(weights);
  shape.push_back(valueName("prior", "a statement (a text)", kInvalidPrior));
  return shape;
}

void addAuditorTermsShape(const ApiLimits& limits, BodyShape* shape) {
  shape->push_back(valueName("confidencePercent", "a percentage", kInvalidLevel));
  shape->push_back(valueName("expectedPercent", "a percentage", kInvalidType));
  shape->push_back(arrayName("atK", "an array of whole numbers of marked items",
                             kInvalidMarkedCounts,
                             static_cast<std::size_t>(std::max(limits.maxMarkedCounts, 1))));
}

BodyShape planShape(const ApiLimits& limits) {
  BodyShape shape = boundaryShape(limits);
  shape.push_back(valueName("sampleSize", "the largest number of draws", kInvalidSampleSize));
  shape.push_back(arrayName("markedCounts", "an array of whole numbers of marked items",
                            kInvalidMarkedCounts,
                            static_cast<std::size_t>(std::max(limits.maxMarkedCounts, 1))));
  shape.push_back(valueName("markedCountGrid", "the number of values of K", kInvalidMarkedCounts));
  addAuditorTermsShape(limits, &shape);
  return shape;
}

BodyShape priorShape(const ApiLimits& limits) {
  BodyShape shape = populationAndLimitShape(limits);
  shape.push_back(valueName("prior", "a statement (a text)", kInvalidPrior));
  return shape;
}

BodyShape worksheetShape(const ApiLimits& limits) {
  BodyShape shape = boundaryShape(limits);
  for (const char* name : {"population", "populationName", "idColumn"}) {
    shape.push_back(valueName(name, "a text", kInvalidPopulationText));
  }
  shape.push_back(valueName("seed", "a whole number", kInvalidSeed));
  shape.push_back(valueName("sampleSize", "the planned sample size n, a whole number of draws",
                            kInvalidSampleSize));
  return shape;
}

BodyShape evaluateShape(const ApiLimits& limits) {
  BodyShape shape = boundaryShape(limits);
  shape.push_back(valueName("worksheet", "a text", kInvalidWorksheet));
  shape.push_back(arrayName("findings", "an array of 0s and 1s (1 for marked)", kInvalidFindings,
                            static_cast<std::size_t>(limits.maxPopulation)));
  shape.push_back(valueName("drawn", "the number of items drawn", kInvalidFindings));
  shape.push_back(valueName("marked", "the number of marked items drawn", kInvalidFindings));
  shape.push_back(valueName("level", "a level strictly between 0 and 1", kInvalidLevel));
  addAuditorTermsShape(limits, &shape);
  return shape;
}

// A percentage: a JSON number (read as the shortest decimal of its double)
// or a text holding the decimal itself; false when it is neither.
bool percentText(const json& value, std::string* text) {
  if (value.is_string()) {
    *text = value.get<std::string>();
  } else if (value.is_number_unsigned()) {
    *text = std::to_string(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    *text = std::to_string(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    *text = ornivel_rendering::shortestText(value.get<double>());
  } else {
    return false;
  }
  return true;
}

bool readAuditorTerms(const json& object, std::int32_t n, std::int32_t c,
                      AuditorTermsRequest* terms, RequestFault* fault) {
  const auto confidence = object.find("confidencePercent");
  if (confidence != object.end()) {
    std::string text, fraction;
    double level = 0.0;
    std::string problem;
    const bool read = percentText(*confidence, &text) &&
                      ornivel::fractionOfPercent(text, &fraction) &&
                      ornivel::shownPercent(text, &terms->confidencePercent) &&
                      decimalNumber(json::parse(fraction), &level, &problem);
    if (!read || !(level > 0.0 && level < 1.0)) {
      return refuse(fault, kInvalidLevel,
                    "confidencePercent: expected a confidence in percent above 0 and below 100 "
                    "(like 95); got " +
                        shown(*confidence));
    }
    terms->confidenceGiven = true;
    terms->level = level;
  }
  const auto expected = object.find("expectedPercent");
  if (expected != object.end()) {
    std::string text;
    std::int64_t count = 0;
    if (!percentText(*expected, &text) || !ornivel::countAtPercent(n, text, &count) ||
        !ornivel::shownPercent(text, &terms->expectedPercent)) {
      return refuse(fault, kInvalidType,
                    "expectedPercent: expected a rate of marked items in percent from 0 to 100 "
                    "(like 1); got " +
                        shown(*expected));
    }
    terms->expectedGiven = true;
    terms->expectedCount = static_cast<std::int32_t>(count);
    const std::string refusal =
        ornivel::expectedCountProblem(terms->expectedCount, terms->expectedPercent, c);
    if (!refusal.empty()) return refuse(fault, kInvalidType, "expectedPercent: " + refusal);
  }
  const auto atK = object.find("atK");
  if (atK != object.end()) {
    const std::string wrong =
        "atK: expected an array of whole numbers of marked items from 0 to N = " +
        std::to_string(n) + "; got ";
    if (!atK->is_array()) return refuse(fault, kInvalidMarkedCounts, wrong + shown(*atK));
    for (const json& item : *atK) {
      double k = -1.0;
      if (!wholeNumber(item, &k) || !(k >= 0.0 && k <= n)) {
        return refuse(fault, kInvalidMarkedCounts, wrong + shown(item));
      }
      terms->atK.push_back(static_cast<std::int32_t>(k));
      const std::string refusal = ornivel::acceptanceCountProblem(terms->atK.back(), c);
      if (!refusal.empty()) return refuse(fault, kInvalidMarkedCounts, "atK: " + refusal);
    }
    terms->atKGiven = true;
  }
  return true;
}

bool readMarkedCounts(const json& object, const ApiLimits& limits, PlanRequest* request,
                      RequestFault* fault) {
  const std::int32_t n = request->boundary.populationSize;
  const auto counts = object.find("markedCounts");
  const auto grid = object.find("markedCountGrid");
  if (counts != object.end() && grid != object.end()) {
    return refuse(fault, kInvalidMarkedCounts,
                  "markedCounts and markedCountGrid: give one or the other");
  }
  const std::string most = std::to_string(limits.maxMarkedCounts);
  if (counts != object.end()) {
    const std::string expected =
        "markedCounts: expected an array of whole numbers of marked items from 0 to N = " +
        std::to_string(n) + "; got ";
    if (!counts->is_array() || counts->empty()) {
      return refuse(fault, kInvalidMarkedCounts, expected + shown(*counts));
    }
    if (counts->size() > static_cast<std::size_t>(limits.maxMarkedCounts)) {
      return refuse(fault, kInvalidMarkedCounts,
                    "markedCounts: this server computes at most " + most +
                        " values of K per plan; got " + std::to_string(counts->size()));
    }
    for (const json& item : *counts) {
      double k = 0.0;
      if (!wholeNumber(item, &k) ||
          ornivel::checkMarkedCounts(n, &k, 1) != ornivel::PlanFault::none) {
        return refuse(fault, kInvalidMarkedCounts, expected + shown(item));
      }
      request->markedCounts.push_back(static_cast<std::int32_t>(k));
    }
    return true;
  }
  if (grid == object.end()) {
    // As the tool: every K up to N = 100, else values dense around c.
    request->markedCounts = ornivel::defaultMarkedCounts(n, request->boundary.splitCount);
    return true;
  }
  double points = 0.0;
  {
    if (!wholeNumber(*grid, &points) ||
        ornivel::checkGridCount(points) != ornivel::PlanFault::none) {
      return refuse(fault, kInvalidMarkedCounts,
                    "markedCountGrid: expected the number of values of K, a whole number of at "
                    "least 2; got " +
                        shown(*grid));
    }
    if (points > limits.maxMarkedCounts) {
      return refuse(fault, kInvalidMarkedCounts,
                    "markedCountGrid: this server computes at most " + most +
                        " values of K per plan; got " + shown(*grid));
    }
  }
  request->markedCounts = ornivel::markedCountGrid(n, static_cast<std::int32_t>(points));
  return true;
}

}  // namespace

std::string withNegativeZerosKept(const std::string& body) {
  std::string out;
  out.reserve(body.size() + 8);
  bool inString = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    out += c;
    if (inString) {
      if (c == '\\' && i + 1 < body.size()) {
        out += body[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '-' && i + 1 < body.size() && body[i + 1] == '0' &&
               (i == 0 || (body[i - 1] != 'e' && body[i - 1] != 'E'))) {
      // A minus that starts a number, not one of an exponent (1e-0).
      const char next = i + 2 < body.size() ? body[i + 2] : ' ';
      const bool moreOfNumber =
          next == '.' || next == 'e' || next == 'E' || (next >= '0' && next <= '9');
      if (!moreOfNumber) {
        out += "0.0";
        ++i;
      }
    }
  }
  return out;
}

bool readBoundaryRequest(const std::string& body, const ApiLimits& limits, BoundaryRequest* request,
                         RequestFault* fault) {
  ShapedObject shaped;
  json& object = shaped.value;
  return parseObject(body, boundaryShape(limits), &object, fault) &&
         readBoundaryNames(object, limits, request, fault);
}

bool readPlanRequest(const std::string& body, const ApiLimits& limits, PlanRequest* request,
                     RequestFault* fault) {
  ShapedObject shaped;
  json& object = shaped.value;
  if (!parseObject(body, planShape(limits), &object, fault) ||
      !readBoundaryNames(object, limits, &request->boundary, fault)) {
    return false;
  }
  const std::int32_t n = request->boundary.populationSize;
  request->sampleSize = n;
  const auto found = object.find("sampleSize");
  if (found != object.end()) {
    double value = 0.0;
    if (!wholeNumber(*found, &value) ||
        ornivel::checkSampleSize(n, value) != ornivel::PlanFault::none) {
      return refuse(fault, kInvalidSampleSize,
                    "sampleSize: expected the largest number of draws, a whole number from 1 to "
                    "N = " +
                        std::to_string(n) + "; got " + shown(*found));
    }
    request->sampleSize = static_cast<std::int32_t>(value);
  }
  return readMarkedCounts(object, limits, request, fault) &&
         readAuditorTerms(object, n, request->boundary.splitCount, &request->terms, fault);
}

bool readPriorRequest(const std::string& body, const ApiLimits& limits, PriorRequestBody* request,
                      RequestFault* fault) {
  ShapedObject shaped;
  json& object = shaped.value;
  BoundaryRequest plan;
  if (!parseObject(body, priorShape(limits), &object, fault) ||
      !readPopulationAndLimit(object, limits, &plan, fault)) {
    return false;
  }
  const auto found = object.find("prior");
  if (found == object.end()) {
    return refuse(fault, kInvalidPrior,
                  std::string("prior: expected a statement: ") + kSpecForms + "; missing");
  }
  ornivel::PriorRequest prior;
  if (!parsePriorSpec(*found, &prior, fault)) return false;
  prior.populationSize = plan.populationSize;
  prior.limitPercent = plan.limitPercent;
  request->populationSize = plan.populationSize;
  request->limitPercent = plan.limitPercent;
  request->statement = found->get<std::string>();
  return madePrior(prior, &request->prior, fault);
}

namespace {

bool readSeed(const json& given, std::uint64_t* seed, RequestFault* fault) {
  const std::string expected =
      "seed: expected a whole number from 0 to 18446744073709551615 (a JSON number or its digits "
      "as a string); got " +
      shown(given);
  if (given.is_number_unsigned()) {
    *seed = given.get<std::uint64_t>();
    return true;
  }
  if (!given.is_string()) return refuse(fault, kInvalidSeed, expected);
  const std::string text = given.get<std::string>();
  if (text.empty() || text.size() > 20) return refuse(fault, kInvalidSeed, expected);
  std::uint64_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return refuse(fault, kInvalidSeed, expected);
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    if (value > (UINT64_MAX - digit) / 10) return refuse(fault, kInvalidSeed, expected);
    value = value * 10 + digit;
  }
  *seed = value;
  return true;
}

bool readText(const json& object, const char* name, std::string* text, bool* given,
              RequestFault* fault, const std::string& id) {
  const auto found = object.find(name);
  *given = found != object.end();
  if (!*given) return true;
  if (!found->is_string()) {
    return refuse(fault, id, std::string(name) + ": expected a text; got " + shown(*found));
  }
  *text = found->get<std::string>();
  return true;
}

// A whole number from lowest to highest, or the fault naming what is wanted.
bool readCount(const json& given, const char* name, std::int32_t lowest, std::int32_t highest,
               const std::string& what, std::int32_t* value, RequestFault* fault) {
  double number = 0.0;
  if (!wholeNumber(given, &number) || number < lowest || number > highest) {
    return refuse(fault, kInvalidFindings,
                  std::string(name) + ": expected " + what + "; got " + shown(given));
  }
  *value = static_cast<std::int32_t>(number);
  return true;
}

// The plan a worksheet's header records, through the same checks as a
// request's names.
bool readSheetPlan(const ornivel::WorksheetContents& sheet, const ApiLimits& limits,
                   BoundaryRequest* request, RequestFault* fault) {
  const auto number = [](double value) {
    return std::isfinite(value) ? json(value) : json(ornivel_rendering::shortestText(value));
  };
  json plan = {{"populationSize", sheet.plan.populationSize},
               {"limitPercent", number(sheet.plan.limitPercent)},
               {"oddsPercent", number(sheet.plan.oddsPercent)}};
  // A stated prior is made again from its statement.
  if (!sheet.plan.priorSpec.empty()) plan["prior"] = sheet.plan.priorSpec;
  if (!readBoundaryNames(plan, limits, request, fault)) {
    fault->message = "worksheet: the header's plan: " + fault->message;
    return false;
  }
  if (request->priorGiven) {
    if (!sheet.plan.weights.empty() && sheet.plan.weights != request->weights) {
      return refuse(fault, kInvalidWorksheet,
                    "worksheet: the header's priorWeights are not those of its priorSpec '" +
                        sheet.plan.priorSpec + "': the sheet was edited");
    }
  } else {
    request->weighted = sheet.plan.weighted;
    request->weights = sheet.plan.weights;
    request->weightsSource = "the worksheet";
  }
  const std::string digest = ornivel_rendering::priorWeightsSha256(request->weights);
  if (!sheet.plan.priorWeightsSha256.empty() && digest != sheet.plan.priorWeightsSha256) {
    return refuse(fault, kInvalidWorksheet,
                  "worksheet: the prior's weights have the SHA-256 " + digest +
                      ", but the header records " + sheet.plan.priorWeightsSha256 +
                      ": the sheet was edited, or its prior is made otherwise by this version");
  }
  return true;
}

}  // namespace

bool readWorksheetRequest(const std::string& body, const ApiLimits& limits,
                          WorksheetRequest* request, RequestFault* fault) {
  ShapedObject shaped;
  json& object = shaped.value;
  if (!parseObject(body, worksheetShape(limits), &object, fault) ||
      !readBoundaryNames(object, limits, &request->boundary, fault)) {
    return false;
  }
  const auto sampleSize = object.find("sampleSize");
  if (sampleSize != object.end()) {
    const std::int32_t n = request->boundary.populationSize;
    double value = 0.0;
    if (!wholeNumber(*sampleSize, &value) ||
        ornivel::checkSampleSize(n, value) != ornivel::PlanFault::none) {
      return refuse(fault, kInvalidSampleSize,
                    "sampleSize: expected the planned sample size, a whole number from 1 to N = " +
                        std::to_string(n) + "; got " + shown(*sampleSize));
    }
    request->sampleSize = static_cast<std::int32_t>(value);
  }
  std::string content;
  bool idColumnGiven = false, nameGiven = false;
  if (!readText(object, "population", &content, &request->withPopulation, fault,
                kInvalidPopulationText) ||
      !readText(object, "idColumn", &request->idColumn, &idColumnGiven, fault,
                kInvalidPopulationText) ||
      !readText(object, "populationName", &request->populationName, &nameGiven, fault,
                kInvalidPopulationText)) {
    return false;
  }
  const auto seed = object.find("seed");
  if (!request->withPopulation) {
    if (idColumnGiven || nameGiven || seed != object.end()) {
      return refuse(fault, kInvalidPopulationText,
                    "idColumn, populationName and seed: they belong to a population; give one");
    }
    return true;
  }
  if (!nameGiven) request->populationName = "population";
  ornivel::PopulationResult read = ornivel::readPopulation(content, request->idColumn);
  if (!read.ok) return refuse(fault, kInvalidPopulationText, "population: " + read.problem);
  request->population = std::move(read.population);
  if (request->population.size() != request->boundary.populationSize) {
    return refuse(fault, kInvalidPopulationText,
                  "population: the text holds " + std::to_string(request->population.size()) +
                      " items, but populationSize is " +
                      std::to_string(request->boundary.populationSize));
  }
  if (seed != object.end()) return readSeed(*seed, &request->seed, fault);
  try {
    request->seed = ornivel::seedFromOperatingSystem();
  } catch (const std::exception& error) {
    return refuse(fault, kInvalidSeed, std::string(error.what()) + "; give seed");
  }
  return true;
}

bool readEvaluateRequest(const std::string& body, const ApiLimits& limits, EvaluateRequest* request,
                         RequestFault* fault) {
  ShapedObject shaped;
  json& object = shaped.value;
  if (!parseObject(body, evaluateShape(limits), &object, fault)) return false;
  const bool drawnGiven = object.contains("drawn");
  const bool markedGiven = object.contains("marked");
  const auto findings = object.find("findings");
  std::string sheetText;
  if (!readText(object, "worksheet", &sheetText, &request->fromWorksheet, fault,
                kInvalidWorksheet)) {
    return false;
  }
  if (drawnGiven != markedGiven) {
    return refuse(fault, kInvalidFindings, "drawn and marked: give both, or findings instead");
  }
  if (drawnGiven && (request->fromWorksheet || findings != object.end())) {
    return refuse(fault, kInvalidFindings,
                  "drawn and marked: give them or findings (worksheet, findings), not both");
  }
  if (!drawnGiven && !request->fromWorksheet && findings == object.end()) {
    return refuse(fault, kInvalidFindings,
                  "findings: give worksheet (a sheet's text), findings (0s and 1s), or drawn with "
                  "marked");
  }
  const auto level = object.find("level");
  if (level != object.end()) {
    std::string problem;
    if (!decimalNumber(*level, &request->level, &problem) ||
        !(request->level > 0.0 && request->level < 1.0)) {
      return refuse(
          fault, kInvalidLevel,
          "level: expected a level strictly between 0 and 1 (like 0.95); got " + shown(*level));
    }
  }
  if (request->fromWorksheet) {
    for (const char* name : {"populationSize", "limitPercent", "oddsPercent", "weights", "prior"}) {
      if (object.contains(name)) {
        return refuse(fault, kInvalidWorksheet,
                      std::string(name) + ": the worksheet records its plan; give the sheet alone");
      }
    }
    ornivel::WorksheetContents sheet = ornivel::readWorksheet(sheetText);
    if (!sheet.ok) return refuse(fault, kInvalidWorksheet, "worksheet: " + sheet.problem);
    if (sheet.headerMissing) {
      return refuse(fault, kInvalidWorksheet,
                    "worksheet: the sheet has no # lines that record the plan (populationSize, "
                    "limitPercent, oddsPercent and prior)");
    }
    if (!readSheetPlan(sheet, limits, &request->boundary, fault)) return false;
    request->sheetBoundary = std::move(sheet.boundary);
    request->sheetPlan = std::move(sheet.plan);
    request->sheetIds = std::move(sheet.ids);
    request->findings = std::move(sheet.findings);
    request->fromFindings = true;
  } else if (!readBoundaryNames(object, limits, &request->boundary, fault)) {
    return false;
  }
  const std::int32_t n = request->boundary.populationSize;
  if (!readAuditorTerms(object, n, request->boundary.splitCount, &request->terms, fault))
    return false;
  if (request->terms.confidenceGiven) {
    // One level, stated either way: both only when they agree.
    if (object.contains("level") && request->level != request->terms.level) {
      return refuse(fault, kInvalidLevel,
                    "level and confidencePercent: give one, or both alike (level = "
                    "confidencePercent / 100); got level " +
                        shown(object.at("level")) + " and confidencePercent " +
                        shown(object.at("confidencePercent")));
    }
    request->level = request->terms.level;
  }
  if (findings != object.end()) {
    if (!request->findings.empty()) {
      return refuse(fault, kInvalidFindings,
                    "findings: the worksheet holds findings already; give them in one place");
    }
    const std::string expected =
        "findings: expected an array of 0s and 1s (1 for marked), at most "
        "N = " +
        std::to_string(n) + " of them; got ";
    if (!findings->is_array()) return refuse(fault, kInvalidFindings, expected + shown(*findings));
    if (findings->size() > static_cast<std::size_t>(n)) {
      return refuse(fault, kInvalidFindings,
                    "findings: " + std::to_string(findings->size()) +
                        " findings, but the population holds N = " + std::to_string(n) + " items");
    }
    for (const json& item : *findings) {
      double value = -1.0;
      if (!wholeNumber(item, &value) || (value != 0.0 && value != 1.0)) {
        return refuse(fault, kInvalidFindings, expected + shown(item));
      }
      request->findings.push_back(value == 1.0 ? 1 : 0);
    }
    request->fromFindings = true;
  }
  if (!drawnGiven) return true;
  return readCount(object.at("drawn"), "drawn", 0, n,
                   "the number of items drawn, from 0 to N = " + std::to_string(n), &request->drawn,
                   fault) &&
         readCount(object.at("marked"), "marked", 0, request->drawn,
                   "the number of marked items among the " + std::to_string(request->drawn) +
                       " drawn, from 0 to " + std::to_string(request->drawn),
                   &request->marked, fault);
}

}  // namespace ornivel_server

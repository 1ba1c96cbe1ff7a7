#include "request_reading.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "ornivel/boundary.h"
#include "ornivel/error_catalogue.h"
#include "ornivel/input_checks.h"
#include "ornivel/plan.h"
#include "ornivel/rendering/number_text.h"

namespace ornivel_server {

namespace {

using nlohmann::json;

// Deeper nesting than any request needs is refused before parsing.
constexpr int kMaxNesting = 8;

// The identifiers the plug-in raises for the same faults, and the API's own.
const std::string kInvalidPopulation =
    ornivel::errorIdentifier(ornivel::ErrorKind::invalidPopulationSize);
const std::string kSplitCount = ornivel::errorIdentifier(ornivel::ErrorKind::splitCountOutOfRange);
const std::string kTooFewWeights = ornivel::errorIdentifier(ornivel::ErrorKind::tooFewWeights);
const std::string kInvalidType = ornivel::errorIdentifier(ornivel::ErrorKind::invalidInputType);
const std::string kBadRequest = "Ornivel:badRequest";
const std::string kPopulationAboveLimit = "Ornivel:populationAboveServerLimit";
const std::string kTooManyWeights = "Ornivel:tooManyWeights";
const std::string kInvalidSampleSize = "Ornivel:invalidSampleSize";
const std::string kInvalidMarkedCounts = "Ornivel:invalidMarkedCounts";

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

// How deeply body nests, outside strings.
int nestingOf(const std::string& body) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

bool parseObject(const std::string& body, const std::vector<std::string>& names, json* object,
                 RequestFault* fault) {
  if (nestingOf(body) > kMaxNesting) {
    return refuse(fault, kBadRequest, "request body: nested deeper than any request needs");
  }
  try {
    *object = json::parse(withNegativeZerosKept(body));
  } catch (const json::exception& error) {  // a syntax error, a number beyond a double
    std::string what = error.what();
    const std::size_t end = what.find("] ");
    if (end != std::string::npos) what = what.substr(end + 2);
    return refuse(fault, kBadRequest, "request body: expected a JSON object; " + what);
  }
  if (!object->is_object()) {
    return refuse(fault, kBadRequest,
                  "request body: expected a JSON object; got " + shown(*object));
  }
  for (const auto& item : object->items()) {
    bool known = false;
    for (const std::string& name : names) known = known || item.key() == name;
    if (!known) {
      std::string list;
      for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
      json key = item.key();
      return refuse(fault, kBadRequest,
                    "request body: unknown name " + shown(key) + "; expected " + list);
    }
  }
  return true;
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

bool readBoundaryNames(const json& object, const ApiLimits& limits, BoundaryRequest* request,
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
  return readPercent(object, "oddsPercent", &request->oddsPercent, fault) &&
         readWeights(object, request, fault);
}

const std::vector<std::string> kBoundaryNames = {"populationSize", "limitPercent", "oddsPercent",
                                                 "weights"};
const std::vector<std::string> kPlanNames = {"populationSize", "limitPercent", "oddsPercent",
                                             "weights",        "sampleSize",   "markedCounts",
                                             "markedCountGrid"};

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
  json object;
  return parseObject(body, kBoundaryNames, &object, fault) &&
         readBoundaryNames(object, limits, request, fault);
}

bool readPlanRequest(const std::string& body, const ApiLimits& limits, PlanRequest* request,
                     RequestFault* fault) {
  json object;
  if (!parseObject(body, kPlanNames, &object, fault) ||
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
  return readMarkedCounts(object, limits, request, fault);
}

}  // namespace ornivel_server

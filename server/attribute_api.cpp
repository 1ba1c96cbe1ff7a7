// POST /api/attributes/size and /api/attributes/bound: the room's plans on
// the rendering's documents, the same bytes as ornivel attributes -f FORMAT.
#include <cstdint>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "ornivel/attributes.h"
#include "ornivel/errors.h"
#include "ornivel/fp_environment.h"
#include "ornivel/rendering/attribute_formats.h"
#include "ornivel/rendering/number_text.h"
#include "ornivel/server/api.h"
#include "request_reading.h"
#include "shaped_body.h"

namespace ornivel_server {

namespace {

using json = nlohmann::json;
using ornivel_rendering::AttributeFormat;

constexpr const char* kBadRequest = ornivel::errors::kBadRequest;
constexpr const char* kInvalidInput = ornivel::errors::kInvalidAttributeInput;
constexpr const char* kNoSampleSize = ornivel::errors::kNoAttributeSampleSize;

std::string shown(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

struct Reading {
  json object;
  ApiAnswer refusal;
  bool ok = false;
};

// The body as one flat JSON object of the given names, each given once,
// read against that shape as every request of the server is.
Reading readBody(const std::string& body, std::initializer_list<const char*> names) {
  Reading reading;
  BodyShape shape;
  for (const char* name : names) {
    NameShape known;
    known.name = name;
    known.expected = "a number or a text";
    known.wrongId = kBadRequest;
    shape.push_back(known);
  }
  RequestFault fault;
  if (!readShapedBody(body, shape, &reading.object, &fault)) {
    reading.refusal =
        errorAnswer(fault.status, fault.id.empty() ? kBadRequest : fault.id, fault.message);
    return reading;
  }
  reading.ok = true;
  return reading;
}

// A percentage: a JSON number (read as the shortest decimal of its double)
// or a text holding the decimal itself, read exactly.
bool percentOf(const json& object, const char* name, bool required, std::string* text, bool* given,
               ApiAnswer* refusal) {
  const auto found = object.find(name);
  if (given != nullptr) *given = found != object.end() && !found->is_null();
  if (found == object.end() || found->is_null()) {
    if (!required) return true;
    *refusal =
        errorAnswer(400, kInvalidInput, std::string(name) + ": expected a percentage; missing");
    return false;
  }
  if (found->is_string()) {
    *text = found->get<std::string>();
  } else if (found->is_number_unsigned()) {
    *text = std::to_string(found->get<std::uint64_t>());
  } else if (found->is_number_integer()) {
    *text = std::to_string(found->get<std::int64_t>());
  } else if (found->is_number_float()) {
    *text = ornivel_rendering::shortestText(found->get<double>());
  } else {
    *refusal = errorAnswer(400, kInvalidInput,
                           std::string(name) +
                               ": expected a percentage (a number or its decimal as a text); "
                               "got " +
                               shown(*found));
    return false;
  }
  return true;
}

// A whole number from lowest to highest; absent or null leaves *value.
bool countOf(const json& object, const char* name, bool required, std::int64_t lowest,
             std::int64_t highest, const std::string& what, std::int64_t* value,
             ApiAnswer* refusal) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) {
    if (!required) return true;
    *refusal =
        errorAnswer(400, kInvalidInput, std::string(name) + ": expected " + what + "; missing");
    return false;
  }
  const bool whole = found->is_number_integer() && found->get<std::int64_t>() >= lowest &&
                     found->get<std::int64_t>() <= highest;
  if (!whole || (found->is_number_unsigned() &&
                 found->get<std::uint64_t>() > static_cast<std::uint64_t>(highest))) {
    *refusal = errorAnswer(400, kInvalidInput,
                           std::string(name) + ": expected " + what + "; got " + shown(*found));
    return false;
  }
  *value = found->get<std::int64_t>();
  return true;
}

bool methodOf(const json& object, bool* given, ornivel::AttributeMethod* method,
              ApiAnswer* refusal) {
  const auto found = object.find("method");
  *given = found != object.end() && !found->is_null();
  if (!*given) return true;
  if (!found->is_string() || !ornivel::attributeMethodNamed(found->get<std::string>(), method)) {
    *refusal =
        errorAnswer(400, kInvalidInput,
                    "method: expected hypergeometric, binomial or poisson; got " + shown(*found));
    return false;
  }
  return true;
}

// The room's parameter under the request's name.
std::string requestName(const std::string& parameter) {
  if (parameter == "confidence") return "confidencePercent";
  if (parameter == "tolerable") return "tolerablePercent";
  if (parameter == "expected") return "expectedPercent";
  if (parameter == "population") return "populationSize";
  return parameter;
}

template <typename Result>
bool faulted(const Result& result, ApiAnswer* refusal) {
  switch (result.fault) {
    case ornivel::AttributeFault::none:
      return false;
    case ornivel::AttributeFault::input:
      *refusal =
          errorAnswer(400, kInvalidInput, requestName(result.parameter) + ": " + result.problem);
      return true;
    case ornivel::AttributeFault::notFound:
      *refusal = errorAnswer(400, kNoSampleSize, result.problem);
      return true;
    case ornivel::AttributeFault::outOfMemory:
      *refusal = errorAnswer(503, ornivel::errors::kOutOfMemory, result.problem);
      return true;
  }
  return false;
}

bool formatOf(const std::string& text, bool csvAllowed, AttributeFormat* format,
              std::string* contentType, ApiAnswer* refusal) {
  if (text.empty() || text == "json") {
    *format = AttributeFormat::json;
    *contentType = "application/json";
  } else if (text == "text") {
    *format = AttributeFormat::text;
    *contentType = "text/plain; charset=utf-8";
  } else if (csvAllowed && text == "csv") {
    *format = AttributeFormat::csv;
    *contentType = "text/csv; charset=utf-8";
  } else {
    *refusal = errorAnswer(400, ornivel::errors::kInvalidFormat,
                           std::string("format: expected ") +
                               (csvAllowed ? "text, csv or json" : "text or json") + "; got '" +
                               (text.size() > 40 ? text.substr(0, 37) + "..." : text) + "'");
    return false;
  }
  return true;
}

template <typename Answer>
ApiAnswer guardedAnswer(Answer&& answer) {
  ApiAnswer result;
  try {
    ornivel::runInStandardFpEnvironment([&] { result = answer(); });
  } catch (const std::bad_alloc&) {
    result = errorAnswer(503, ornivel::errors::kOutOfMemory, "out of memory");
  }
  return result;
}

}  // namespace

ApiAnswer answerAttributesSize(const std::string& body, const std::string& format, const ApiLimits&,
                               const ornivel::ProgressControl&) {
  return guardedAnswer([&]() -> ApiAnswer {
    ApiAnswer answer;
    ornivel_rendering::AttributeSizeInputs inputs;
    if (!formatOf(format, true, &inputs.format, &answer.contentType, &answer)) return answer;
    const Reading reading = readBody(body, {"confidencePercent", "tolerablePercent",
                                            "expectedPercent", "populationSize", "method"});
    if (!reading.ok) return reading.refusal;
    ornivel::AttributeSizeRequest request;
    if (!percentOf(reading.object, "confidencePercent", true, &request.confidencePercent, nullptr,
                   &answer) ||
        !percentOf(reading.object, "tolerablePercent", true, &request.tolerablePercent, nullptr,
                   &answer) ||
        !percentOf(reading.object, "expectedPercent", false, &request.expectedPercent, nullptr,
                   &answer) ||
        !countOf(reading.object, "populationSize", false, 1, 2147483647,
                 "a population size N from 1 to 2147483647 items", &request.populationSize,
                 &answer) ||
        !methodOf(reading.object, &request.methodGiven, &request.method, &answer)) {
      return answer;
    }
    const ornivel::AttributeSizeResult result = ornivel::planAttributeSample(request);
    if (faulted(result, &answer)) return answer;
    inputs.populationSize = request.populationSize;
    answer.body = ornivel_rendering::formatAttributeSize(inputs, result);
    return answer;
  });
}

ApiAnswer answerAttributesBound(const std::string& body, const std::string& format,
                                const ApiLimits&, const ornivel::ProgressControl&) {
  return guardedAnswer([&]() -> ApiAnswer {
    ApiAnswer answer;
    ornivel_rendering::AttributeBoundInputs inputs;
    if (!formatOf(format, false, &inputs.format, &answer.contentType, &answer)) return answer;
    const Reading reading = readBody(body, {"confidencePercent", "drawn", "deviations",
                                            "populationSize", "method", "tolerablePercent"});
    if (!reading.ok) return reading.refusal;
    ornivel::AttributeBoundRequest request;
    const std::int64_t largest = ornivel::kLargestDrawnSample;
    if (!percentOf(reading.object, "confidencePercent", true, &request.confidencePercent, nullptr,
                   &answer) ||
        !countOf(reading.object, "drawn", true, 1, largest,
                 "a sample size n from 1 to " + std::to_string(largest), &request.drawn, &answer) ||
        !countOf(reading.object, "deviations", true, 0, request.drawn,
                 "a number of deviations k from 0 to n = " + std::to_string(request.drawn),
                 &request.deviations, &answer) ||
        !countOf(reading.object, "populationSize", false, 1, 2147483647,
                 "a population size N from 1 to 2147483647 items", &request.populationSize,
                 &answer) ||
        !methodOf(reading.object, &request.methodGiven, &request.method, &answer) ||
        !percentOf(reading.object, "tolerablePercent", false, &request.tolerablePercent,
                   &request.tolerableGiven, &answer)) {
      return answer;
    }
    const ornivel::AttributeBoundResult result = ornivel::boundAttributeSample(request);
    if (faulted(result, &answer)) return answer;
    inputs.drawn = request.drawn;
    inputs.deviations = request.deviations;
    inputs.populationSize = request.populationSize;
    answer.body = ornivel_rendering::formatAttributeBound(inputs, result);
    return answer;
  });
}

}  // namespace ornivel_server

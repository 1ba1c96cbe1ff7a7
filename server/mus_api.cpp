// POST /api/mus/size, /api/mus/select and /api/mus/evaluate: monetary-unit
// sampling's plans, value-weighted selections and evaluations on the
// rendering's documents, the same bytes as ornivel mus size|select|evaluate -f
// FORMAT.
#include <cstdint>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "ornivel/errors.h"
#include "ornivel/fp_environment.h"
#include "ornivel/mus_evaluation.h"
#include "ornivel/mus_plan.h"
#include "ornivel/mus_population.h"
#include "ornivel/mus_selection.h"
#include "ornivel/mus_worksheet.h"
#include "ornivel/rendering/mus_formats.h"
#include "ornivel/rendering/mus_selection_formats.h"
#include "ornivel/rendering/number_text.h"
#include "ornivel/server/api.h"
#include "request_reading.h"
#include "shaped_body.h"

namespace ornivel_server {

namespace {

using json = nlohmann::json;
using ornivel_rendering::MusFormat;
using ornivel_rendering::MusSelectionFormat;

constexpr const char* kBadRequest = ornivel::errors::kBadRequest;
constexpr const char* kInvalidInput = ornivel::errors::kInvalidMusInput;
constexpr const char* kNoSampleSize = ornivel::errors::kNoMusSampleSize;
constexpr const char* kPopulationRefused = ornivel::errors::kMusPopulationRefused;

// The most taints (or top-stratum amounts) a request holds: one per unit of
// the largest sample evaluated.
constexpr std::size_t kMostTaints = 1000000;

std::string shown(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

bool readBody(const std::string& body, std::initializer_list<const char*> values,
              std::initializer_list<const char*> arrays, ShapedObject* object, ApiAnswer* refusal) {
  BodyShape shape;
  for (const char* name : values) {
    NameShape known;
    known.name = name;
    known.expected = "a number or a text";
    shape.push_back(known);
  }
  for (const char* name : arrays) {
    NameShape known;
    known.name = name;
    known.kind = NameShape::Kind::valueArray;
    known.expected = "an array of numbers";
    known.maxElements = kMostTaints;
    shape.push_back(known);
  }
  RequestFault fault;
  if (!readShapedBody(body, shape, &object->value, &fault)) {
    *refusal = errorAnswer(fault.status, fault.id.empty() ? kBadRequest : fault.id, fault.message);
    return false;
  }
  return true;
}

// A number as the tool reads its text: a JSON number as the shortest
// decimal of its double, or a text holding the decimal itself.
bool textOf(const json& value, std::string* text) {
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

bool valueOf(const json& object, const char* name, bool required, const char* what,
             std::string* text, bool* given, ApiAnswer* refusal) {
  const auto found = object.find(name);
  const bool present = found != object.end() && !found->is_null();
  if (given != nullptr) *given = present;
  if (!present) {
    if (!required) return true;
    *refusal =
        errorAnswer(400, kInvalidInput, std::string(name) + ": expected " + what + "; missing");
    return false;
  }
  if (!textOf(*found, text)) {
    *refusal = errorAnswer(400, kInvalidInput,
                           std::string(name) + ": expected " + what +
                               " (a number or its decimal as a text); got " + shown(*found));
    return false;
  }
  return true;
}

// An array of taints, each a JSON number.
bool taintsOf(const json& object, const char* name, std::vector<double>* taints,
              ApiAnswer* refusal) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return true;
  const json& list = *found;
  const auto refuse = [&](const json& value) {
    *refusal =
        errorAnswer(400, kInvalidInput,
                    std::string(name) +
                        ": expected an array of taints above 0 and at most 1; got " + shown(value));
    return false;
  };
  if (!list.is_array()) return refuse(list);
  taints->reserve(list.size());
  for (const json& value : list) {
    if (!value.is_number()) return refuse(value);
    taints->push_back(value.get<double>());
  }
  return true;
}

// The room's parameter under the request's name.
std::string requestName(const std::string& parameter) {
  if (parameter == "book-value") return "bookValue";
  if (parameter == "confidence") return "confidencePercent";
  if (parameter == "taints") return "taints";
  if (parameter == "understatement-taints") return "understatementTaints";
  if (parameter == "top-stratum-misstatement") return "topStratumMisstatements";
  return parameter;
}

template <typename Result>
bool faulted(const Result& result, ApiAnswer* refusal) {
  switch (result.fault) {
    case ornivel::MusFault::none:
      return false;
    case ornivel::MusFault::input:
      *refusal =
          errorAnswer(400, kInvalidInput, requestName(result.parameter) + ": " + result.problem);
      return true;
    case ornivel::MusFault::notFound:
      *refusal = errorAnswer(400, kNoSampleSize, result.problem);
      return true;
    case ornivel::MusFault::outOfMemory:
      *refusal = errorAnswer(503, ornivel::errors::kOutOfMemory, result.problem);
      return true;
  }
  return false;
}

bool formatOf(const std::string& text, MusFormat* format, std::string* contentType,
              ApiAnswer* refusal) {
  if (text.empty() || text == "json") {
    *format = MusFormat::json;
    *contentType = "application/json";
  } else if (text == "text") {
    *format = MusFormat::text;
    *contentType = "text/plain; charset=utf-8";
  } else {
    *refusal = errorAnswer(400, ornivel::errors::kInvalidFormat,
                           "format: expected text or json; got '" +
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

// A text member; absent or null leaves *value and says so in *given.
bool memberText(const json& object, const char* name, bool required, std::string* value,
                bool* given, ApiAnswer* refusal) {
  const auto found = object.find(name);
  *given = found != object.end() && !found->is_null();
  if (!*given) {
    if (!required) return true;
    *refusal = errorAnswer(400, kInvalidInput, std::string(name) + ": expected a text; missing");
    return false;
  }
  if (!found->is_string()) {
    *refusal = errorAnswer(400, kInvalidInput,
                           std::string(name) + ": expected a text; got " + shown(*found));
    return false;
  }
  *value = found->get<std::string>();
  return true;
}

// An amount: its decimal as a text (read exactly), or a JSON number (read
// as the shortest decimal of its double).
bool amountOf(const json& object, const char* name, int decimals, std::int64_t* units, bool* given,
              ApiAnswer* refusal) {
  const auto found = object.find(name);
  *given = found != object.end() && !found->is_null();
  if (!*given) return true;
  std::string text;
  if (found->is_string()) {
    text = found->get<std::string>();
  } else if (found->is_number_integer()) {
    text = found->dump();
  } else if (found->is_number_float()) {
    text = ornivel_rendering::shortestText(found->get<double>());
  } else {
    *refusal = errorAnswer(400, kInvalidInput,
                           std::string(name) + ": expected an amount; got " + shown(*found));
    return false;
  }
  std::string problem;
  if (!ornivel::parseMusAmount(text, decimals, true, false, units, &problem)) {
    *refusal = errorAnswer(400, kInvalidInput, std::string(name) + ": " + problem);
    return false;
  }
  return true;
}

ApiAnswer answerMusSelectInEnvironment(const std::string& body, const std::string& format) {
  ApiAnswer answer;
  MusSelectionFormat shownFormat = MusSelectionFormat::json;
  // The worksheet of the selection, with a blank audit-value column, as
  // ornivel mus worksheet writes it.
  const bool sheet = format == "worksheet";
  if (format.empty() || format == "json") {
    answer.contentType = "application/json";
  } else if (sheet) {
    answer.contentType = "text/csv; charset=utf-8";
  } else if (format == "text") {
    shownFormat = MusSelectionFormat::text;
    answer.contentType = "text/plain; charset=utf-8";
  } else if (format == "csv") {
    shownFormat = MusSelectionFormat::csv;
    answer.contentType = "text/csv; charset=utf-8";
  } else {
    return errorAnswer(400, ornivel::errors::kInvalidFormat,
                       "format: expected text, csv, json or worksheet; got '" +
                           (format.size() > 40 ? format.substr(0, 37) + "..." : format) + "'");
  }
  BodyShape shape;
  for (const char* name :
       {"population", "populationName", "idColumn", "amountColumn", "unit", "ledgerTotal",
        "negatives", "sampleSize", "interval", "method", "seed"}) {
    NameShape known;
    known.name = name;
    known.expected = "a number or a text";
    known.wrongId = kBadRequest;
    shape.push_back(known);
  }
  ShapedObject read;
  RequestFault fault;
  if (!readShapedBody(body, shape, &read.value, &fault)) {
    return errorAnswer(fault.status, fault.id.empty() ? kBadRequest : fault.id, fault.message);
  }
  const json& object = read.value;
  std::string content, name = "population", unit, negatives, method;
  ornivel::MusPopulationOptions options;
  bool given = false;
  if (!memberText(object, "population", true, &content, &given, &answer) ||
      !memberText(object, "populationName", false, &name, &given, &answer) ||
      !memberText(object, "idColumn", true, &options.idColumn, &given, &answer) ||
      !memberText(object, "amountColumn", true, &options.amountColumn, &given, &answer) ||
      !memberText(object, "unit", false, &unit, &given, &answer)) {
    return answer;
  }
  std::string problem;
  if (given && !ornivel::parseMusUnit(unit, &options.decimals, &problem)) {
    return errorAnswer(400, kInvalidInput, "unit: " + problem);
  }
  if (!amountOf(object, "ledgerTotal", options.decimals, &options.ledgerTotal, &options.ledgerGiven,
                &answer) ||
      !memberText(object, "negatives", false, &negatives, &given, &answer)) {
    return answer;
  }
  if (given && negatives != "set-apart" && negatives != "refuse") {
    return errorAnswer(
        400, kInvalidInput,
        "negatives: expected set-apart or refuse; got " + shown(object["negatives"]));
  }
  options.refuseNegatives = given && negatives == "refuse";
  ornivel::MusSelectionRequest request;
  if (!memberText(object, "method", true, &method, &given, &answer)) return answer;
  if (!ornivel::parseMusSelectionMethod(method, &request.method)) {
    return errorAnswer(
        400, kInvalidInput,
        "method: expected systematic, cell, random or sieve; got " + shown(object["method"]));
  }
  const auto size = object.find("sampleSize");
  const bool sizeGiven = size != object.end() && !size->is_null();
  bool intervalGiven = false;
  if (!amountOf(object, "interval", options.decimals, &request.interval, &intervalGiven, &answer)) {
    return answer;
  }
  if (sizeGiven == intervalGiven) {
    return errorAnswer(400, kInvalidInput, "give sampleSize or interval, one of the two");
  }
  if (sizeGiven) {
    if (!size->is_number_integer() || size->get<std::int64_t>() < 1 ||
        (size->is_number_unsigned() && size->get<std::uint64_t>() > INT64_MAX)) {
      return errorAnswer(400, kInvalidInput,
                         "sampleSize: expected a whole number from 1 up; got " + shown(*size));
    }
    request.sampleSize = size->get<std::int64_t>();
  } else if (request.interval < 1) {
    return errorAnswer(400, kInvalidInput, "interval: expected an amount of at least one unit");
  }
  const auto seed = object.find("seed");
  if (seed == object.end() || seed->is_null()) {
    return errorAnswer(400, kInvalidInput,
                       "seed: expected a whole number from 0 to 18446744073709551615; missing");
  }
  if (seed->is_number_unsigned() || (seed->is_number_integer() && seed->get<std::int64_t>() >= 0)) {
    request.seed = seed->get<std::uint64_t>();
  } else {
    bool digits = seed->is_string() && !seed->get<std::string>().empty() &&
                  seed->get<std::string>().size() <= 20;
    std::uint64_t value = 0;
    if (digits) {
      for (const char ch : seed->get<std::string>()) {
        const auto digit = static_cast<std::uint64_t>(ch - '0');
        if (ch < '0' || ch > '9' || value > (UINT64_MAX - digit) / 10) {
          digits = false;
          break;
        }
        value = value * 10 + digit;
      }
    }
    if (!digits) {
      return errorAnswer(
          400, kInvalidInput,
          "seed: expected a whole number from 0 to 18446744073709551615; got " + shown(*seed));
    }
    request.seed = value;
  }
  const ornivel::MusPopulationResult population = ornivel::readMusPopulation(content, options);
  if (!population.ok) {
    return errorAnswer(400, kPopulationRefused, "population: " + population.problem);
  }
  const ornivel::MusSelection selection =
      ornivel::selectMonetaryUnits(population.population, request);
  if (!selection.ok) return errorAnswer(400, kInvalidInput, selection.problem);
  const ornivel::MusSheetFacts facts = ornivel::musSheetFacts(
      population.population, selection, name, options.idColumn, options.amountColumn);
  answer.body = sheet ? ornivel::musWorksheetText(facts, population.population, selection)
                      : ornivel_rendering::formatMusSelection(shownFormat, facts,
                                                              population.population, selection);
  return answer;
}

}  // namespace

ApiAnswer answerMusSize(const std::string& body, const std::string& format, const ApiLimits&,
                        const ornivel::ProgressControl&) {
  return guardedAnswer([&]() -> ApiAnswer {
    ApiAnswer answer;
    MusFormat shownFormat = MusFormat::json;
    if (!formatOf(format, &shownFormat, &answer.contentType, &answer)) return answer;
    ShapedObject object;
    if (!readBody(body,
                  {"bookValue", "materiality", "expected", "confidencePercent", "method", "unit"},
                  {}, &object, &answer)) {
      return answer;
    }
    const json& o = object.value;
    ornivel::MusSizeRequest request;
    std::string method;
    bool methodGiven = false, unitGiven = false;
    std::string unit;
    if (!valueOf(o, "bookValue", true, "a book value", &request.bookValue, nullptr, &answer) ||
        !valueOf(o, "materiality", true, "an amount or a percentage (\"2%\")", &request.materiality,
                 nullptr, &answer) ||
        !valueOf(o, "expected", false, "an amount or a percentage (\"2%\")", &request.expected,
                 nullptr, &answer) ||
        !valueOf(o, "confidencePercent", true, "a percentage", &request.confidencePercent, nullptr,
                 &answer) ||
        !valueOf(o, "unit", false, "a currency unit", &unit, &unitGiven, &answer)) {
      return answer;
    }
    if (unitGiven) request.unit = unit;
    const auto found = o.find("method");
    methodGiven = found != o.end() && !found->is_null();
    if (methodGiven && (!found->is_string() ||
                        !ornivel::musMethodNamed(found->get<std::string>(), &request.method))) {
      return errorAnswer(
          400, kInvalidInput,
          "method: expected poisson, binomial or hypergeometric; got " + shown(*found));
    }
    const ornivel::MusSizeResult result = ornivel::planMusSample(request);
    if (faulted(result, &answer)) return answer;
    answer.body = ornivel_rendering::formatMusSize(shownFormat, result);
    return answer;
  });
}

namespace {

// The bound asked for (method), stringer-binomial when none is.
bool boundOf(const json& o, ornivel::MusEvaluationRequest* request, ApiAnswer* refusal) {
  const auto method = o.find("method");
  if (method != o.end() && !method->is_null() &&
      (!method->is_string() ||
       !ornivel::musBoundNamed(method->get<std::string>(), &request->method))) {
    *refusal =
        errorAnswer(400, kInvalidInput,
                    "method: expected stringer-binomial, stringer-poisson, cell or bayes; got " +
                        shown(*method));
    return false;
  }
  return true;
}

}  // namespace

ApiAnswer answerMusEvaluate(const std::string& body, const std::string& format, const ApiLimits&,
                            const ornivel::ProgressControl&) {
  return guardedAnswer([&]() -> ApiAnswer {
    ApiAnswer answer;
    MusFormat shownFormat = MusFormat::json;
    if (!formatOf(format, &shownFormat, &answer.contentType, &answer)) return answer;
    ShapedObject object;
    if (!readBody(body,
                  {"drawn", "confidencePercent", "method", "bookValue", "materiality", "unit",
                   "worksheet"},
                  {"taints", "understatementTaints", "topStratumMisstatements"}, &object,
                  &answer)) {
      return answer;
    }
    const json& o = object.value;
    ornivel::MusEvaluationRequest request;
    const auto sheet = o.find("worksheet");
    if (sheet != o.end() && !sheet->is_null()) {
      // The findings, the book value and the unit from a filled sheet's text,
      // as ornivel mus evaluate --worksheet reads them.
      if (!sheet->is_string()) {
        return errorAnswer(
            400, kInvalidInput,
            "worksheet: expected the text of a filled worksheet; got " + shown(*sheet));
      }
      for (const char* name : {"drawn", "taints", "understatementTaints", "topStratumMisstatements",
                               "bookValue", "unit"}) {
        const auto found = o.find(name);
        if (found != o.end() && !found->is_null()) {
          return errorAnswer(
              400, kInvalidInput,
              std::string(name) + ": not with worksheet, whose filled sheet gives it");
        }
      }
      if (!valueOf(o, "confidencePercent", true, "a percentage", &request.confidencePercent,
                   nullptr, &answer) ||
          !valueOf(o, "materiality", false, "an amount or a percentage (\"2%\")",
                   &request.materiality, &request.materialityGiven, &answer) ||
          !boundOf(o, &request, &answer)) {
        return answer;
      }
      const ornivel::MusFindingsResult read =
          ornivel::readMusSheetFindings(sheet->get<std::string>());
      if (!read.ok) return errorAnswer(400, kInvalidInput, "worksheet: " + read.problem);
      ornivel::takeMusSheetFindings(read.findings, &request);
      const ornivel::MusEvaluationResult result = ornivel::evaluateMusSample(request);
      if (faulted(result, &answer)) return answer;
      answer.body = ornivel_rendering::formatMusEvaluation(shownFormat, result);
      return answer;
    }
    const auto drawn = o.find("drawn");
    if (drawn == o.end() || !drawn->is_number_integer() || drawn->get<std::int64_t>() < 1 ||
        drawn->get<std::int64_t>() > 1000000 ||
        (drawn->is_number_unsigned() && drawn->get<std::uint64_t>() > 1000000)) {
      return errorAnswer(400, kInvalidInput,
                         std::string("drawn: expected the number of units drawn n from 1 to "
                                     "1000000; got ") +
                             (drawn == o.end() ? std::string("nothing") : shown(*drawn)));
    }
    request.findings.drawn = drawn->get<std::int64_t>();
    std::string unit;
    bool unitGiven = false;
    if (!taintsOf(o, "taints", &request.findings.overstatementTaints, &answer) ||
        !taintsOf(o, "understatementTaints", &request.findings.understatementTaints, &answer) ||
        !valueOf(o, "confidencePercent", true, "a percentage", &request.confidencePercent, nullptr,
                 &answer) ||
        !valueOf(o, "bookValue", false, "a book value", &request.bookValue, &request.bookValueGiven,
                 &answer) ||
        !valueOf(o, "materiality", false, "an amount or a percentage (\"2%\")",
                 &request.materiality, &request.materialityGiven, &answer) ||
        !valueOf(o, "unit", false, "a currency unit", &unit, &unitGiven, &answer)) {
      return answer;
    }
    if (unitGiven) request.unit = unit;
    const auto top = o.find("topStratumMisstatements");
    if (top != o.end() && !top->is_null()) {
      for (const json& value : *top) {
        std::string text;
        if (!textOf(value, &text)) {
          return errorAnswer(
              400, kInvalidInput,
              "topStratumMisstatements: expected an array of amounts; got " + shown(value));
        }
        request.findings.topStratumMisstatements.push_back(text);
      }
    }
    if (!boundOf(o, &request, &answer)) return answer;
    const ornivel::MusEvaluationResult result = ornivel::evaluateMusSample(request);
    if (faulted(result, &answer)) return answer;
    answer.body = ornivel_rendering::formatMusEvaluation(shownFormat, result);
    return answer;
  });
}

ApiAnswer answerMusSelect(const std::string& body, const std::string& format, const ApiLimits&,
                          const ornivel::ProgressControl&) {
  ApiAnswer result;
  try {
    ornivel::runInStandardFpEnvironment(
        [&] { result = answerMusSelectInEnvironment(body, format); });
  } catch (const std::bad_alloc&) {
    result = errorAnswer(503, ornivel::errors::kOutOfMemory, "out of memory");
  }
  return result;
}

}  // namespace ornivel_server

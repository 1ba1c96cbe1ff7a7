#include "ornivel/server/api.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "boundary_cache.h"
#include "ornivel/boundary.h"
#include "ornivel/draw_order.h"
#include "ornivel/errors.h"
#include "ornivel/evaluation_conclusion.h"
#include "ornivel/findings_evaluation.h"
#include "ornivel/fp_environment.h"
#include "ornivel/input_checks.h"
#include "ornivel/plan.h"
#include "ornivel/plan_risks.h"
#include "ornivel/rendering/boundary_formats.h"
#include "ornivel/rendering/evaluation_formats.h"
#include "ornivel/rendering/number_text.h"
#include "ornivel/rendering/paper_documents.h"
#include "ornivel/rendering/plan_formats.h"
#include "ornivel/rendering/prior_formats.h"
#include "ornivel/rendering/weights_digest.h"
#include "ornivel/rendering/working_paper.h"
#include "ornivel/worksheet_format.h"
#include "request_reading.h"
#include "shaped_body.h"

#ifndef ORNIVEL_VERSION
#error "ORNIVEL_VERSION must be defined by the build"
#endif

namespace ornivel_server {

namespace {

using ornivel_rendering::OutputFormat;

struct FormatName {
  const char* name;
  OutputFormat format;
  const char* contentType;
};

constexpr FormatName kFormats[] = {
    {"steps", OutputFormat::steps, "text/plain; charset=utf-8"},
    {"table", OutputFormat::table, "text/plain; charset=utf-8"},
    {"values", OutputFormat::values, "text/plain; charset=utf-8"},
    {"csv", OutputFormat::csv, "text/csv; charset=utf-8"},
    {"json", OutputFormat::json, "application/json"},
    {"svg", OutputFormat::svg, "image/svg+xml"},
};

// The format named by text (json when empty), or null with the refusal.
const FormatName* formatNamed(const std::string& text, bool valuesAllowed, ApiAnswer* refusal) {
  const std::string name = text.empty() ? "json" : text;
  for (const FormatName& known : kFormats) {
    if (name == known.name && (valuesAllowed || known.format != OutputFormat::values)) {
      return &known;
    }
  }
  *refusal = errorAnswer(400, ornivel::errors::kInvalidFormat,
                         std::string("format: expected steps, table, ") +
                             (valuesAllowed ? "values, " : "") + "csv, json or svg; got '" +
                             (name.size() > 40 ? name.substr(0, 37) + "..." : name) + "'");
  return nullptr;
}

std::string outOfMemoryMessage(std::int32_t n) {
  char text[200];
  std::snprintf(text, sizeof text,
                "out of memory: N = %ld needs about %.1f MiB for the boundary and the posterior "
                "table",
                static_cast<long>(n), ornivel::boundaryMemoryMebibytes(n));
  return text;
}

ApiAnswer outOfMemory(std::int32_t n) {
  return errorAnswer(503, ornivel::errors::kOutOfMemory, outOfMemoryMessage(n));
}

ApiAnswer refusal(const RequestFault& fault) {
  return errorAnswer(fault.status, fault.id, fault.message);
}

ornivel_rendering::BoundaryInputs shownInputs(const BoundaryRequest& request, OutputFormat format) {
  ornivel_rendering::BoundaryInputs inputs;
  inputs.format = format;
  inputs.populationSize = request.populationSize;
  inputs.limitPercent = request.limitPercent;
  inputs.oddsPercent = request.oddsPercent;
  inputs.splitCount = request.splitCount;
  inputs.weighted = request.weighted;
  if (request.weighted) inputs.weightsSource = request.weightsSource;
  if (request.priorGiven) {
    inputs.weighted = request.priorMethod != ornivel::PriorMethod::uniform;
    inputs.priorSpec = request.priorSpec;
    inputs.priorWords = request.priorWords;
  }
  return inputs;
}

ornivel::BoundaryParams paramsOf(const BoundaryRequest& request) {
  ornivel::BoundaryParams params;
  params.populationSize = request.populationSize;
  params.limitPercent = request.limitPercent;
  params.oddsPercent = request.oddsPercent;
  params.priorWeights = request.weighted ? request.weights.data() : nullptr;
  return params;
}

// A control whose fraction covers part of another's: [offset, offset + scale]
// (without the other's function, none).
struct PartOfTheWork {
  const ornivel::ProgressControl* whole;
  double offset;
  double scale;

  static ornivel::ProgressAnswer report(void* userData, double fraction) {
    const auto& part = *static_cast<const PartOfTheWork*>(userData);
    return part.whole->report(part.whole->userData, part.offset + part.scale * fraction);
  }
  ornivel::ProgressControl control() {
    ornivel::ProgressControl part;
    if (whole->report != nullptr) {
      part.report = report;
      part.userData = this;
    }
    return part;
  }
};

// The walk's share of a plan's progress, as planForBoundary counts it.
constexpr double kBoundaryShare = 0.8;

// Runs answer() inside the standard floating-point environment; nothing is
// thrown across it. Memory that runs out while the request is read or
// answered refuses that request alone.
template <typename Answer>
ApiAnswer guarded(Answer&& answer) {
  ApiAnswer result;
  ornivel::runInStandardFpEnvironment([&] {
    try {
      result = answer();
    } catch (const std::bad_alloc&) {
      result = memoryRefusal();
    } catch (const std::exception& error) {
      try {
        result = errorAnswer(500, ornivel::errors::kInternalError, error.what());
      } catch (const std::bad_alloc&) {
        result = memoryRefusal();
      }
    }
  });
  return result;
}

}  // namespace

ApiAnswer errorAnswer(int status, const std::string& id, const std::string& message) {
  ApiAnswer answer;
  answer.status = status;
  answer.contentType = "application/json";
  const nlohmann::json body = {{"error", {{"id", id}, {"message", message}}}};
  answer.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return answer;
}

ApiAnswer answerBoundary(const std::string& body, const std::string& format,
                         const ApiLimits& limits, const ornivel::ProgressControl& control) {
  return guarded([&]() -> ApiAnswer {
    ApiAnswer answer;
    const FormatName* shown = formatNamed(format, true, &answer);
    if (shown == nullptr) return answer;
    BoundaryRequest request;
    RequestFault fault;
    if (!readBoundaryRequest(body, limits, &request, &fault)) return refusal(fault);
    try {
      const std::shared_ptr<const std::vector<double>> boundary =
          serverBoundaryCache().boundary(paramsOf(request), control);
      if (boundary == nullptr) return stoppedAnswer();
      answer.body =
          ornivel_rendering::formatBoundary(shownInputs(request, shown->format), boundary->data());
    } catch (const std::bad_alloc&) {
      return outOfMemory(request.populationSize);
    } catch (const std::length_error&) {
      return outOfMemory(request.populationSize);
    }
    answer.contentType = shown->contentType;
    return answer;
  });
}

namespace {

ornivel::PlanRiskRequest riskRequestOf(const AuditorTermsRequest& terms) {
  ornivel::PlanRiskRequest request;
  request.expectedGiven = terms.expectedGiven;
  request.expectedCount = terms.expectedCount;
  request.markedCounts = terms.atK;
  return request;
}

ornivel_rendering::PlanRiskInputs riskInputsOf(const ornivel::BoundaryParams& params,
                                               const double* boundary, std::int32_t sampleSize,
                                               std::int32_t splitCount,
                                               const AuditorTermsRequest& terms) {
  ornivel_rendering::PlanRiskInputs risks;
  risks.expectedGiven = terms.expectedGiven;
  risks.expectedPercent = terms.expectedPercent;
  risks.sampleSize = sampleSize;
  risks.risks = ornivel::planRisks({params.populationSize, boundary, sampleSize}, splitCount,
                                   riskRequestOf(terms));
  return risks;
}

// The plan's terms, as the tool's plan states them. Throws
// ornivel::EvaluationError for a prior that gives no evaluation.
ornivel_rendering::PlanTerms planTerms(const ornivel::BoundaryParams& params,
                                       const double* boundary, std::int32_t sampleSize,
                                       std::int32_t splitCount, const AuditorTermsRequest& terms) {
  ornivel_rendering::PlanTerms shown;
  shown.confidencePercent = terms.confidencePercent;
  shown.conclusion = ornivel::concludePlan(params, boundary, sampleSize, terms.level);
  shown.risksGiven = terms.risksGiven();
  if (shown.risksGiven) {
    shown.risks = riskInputsOf(params, boundary, sampleSize, splitCount, terms);
  }
  return shown;
}

}  // namespace

ApiAnswer answerPlan(const std::string& body, const std::string& format, const ApiLimits& limits,
                     const ornivel::ProgressControl& control) {
  return guarded([&]() -> ApiAnswer {
    ApiAnswer answer;
    const FormatName* shown = formatNamed(format, false, &answer);
    if (shown == nullptr) return answer;
    PlanRequest request;
    RequestFault fault;
    if (!readPlanRequest(body, limits, &request, &fault)) return refusal(fault);
    try {
      // The walk's share of the progress first (a kept boundary has none),
      // then the curve's.
      PartOfTheWork walkPart{&control, 0.0, kBoundaryShare};
      const std::shared_ptr<const std::vector<double>> boundary =
          serverBoundaryCache().boundary(paramsOf(request.boundary), walkPart.control());
      if (boundary == nullptr) return stoppedAnswer();
      ornivel::SamplingPlan plan;
      plan.populationSize = request.boundary.populationSize;
      plan.boundary = boundary->data();
      plan.sampleSize = request.sampleSize;
      std::vector<ornivel::PlanPoint> points(request.markedCounts.size());
      PartOfTheWork curvePart{&control, kBoundaryShare, 1.0 - kBoundaryShare};
      if (ornivel::planCurve(plan, request.markedCounts.data(), request.markedCounts.size(),
                             points.data(), curvePart.control(),
                             limits.threadsPerComputation) == ornivel::Outcome::stopped) {
        return stoppedAnswer();
      }
      ornivel_rendering::PlanInputs inputs;
      inputs.boundary = shownInputs(request.boundary, shown->format);
      inputs.sampleSize = request.sampleSize;
      try {
        answer.body = ornivel_rendering::formatPlan(
            inputs, points,
            planTerms(paramsOf(request.boundary), boundary->data(), request.sampleSize,
                      request.boundary.splitCount, request.terms));
      } catch (const ornivel::EvaluationError&) {
        // Weights that are no prior give no posterior to state the plan in.
        answer.body = ornivel_rendering::formatPlan(inputs, points);
      }
    } catch (const std::bad_alloc&) {
      return outOfMemory(request.boundary.populationSize);
    } catch (const std::length_error&) {
      return outOfMemory(request.boundary.populationSize);
    }
    answer.contentType = shown->contentType;
    return answer;
  });
}

namespace {

// The document formats of the prior and of the evaluation, by name.
template <typename Format>
struct DocumentFormat {
  const char* name;
  Format format;
  const char* contentType;
};

template <typename Format, std::size_t Count>
const DocumentFormat<Format>* documentFormatNamed(const DocumentFormat<Format> (&known)[Count],
                                                  const std::string& text, const char* list,
                                                  ApiAnswer* refusal) {
  const std::string name = text.empty() ? "json" : text;
  for (const DocumentFormat<Format>& format : known) {
    if (name == format.name) return &format;
  }
  *refusal = errorAnswer(400, ornivel::errors::kInvalidFormat,
                         std::string("format: expected ") + list + "; got '" +
                             (name.size() > 40 ? name.substr(0, 37) + "..." : name) + "'");
  return nullptr;
}

using ornivel_rendering::EvaluationFormat;
using ornivel_rendering::PriorFormat;

constexpr DocumentFormat<PriorFormat> kPriorFormats[] = {
    {"steps", PriorFormat::steps, "text/plain; charset=utf-8"},
    {"csv", PriorFormat::csv, "text/csv; charset=utf-8"},
    {"json", PriorFormat::json, "application/json"},
    {"svg", PriorFormat::svg, "image/svg+xml"},
};

constexpr DocumentFormat<EvaluationFormat> kEvaluationFormats[] = {
    {"steps", EvaluationFormat::steps, "text/plain; charset=utf-8"},
    {"csv", EvaluationFormat::csv, "text/csv; charset=utf-8"},
    {"json", EvaluationFormat::json, "application/json"},
    {"svg", EvaluationFormat::svg, "image/svg+xml"},
};

// The request's boundary; empty when control stopped it.
std::vector<double> boundaryOf(const BoundaryRequest& request,
                               const ornivel::ProgressControl& control) {
  const std::shared_ptr<const std::vector<double>> boundary =
      serverBoundaryCache().boundary(paramsOf(request), control);
  return boundary != nullptr ? *boundary : std::vector<double>();
}

}  // namespace

ApiAnswer answerPrior(const std::string& body, const std::string& format, const ApiLimits& limits,
                      const ornivel::ProgressControl&) {
  return guarded([&]() -> ApiAnswer {
    ApiAnswer answer;
    const auto* shown =
        documentFormatNamed(kPriorFormats, format, "steps, csv, json or svg", &answer);
    if (shown == nullptr) return answer;
    PriorRequestBody request;
    RequestFault fault;
    try {
      if (!readPriorRequest(body, limits, &request, &fault)) return refusal(fault);
      answer.body =
          ornivel_rendering::formatPrior(shown->format, request.limitPercent, request.statement,
                                         request.prior.description, request.prior.weights);
    } catch (const std::bad_alloc&) {
      return errorAnswer(503, ornivel::errors::kOutOfMemory,
                         "out of memory: the N + 1 prior weights of N = " +
                             std::to_string(request.populationSize) + " cannot be had");
    }
    answer.contentType = shown->contentType;
    return answer;
  });
}

ApiAnswer answerWorksheet(const std::string& body, const std::string& format,
                          const ApiLimits& limits, const ornivel::ProgressControl& control) {
  return guarded([&]() -> ApiAnswer {
    if (!format.empty() && format != "csv") {
      return errorAnswer(400, ornivel::errors::kInvalidFormat,
                         "format: a worksheet is csv; got '" +
                             (format.size() > 40 ? format.substr(0, 37) + "..." : format) + "'");
    }
    WorksheetRequest request;
    RequestFault fault;
    ApiAnswer answer;
    try {
      if (!readWorksheetRequest(body, limits, &request, &fault)) return refusal(fault);
      const BoundaryRequest& plan = request.boundary;
      std::vector<std::int32_t> order;
      if (request.withPopulation) {
        order.resize(static_cast<std::size_t>(plan.populationSize));
        ornivel::drawOrder(plan.populationSize, request.seed, order.data());
      }
      const std::vector<double> boundary = boundaryOf(plan, control);
      if (boundary.empty()) return stoppedAnswer();
      ornivel::WorksheetPlan sheet;
      sheet.populationSize = plan.populationSize;
      sheet.sampleSize = request.sampleSize;
      sheet.limitPercent = plan.limitPercent;
      sheet.oddsPercent = plan.oddsPercent;
      sheet.weighted = plan.weighted;
      if (plan.priorGiven) sheet.priorSpec = plan.priorSpec;
      sheet.weights = plan.weights;
      if (sheet.weighted)
        sheet.priorWeightsSha256 = ornivel_rendering::priorWeightsSha256(sheet.weights);
      sheet.seeded = request.withPopulation;
      sheet.seed = request.seed;
      sheet.populationName = request.populationName;
      sheet.idColumn = request.idColumn;
      answer.body = ornivel::worksheetText(sheet, boundary.data(),
                                           request.withPopulation ? &request.population : nullptr,
                                           request.withPopulation ? order.data() : nullptr);
    } catch (const std::bad_alloc&) {
      return outOfMemory(request.boundary.populationSize);
    } catch (const std::length_error&) {
      return outOfMemory(request.boundary.populationSize);
    }
    answer.contentType = "text/csv; charset=utf-8";
    return answer;
  });
}

namespace {

// The refusal of a sheet whose boundary column is not its header's plan, or
// none (status 200) when every row holds the plan's boundary.
ApiAnswer sheetBoundaryRefusal(const std::vector<double>& sheetBoundary,
                               const std::vector<double>& boundary) {
  for (std::size_t i = 0; i < sheetBoundary.size(); ++i) {
    const double a = sheetBoundary[i];
    if (std::memcmp(&a, &boundary[i], sizeof a) != 0) {
      return errorAnswer(400, ornivel::errors::kInvalidWorksheet,
                         "worksheet: the boundary at draw " + std::to_string(i + 1) + " reads " +
                             ornivel_rendering::shortestText(a) +
                             ", but the plan in its header gives " +
                             ornivel_rendering::shortestText(boundary[i]) +
                             ": the sheet was edited, or its rows belong to another plan");
    }
  }
  return ApiAnswer();
}

}  // namespace

ApiAnswer answerWorksheetReading(const std::string& body, const std::string& format,
                                 const ApiLimits& limits, const ornivel::ProgressControl& control) {
  return guarded([&]() -> ApiAnswer {
    if (!format.empty() && format != "json") {
      return errorAnswer(400, ornivel::errors::kInvalidFormat,
                         "format: a sheet read back is json; got '" +
                             (format.size() > 40 ? format.substr(0, 37) + "..." : format) + "'");
    }
    EvaluateRequest request;
    RequestFault fault;
    ApiAnswer answer;
    try {
      if (!readEvaluateRequest(body, limits, &request, &fault)) return refusal(fault);
      if (!request.fromWorksheet) {
        return errorAnswer(400, ornivel::errors::kInvalidWorksheet,
                           "worksheet: expected the text of a sheet written by ornivel worksheet");
      }
      const std::vector<double> boundary = boundaryOf(request.boundary, control);
      if (boundary.empty()) return stoppedAnswer();
      ApiAnswer refused = sheetBoundaryRefusal(request.sheetBoundary, boundary);
      if (refused.status != 200) return refused;
      const ornivel::WorksheetPlan& sheet = request.sheetPlan;
      const auto text = [](const std::string& value) {
        return value.empty() ? nlohmann::json(nullptr) : nlohmann::json(value);
      };
      nlohmann::json read = {
          {"populationSize", sheet.populationSize},
          {"limitPercent", sheet.limitPercent},
          {"oddsPercent", sheet.oddsPercent},
          {"splitCount", request.boundary.splitCount},
          {"prior", sheet.weighted ? "weights" : "uniform"},
          {"priorSpec", text(sheet.priorSpec)},
          {"seed", sheet.seeded ? nlohmann::json(std::to_string(sheet.seed)) : nullptr},
          {"sampleSize", sheet.sampleSize > 0 ? nlohmann::json(sheet.sampleSize) : nullptr},
          {"populationName", text(sheet.populationName)},
          {"idColumn", text(sheet.idColumn)},
          {"rows", request.sheetBoundary.size()},
          {"ids",
           request.sheetIds.empty() ? nlohmann::json(nullptr) : nlohmann::json(request.sheetIds)},
          {"findings", request.findings}};
      answer.body = read.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    } catch (const std::bad_alloc&) {
      return outOfMemory(request.boundary.populationSize);
    } catch (const std::length_error&) {
      return outOfMemory(request.boundary.populationSize);
    }
    answer.contentType = "application/json";
    return answer;
  });
}

ApiAnswer answerEvaluate(const std::string& body, const std::string& format,
                         const ApiLimits& limits, const ornivel::ProgressControl& control) {
  return guarded([&]() -> ApiAnswer {
    ApiAnswer answer;
    const auto* shown =
        documentFormatNamed(kEvaluationFormats, format, "steps, csv, json or svg", &answer);
    if (shown == nullptr) return answer;
    EvaluateRequest request;
    RequestFault fault;
    try {
      if (!readEvaluateRequest(body, limits, &request, &fault)) return refusal(fault);
      const BoundaryRequest& plan = request.boundary;
      const std::vector<double> boundary = boundaryOf(plan, control);
      if (boundary.empty()) return stoppedAnswer();
      ApiAnswer refused = sheetBoundaryRefusal(request.sheetBoundary, boundary);
      if (refused.status != 200) return refused;
      ornivel_rendering::EvaluationReport report;
      report.fromFindings = request.fromFindings;
      report.findings = request.findings;
      std::int32_t drawn = request.drawn, marked = request.marked;
      if (request.fromFindings) {
        const ornivel::FindingsWalk walk =
            ornivel::walkFindings(boundary.data(), report.findings.data(),
                                  static_cast<std::int32_t>(report.findings.size()));
        drawn = walk.drawn;
        marked = walk.marked;
      }
      try {
        report.result = ornivel::evaluateFindings(paramsOf(plan), boundary.data(), drawn, marked,
                                                  request.level);
        report.conclusion =
            ornivel::concludeEvaluation(paramsOf(plan), boundary.data(), report.result);
        report.concluded = true;
      } catch (const ornivel::EvaluationError& error) {
        return errorAnswer(
            400, ornivel::errors::kInvalidFindings,
            error.fault() == ornivel::EvaluationFault::weightsNotUsable
                ? "weights: the evaluation needs prior weights that are finite and not negative"
                : "findings: the prior gives no weight to any K that these findings leave "
                  "possible");
      }
      report.plan = shownInputs(plan, OutputFormat::steps);
      report.boundary = boundary.data();
      if (request.terms.risksGiven()) {
        // At the sheet's planned sample size, else at the draws evaluated.
        const std::int32_t n = request.fromWorksheet && request.sheetPlan.sampleSize > 0
                                   ? request.sheetPlan.sampleSize
                                   : drawn;
        if (n < 1) {
          return errorAnswer(400, ornivel::errors::kInvalidFindings,
                             "expectedPercent and atK: the risks are those of a plan of at least "
                             "1 draw; none were drawn");
        }
        report.risksGiven = true;
        report.risks =
            riskInputsOf(paramsOf(plan), boundary.data(), n, plan.splitCount, request.terms);
      }
      answer.body = ornivel_rendering::formatEvaluation(shown->format, report);
    } catch (const std::bad_alloc&) {
      return outOfMemory(request.boundary.populationSize);
    } catch (const std::length_error&) {
      return outOfMemory(request.boundary.populationSize);
    }
    answer.contentType = shown->contentType;
    return answer;
  });
}

namespace {

// The paper as the tool's -o report.docx makes it; a server's machine
// without pandoc or rsvg-convert says which Debian package it lacks.
ApiAnswer docxAnswer(const ornivel_rendering::WorkingPaperRecord& record) {
  using Fault = ornivel_rendering::PaperDocument::Fault;
  ornivel_rendering::PaperDocument document = ornivel_rendering::workingPaperDocx(record);
  if (document.fault == Fault::programMissing) {
    return errorAnswer(
        503, ornivel::errors::kConverterMissing,
        "format: a .docx report needs " + document.program + " (Debian: " + document.package +
            "), which this server's machine lacks; " + "format html answers the paper without it");
  }
  if (document.fault != Fault::none) {
    return errorAnswer(500, ornivel::errors::kInternalError,
                       "format: writing the .docx report: " + document.problem);
  }
  ApiAnswer answer;
  answer.body = std::move(document.bytes);
  answer.contentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  return answer;
}

}  // namespace

ApiAnswer answerReport(const std::string& body, const std::string& format, const ApiLimits& limits,
                       const ornivel::ProgressControl& control) {
  return guarded([&]() -> ApiAnswer {
    // The time of the computation: now, or SOURCE_DATE_EPOCH's.
    std::int64_t computedAt = static_cast<std::int64_t>(std::time(nullptr));
    const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
    if (fixed != nullptr && *fixed != '\0') {
      char* end = nullptr;
      errno = 0;
      const long long value = std::strtoll(fixed, &end, 10);
      if (errno != 0 || *end != '\0' || value < 0) {
        return errorAnswer(500, ornivel::errors::kInternalError,
                           "SOURCE_DATE_EPOCH: expected a whole number of seconds since 1970");
      }
      computedAt = value;
    }
    if (!format.empty() && format != "html" && format != "docx") {
      return errorAnswer(400, ornivel::errors::kInvalidFormat,
                         "format: the report is html or docx; got '" +
                             (format.size() > 40 ? format.substr(0, 37) + "..." : format) + "'");
    }
    ornivel_rendering::WorkingPaperRecord record;
    std::string sheetName, populationText, idColumn;
    bool withPopulation = false, idColumnGiven = false;
    nlohmann::json sheetBody = nlohmann::json::object();
    {
      // The report's own names; the sheet and the level go to the reading
      // of an evaluation, as /api/evaluate reads them.
      std::string ornivel_rendering::WorkingPaperFields::*const kFields[] = {
          &ornivel_rendering::WorkingPaperFields::engagement,
          &ornivel_rendering::WorkingPaperFields::entity,
          &ornivel_rendering::WorkingPaperFields::period,
          &ornivel_rendering::WorkingPaperFields::account,
          &ornivel_rendering::WorkingPaperFields::preparer,
          &ornivel_rendering::WorkingPaperFields::preparedOn,
          &ornivel_rendering::WorkingPaperFields::reviewer,
          &ornivel_rendering::WorkingPaperFields::reviewedOn};
      const char* const kFieldNames[] = {"engagement", "entity",     "period",   "account",
                                         "preparer",   "preparedOn", "reviewer", "reviewedOn"};
      const char* const kTermNames[] = {"confidencePercent", "expectedPercent", "atK"};
      BodyShape shape;
      for (const char* name :
           {"worksheet", "worksheetName", "population", "populationName", "idColumn", "level"}) {
        NameShape known;
        known.name = name;
        known.expected =
            std::string(name) == "level" ? "a level strictly between 0 and 1" : "a text";
        shape.push_back(known);
      }
      for (const char* name : kFieldNames) {
        NameShape known;
        known.name = name;
        known.expected = "a text";
        shape.push_back(known);
      }
      // The auditor's terms, read as /api/evaluate reads them.
      for (const char* name : kTermNames) {
        NameShape known;
        known.name = name;
        known.expected = std::string(name) == "atK" ? "an array of whole numbers of marked items"
                                                    : "a percentage";
        if (std::string(name) == "atK") {
          known.kind = NameShape::Kind::valueArray;
          known.maxElements = static_cast<std::size_t>(std::max(limits.maxMarkedCounts, 1));
        }
        shape.push_back(known);
      }
      ShapedObject shaped;
      RequestFault fault;
      if (!readShapedBody(body, shape, &shaped.value, &fault)) return refusal(fault);
      for (const auto& member : shaped.value.items()) {
        const std::string& name = member.key();
        if (name == "worksheet" || name == "level" || name == "confidencePercent" ||
            name == "expectedPercent" || name == "atK") {
          sheetBody[name] = member.value();
          continue;
        }
        std::string* target = nullptr;
        if (name == "worksheetName") target = &sheetName;
        if (name == "population") target = &populationText, withPopulation = true;
        if (name == "populationName") target = &record.population.name;
        if (name == "idColumn") target = &idColumn, idColumnGiven = true;
        for (std::size_t k = 0; k < sizeof kFieldNames / sizeof kFieldNames[0]; ++k) {
          if (name == kFieldNames[k]) target = &(record.fields.*kFields[k]);
        }
        if (!member.value().is_string()) {
          return errorAnswer(400, ornivel::errors::kBadRequest, name + ": expected a text");
        }
        *target = member.value().get<std::string>();
      }
      if (!sheetBody.contains("worksheet")) {
        return errorAnswer(400, ornivel::errors::kInvalidWorksheet,
                           "worksheet: expected the text of a filled sheet written by ornivel "
                           "worksheet");
      }
    }
    EvaluateRequest request;
    RequestFault fault;
    try {
      if (!readEvaluateRequest(sheetBody.dump(), limits, &request, &fault)) return refusal(fault);
      const BoundaryRequest& plan = request.boundary;
      const std::vector<double> boundary = boundaryOf(plan, control);
      if (boundary.empty()) return stoppedAnswer();
      ApiAnswer refused = sheetBoundaryRefusal(request.sheetBoundary, boundary);
      if (refused.status != 200) return refused;
      if (withPopulation) {
        if (!idColumnGiven) idColumn = request.sheetPlan.idColumn;
        const ornivel::PopulationResult read = ornivel::readPopulation(populationText, idColumn);
        if (!read.ok) {
          return errorAnswer(400, ornivel::errors::kInvalidPopulation,
                             "population: " + read.problem);
        }
        if (read.population.size() != plan.populationSize) {
          return errorAnswer(
              400, ornivel::errors::kInvalidPopulation,
              "population: the file holds " + std::to_string(read.population.size()) +
                  " items, but the sheet's N is " + std::to_string(plan.populationSize));
        }
        if (!request.sheetPlan.seeded) {
          return errorAnswer(400, ornivel::errors::kInvalidPopulation,
                             "population: the sheet records no seed, so it gives no order of "
                             "the draws to check its ids against");
        }
        ornivel::WorksheetContents sheet;
        sheet.plan = request.sheetPlan;
        sheet.boundary = request.sheetBoundary;
        sheet.ids = request.sheetIds;
        std::vector<std::int32_t> order(static_cast<std::size_t>(plan.populationSize));
        ornivel::drawOrder(plan.populationSize, request.sheetPlan.seed, order.data());
        const std::string problem =
            ornivel::sheetOrderProblem(sheet, read.population, order.data());
        if (!problem.empty()) {
          return errorAnswer(400, ornivel::errors::kInvalidWorksheet,
                             "worksheet: against the population with the seed " +
                                 std::to_string(request.sheetPlan.seed) + ": " + problem);
        }
        record.population.given = true;
        record.population.idColumn = idColumn;
        record.population.count = read.population.size();
        record.population.sha256 = ornivel_rendering::sha256Hex(populationText);
      }
      ornivel_rendering::EvaluationReport& report = record.evaluation;
      report.fromFindings = true;
      report.findings = request.findings;
      const ornivel::FindingsWalk walk =
          ornivel::walkFindings(boundary.data(), report.findings.data(),
                                static_cast<std::int32_t>(report.findings.size()));
      try {
        report.result = ornivel::evaluateFindings(paramsOf(plan), boundary.data(), walk.drawn,
                                                  walk.marked, request.level);
        report.conclusion =
            ornivel::concludeEvaluation(paramsOf(plan), boundary.data(), report.result);
        report.concluded = true;
      } catch (const ornivel::EvaluationError& error) {
        return errorAnswer(
            400, ornivel::errors::kInvalidFindings,
            error.fault() == ornivel::EvaluationFault::weightsNotUsable
                ? "weights: the evaluation needs prior weights that are finite and not negative"
                : "findings: the prior gives no weight to any K that these findings leave "
                  "possible");
      }
      BoundaryRequest shownPlan = plan;
      // The weights a sheet holds are named by the sheet, as the tool names them.
      shownPlan.weightsSource = "'" + sheetName + "'";
      report.plan = shownInputs(shownPlan, OutputFormat::steps);
      report.boundary = boundary.data();
      record.sampleSizePlanned = request.sheetPlan.sampleSize > 0;
      record.sampleSize =
          record.sampleSizePlanned ? request.sheetPlan.sampleSize : plan.populationSize;
      record.seeded = request.sheetPlan.seeded;
      record.seed = request.sheetPlan.seed;
      record.ids = request.sheetIds;
      record.worksheetName = sheetName;
      record.worksheetSha256 =
          ornivel_rendering::sha256Hex(sheetBody.at("worksheet").get<std::string>());
      if (request.terms.risksGiven() && !record.sampleSizePlanned && walk.drawn < 1) {
        return errorAnswer(400, ornivel::errors::kInvalidFindings,
                           "expectedPercent and atK: the risks are those of a plan of at least "
                           "1 draw; none were drawn");
      }
      // The plan's characteristics, its risks and the prior's P(K <= c),
      // from the risks asked for, as the tool's paper has them.
      record.priorWeights = plan.weighted ? plan.weights.data() : nullptr;
      record.riskRequest = riskRequestOf(request.terms);
      record.expectedPercent = request.terms.expectedPercent;
      ornivel_rendering::computeWorkingPaperPlan(&record, limits.threadsPerComputation);
      record.computedAt = ornivel_rendering::computationTimeText(computedAt);
      const nlohmann::json version = nlohmann::json::parse(answerVersion().body);
      record.version = version.at("version").get<std::string>();
      record.build = version.at("build").get<std::string>();
      if (format == "docx") return docxAnswer(record);
      ApiAnswer answer;
      answer.body = ornivel_rendering::workingPaperHtml(record);
      answer.contentType = "text/html; charset=utf-8";
      return answer;
    } catch (const std::bad_alloc&) {
      return outOfMemory(request.boundary.populationSize);
    } catch (const std::length_error&) {
      return outOfMemory(request.boundary.populationSize);
    }
  });
}

ApiAnswer memoryRefusal() noexcept {
  // Written without taking memory beyond the answer's own small strings,
  // which fit in their inline buffers or were made before memory ran out.
  static const ApiAnswer refusal =
      errorAnswer(503, ornivel::errors::kOutOfMemory,
                  "out of memory: this server has no room for the request now; try again in a "
                  "moment");
  try {
    return refusal;
  } catch (...) {
    ApiAnswer bare;
    bare.status = 503;
    return bare;
  }
}

ApiAnswer stoppedAnswer() {
  return errorAnswer(409, ornivel::errors::kInterrupted,
                     "stopped: the computation was cancelled; nothing was computed");
}

ApiAnswer answerStatus() {
  const BoundaryCache::Counts counts = serverBoundaryCache().counts();
  ApiAnswer answer;
  answer.contentType = "application/json";
  answer.body = nlohmann::json({{"boundaryWalks", counts.walks},
                                {"boundariesReused", counts.reused},
                                {"boundariesKept", counts.kept},
                                {"boundaryBytesKept", counts.bytes}})
                    .dump() +
                "\n";
  return answer;
}

ApiAnswer answerVersion() {
#if defined(__x86_64__)
  const char* build = "x86-64";
#else
  const char* build = "IA-32";
#endif
  ApiAnswer answer;
  answer.contentType = "application/json";
  answer.body = nlohmann::json({{"version", ORNIVEL_VERSION}, {"build", build}}).dump() + "\n";
  return answer;
}

std::size_t requestBodyLimit(const ApiLimits& limits) {
  // 25 bytes hold any double's shortest text and a separator.
  return 64 * 1024 + 25 * (static_cast<std::size_t>(limits.maxPopulation) + 1);
}

}  // namespace ornivel_server

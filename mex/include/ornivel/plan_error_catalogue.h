// Every error the OrnivelPlan plug-in and its help file raise, by kind and
// by the identifier a host's caller catches; the input slots its gateway
// reads; and the one way to word an error for the host. The same pattern as
// Ornivel's own catalogue (error_catalogue.h).
//
// The identifiers are part of the plug-in's interface: the gateway raises
// them, the tests expect them from here, and a test holds the list in
// OrnivelPlan.m's help to this table.
#ifndef ORNIVEL_PLAN_ERROR_CATALOGUE_H
#define ORNIVEL_PLAN_ERROR_CATALOGUE_H

#include <cstdarg>
#include <cstdio>

namespace ornivel {

enum class PlanErrorKind {
  notEnoughInputs,
  tooManyInputs,
  tooManyOutputs,
  invalidInputType,
  invalidPopulationSize,
  splitCountOutOfRange,
  invalidSampleSize,
  invalidMarkedCount,
  tooFewWeights,
  outOfMemory,
  computationFailed,
  pluginNotFound,
};

struct PlanErrorEntry {
  PlanErrorKind kind;
  const char* identifier;
  // False for the one error the help file raises when the plug-in is missing.
  bool raisedByPlugin;
};

inline constexpr PlanErrorEntry kPlanErrorCatalogue[] = {
    {PlanErrorKind::notEnoughInputs, "OrnivelPlan:notEnoughInputs", true},
    {PlanErrorKind::tooManyInputs, "OrnivelPlan:tooManyInputs", true},
    {PlanErrorKind::tooManyOutputs, "OrnivelPlan:tooManyOutputs", true},
    {PlanErrorKind::invalidInputType, "OrnivelPlan:invalidInputType", true},
    {PlanErrorKind::invalidPopulationSize, "OrnivelPlan:invalidPopulationSize", true},
    {PlanErrorKind::splitCountOutOfRange, "OrnivelPlan:splitCountOutOfRange", true},
    {PlanErrorKind::invalidSampleSize, "OrnivelPlan:invalidSampleSize", true},
    {PlanErrorKind::invalidMarkedCount, "OrnivelPlan:invalidMarkedCount", true},
    {PlanErrorKind::tooFewWeights, "OrnivelPlan:tooFewWeights", true},
    {PlanErrorKind::outOfMemory, "OrnivelPlan:outOfMemory", true},
    {PlanErrorKind::computationFailed, "OrnivelPlan:computationFailed", true},
    {PlanErrorKind::pluginNotFound, "OrnivelPlan:pluginNotFound", false},
};

inline constexpr const char* planErrorIdentifier(PlanErrorKind kind) {
  for (const PlanErrorEntry& entry : kPlanErrorCatalogue) {
    if (entry.kind == kind) return entry.identifier;
  }
  return nullptr;
}

// The inputs in the order the caller passes them:
// OrnivelPlan(N, limitPercent, oddsPercent, n, K[, weights]).
enum PlanInputSlot : int {
  PLAN_IN_N = 0,
  PLAN_IN_LIMIT_PERCENT,
  PLAN_IN_ODDS_PERCENT,
  PLAN_IN_SAMPLE_SIZE,
  PLAN_IN_MARKED_COUNTS,
  PLAN_IN_WEIGHTS,
  PLAN_IN_END,
  PLAN_IN_REQUIRED = PLAN_IN_WEIGHTS,  // the inputs every call needs
};

inline constexpr const char* kPlanInputSlotNames[PLAN_IN_END] = {
    "N", "limitPercent", "oddsPercent", "n", "K", "weights"};

// The outputs: [p, asn].
enum PlanOutputSlot : int {
  PLAN_OUT_CROSS_PROBABILITY = 0,
  PLAN_OUT_AVERAGE_DRAWS,
  PLAN_OUT_END,
};

// An error on its way to the host, held in plain storage so that nothing
// needs destroying when the host's error routine takes control back.
struct PlanGatewayError {
  PlanErrorKind kind = PlanErrorKind::computationFailed;
  const char* identifier = nullptr;  // null while no error is held
  char message[320] = {};
};

// Words an error of the given kind, printf-style, into *error for the host
// to raise once the call's C++ objects are gone. Returns false, so that a
// check can end with `return raisePlanError(...)`.
[[gnu::format(printf, 3, 4)]] inline bool raisePlanError(PlanGatewayError* error,
                                                         PlanErrorKind kind, const char* format,
                                                         ...) {
  error->kind = kind;
  error->identifier = planErrorIdentifier(kind);
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(error->message, sizeof error->message, format, arguments);
  va_end(arguments);
  return false;
}

}  // namespace ornivel

#endif  // ORNIVEL_PLAN_ERROR_CATALOGUE_H

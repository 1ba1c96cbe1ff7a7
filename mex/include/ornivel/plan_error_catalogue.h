// Every error the OrnivelPlan plug-in and its help file raise, by kind and
// by the identifier a host's caller catches; the input slots its gateway
// reads; and the record an error is held in for the host. The same pattern as
// Ornivel's own catalogue (error_catalogue.h).
//
// The identifiers come from the one catalogue of errors (errors.h) and are
// part of the plug-in's interface: the gateway raises them, the tests expect
// them from here, and a test holds the list in OrnivelPlan.m's help to this
// table.
#ifndef ORNIVEL_PLAN_ERROR_CATALOGUE_H
#define ORNIVEL_PLAN_ERROR_CATALOGUE_H

#include "ornivel/errors.h"
#include "ornivel/gateway_error.h"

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
  interrupted,
  pluginNotFound,
};

struct PlanErrorEntry {
  PlanErrorKind kind;
  const char* identifier;
  // False for the one error the help file raises when the plug-in is missing.
  bool raisedByPlugin;
};

inline constexpr PlanErrorEntry kPlanErrorCatalogue[] = {
    {PlanErrorKind::notEnoughInputs, errors::kPlanNotEnoughInputs, true},
    {PlanErrorKind::tooManyInputs, errors::kPlanTooManyInputs, true},
    {PlanErrorKind::tooManyOutputs, errors::kPlanTooManyOutputs, true},
    {PlanErrorKind::invalidInputType, errors::kPlanInvalidInputType, true},
    {PlanErrorKind::invalidPopulationSize, errors::kPlanInvalidPopulationSize, true},
    {PlanErrorKind::splitCountOutOfRange, errors::kPlanSplitCountOutOfRange, true},
    {PlanErrorKind::invalidSampleSize, errors::kPlanInvalidSampleSize, true},
    {PlanErrorKind::invalidMarkedCount, errors::kPlanInvalidMarkedCount, true},
    {PlanErrorKind::tooFewWeights, errors::kPlanTooFewWeights, true},
    {PlanErrorKind::outOfMemory, errors::kPlanOutOfMemory, true},
    {PlanErrorKind::computationFailed, errors::kPlanComputationFailed, true},
    {PlanErrorKind::interrupted, errors::kPlanInterrupted, true},
    {PlanErrorKind::pluginNotFound, errors::kPlanPluginNotFound, false},
};

inline constexpr const char* errorIdentifier(PlanErrorKind kind) {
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

// An error of this catalogue on its way to the host (gateway_error.h, whose
// raiseError words it).
using PlanGatewayError = GatewayErrorOf<PlanErrorKind>;

}  // namespace ornivel

#endif  // ORNIVEL_PLAN_ERROR_CATALOGUE_H

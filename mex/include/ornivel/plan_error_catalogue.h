// Every error the OrnivelPlan plug-in and its help file raise, by kind and
// by the identifier a host's caller catches; the input slots its gateway
// reads; and the record an error is held in for the host. The same pattern as
// Ornivel's own catalogue (error_catalogue.h).
//
// The identifiers are part of the plug-in's interface: the gateway raises
// them, the tests expect them from here, and a test holds the list in
// OrnivelPlan.m's help to this table.
#ifndef ORNIVEL_PLAN_ERROR_CATALOGUE_H
#define ORNIVEL_PLAN_ERROR_CATALOGUE_H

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
    {PlanErrorKind::interrupted, "OrnivelPlan:interrupted", true},
    {PlanErrorKind::pluginNotFound, "OrnivelPlan:pluginNotFound", false},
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

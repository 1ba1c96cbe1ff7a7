// Every error the OrnivelPrior plug-in and its help file raise, by kind and
// by the identifier a host's caller catches; the input slots its gateway
// reads. The same pattern as Ornivel's own catalogue (error_catalogue.h).
//
// The identifiers come from the one catalogue of errors (errors.h) and are
// part of the plug-in's interface: the gateway raises them, the tests expect
// them from here, and a test holds the list in OrnivelPrior.m's help to this
// table.
#ifndef ORNIVEL_PRIOR_ERROR_CATALOGUE_H
#define ORNIVEL_PRIOR_ERROR_CATALOGUE_H

#include "ornivel/errors.h"
#include "ornivel/gateway_error.h"

namespace ornivel {

enum class PriorErrorKind {
  notEnoughInputs,
  tooManyOutputs,
  invalidInputType,
  invalidPopulationSize,
  splitCountOutOfRange,
  unknownMethod,
  invalidParameterCount,
  invalidParameter,
  unreachablePrior,
  outOfMemory,
  pluginNotFound,
};

struct PriorErrorEntry {
  PriorErrorKind kind;
  const char* identifier;
  // False for the one error the help file raises when the plug-in is missing.
  bool raisedByPlugin;
};

inline constexpr PriorErrorEntry kPriorErrorCatalogue[] = {
    {PriorErrorKind::notEnoughInputs, errors::kPriorNotEnoughInputs, true},
    {PriorErrorKind::tooManyOutputs, errors::kPriorTooManyOutputs, true},
    {PriorErrorKind::invalidInputType, errors::kPriorInvalidInputType, true},
    {PriorErrorKind::invalidPopulationSize, errors::kPriorInvalidPopulationSize, true},
    {PriorErrorKind::splitCountOutOfRange, errors::kPriorSplitCountOutOfRange, true},
    {PriorErrorKind::unknownMethod, errors::kPriorUnknownMethod, true},
    {PriorErrorKind::invalidParameterCount, errors::kPriorInvalidParameterCount, true},
    {PriorErrorKind::invalidParameter, errors::kPriorInvalidParameter, true},
    {PriorErrorKind::unreachablePrior, errors::kPriorUnreachablePrior, true},
    {PriorErrorKind::outOfMemory, errors::kPriorOutOfMemory, true},
    {PriorErrorKind::pluginNotFound, errors::kPriorPluginNotFound, false},
};

inline constexpr const char* errorIdentifier(PriorErrorKind kind) {
  for (const PriorErrorEntry& entry : kPriorErrorCatalogue) {
    if (entry.kind == kind) return entry.identifier;
  }
  return nullptr;
}

// The inputs in the order the caller passes them:
// OrnivelPrior(N, limitPercent, method, parameters...).
enum PriorInputSlot : int {
  PRIOR_IN_N = 0,
  PRIOR_IN_LIMIT_PERCENT,
  PRIOR_IN_METHOD,
  PRIOR_IN_PARAMETERS,  // and every input after it
  PRIOR_IN_REQUIRED = PRIOR_IN_PARAMETERS,
};

// The longest method name the gateway reads ("beta-binomial").
inline constexpr int kLongestPriorMethodName = 32;

using PriorGatewayError = GatewayErrorOf<PriorErrorKind>;

}  // namespace ornivel

#endif  // ORNIVEL_PRIOR_ERROR_CATALOGUE_H

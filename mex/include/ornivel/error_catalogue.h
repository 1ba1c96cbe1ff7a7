// Every error the plug-in and its help file raise, by kind and by the
// identifier a host's caller catches; the input slots the gateway reads; and
// the record an error is held in for the host.
//
// The identifiers come from the one catalogue of errors (errors.h) and are
// part of the plug-in's interface: the gateway raises them, the fuzzer
// accepts only them, the C++ tests expect them from here, and a test holds
// the list in Ornivel.m's help to this table.
#ifndef ORNIVEL_ERROR_CATALOGUE_H
#define ORNIVEL_ERROR_CATALOGUE_H

#include <cstddef>

#include "ornivel/errors.h"
#include "ornivel/gateway_error.h"

namespace ornivel {

enum class ErrorKind {
  notEnoughInputs,
  tooManyOutputs,
  invalidInputType,
  invalidPopulationSize,
  splitCountOutOfRange,
  tooFewWeights,
  outOfMemory,
  interrupted,
  pluginNotFound,
};

struct ErrorEntry {
  ErrorKind kind;
  const char* identifier;
  // False for the one error the help file raises when the plug-in is missing.
  bool raisedByPlugin;
};

inline constexpr ErrorEntry kErrorCatalogue[] = {
    {ErrorKind::notEnoughInputs, errors::kNotEnoughInputs, true},
    {ErrorKind::tooManyOutputs, errors::kTooManyOutputs, true},
    {ErrorKind::invalidInputType, errors::kInvalidInputType, true},
    {ErrorKind::invalidPopulationSize, errors::kInvalidPopulationSize, true},
    {ErrorKind::splitCountOutOfRange, errors::kSplitCountOutOfRange, true},
    {ErrorKind::tooFewWeights, errors::kTooFewWeights, true},
    {ErrorKind::outOfMemory, errors::kOutOfMemory, true},
    {ErrorKind::interrupted, errors::kInterrupted, true},
    {ErrorKind::pluginNotFound, errors::kPluginNotFound, false},
};

inline constexpr const char* errorIdentifier(ErrorKind kind) {
  for (const ErrorEntry& entry : kErrorCatalogue) {
    if (entry.kind == kind) return entry.identifier;
  }
  return nullptr;
}

// The inputs in the order the caller passes them: Ornivel(N, limitPercent,
// oddsPercent) or Ornivel(N, limitPercent, oddsPercent, weights).
enum InputSlot : int {
  IN_N = 0,
  IN_LIMIT_PERCENT,
  IN_ODDS_PERCENT,
  IN_WEIGHTS,
  IN_END,
  IN_REQUIRED = IN_WEIGHTS,  // the inputs every call needs
};

inline constexpr const char* kInputSlotNames[IN_END] = {"N", "limitPercent", "oddsPercent",
                                                        "weights"};

// An error of this catalogue on its way to the host (gateway_error.h, whose
// raiseError words it).
using GatewayError = GatewayErrorOf<ErrorKind>;

}  // namespace ornivel

#endif  // ORNIVEL_ERROR_CATALOGUE_H

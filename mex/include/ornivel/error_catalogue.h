// Every error the plug-in and its help file raise, by kind and by the
// identifier a host's caller catches; the input slots the gateway reads; and
// the one way to word an error for the host.
//
// The identifiers are part of the plug-in's interface: the gateway raises
// them, the fuzzer accepts only them, the C++ tests expect them from here,
// and a test holds the list in Ornivel.m's help to this table.
#ifndef ORNIVEL_ERROR_CATALOGUE_H
#define ORNIVEL_ERROR_CATALOGUE_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace ornivel {

enum class ErrorKind {
  notEnoughInputs,
  tooManyOutputs,
  invalidInputType,
  invalidPopulationSize,
  splitCountOutOfRange,
  tooFewWeights,
  outOfMemory,
  pluginNotFound,
};

struct ErrorEntry {
  ErrorKind kind;
  const char* identifier;
  // False for the one error the help file raises when the plug-in is missing.
  bool raisedByPlugin;
};

inline constexpr ErrorEntry kErrorCatalogue[] = {
    {ErrorKind::notEnoughInputs, "Ornivel:notEnoughInputs", true},
    {ErrorKind::tooManyOutputs, "Ornivel:tooManyOutputs", true},
    {ErrorKind::invalidInputType, "Ornivel:invalidInputType", true},
    {ErrorKind::invalidPopulationSize, "Ornivel:invalidPopulationSize", true},
    {ErrorKind::splitCountOutOfRange, "Ornivel:splitCountOutOfRange", true},
    {ErrorKind::tooFewWeights, "Ornivel:tooFewWeights", true},
    {ErrorKind::outOfMemory, "Ornivel:outOfMemory", true},
    {ErrorKind::pluginNotFound, "Ornivel:pluginNotFound", false},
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

// An error on its way to the host, held in plain storage so that nothing
// needs destroying when the host's error routine takes control back.
struct GatewayError {
  ErrorKind kind = ErrorKind::notEnoughInputs;
  const char* identifier = nullptr;  // null while no error is held
  char message[320] = {};
};

// Words an error of the given kind, printf-style, into *error for the host
// to raise once the call's C++ objects are gone. Returns false, so that a
// check can end with `return raiseError(...)`.
[[gnu::format(printf, 3, 4)]] inline bool raiseError(GatewayError* error, ErrorKind kind,
                                                     const char* format, ...) {
  error->kind = kind;
  error->identifier = errorIdentifier(kind);
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(error->message, sizeof error->message, format, arguments);
  va_end(arguments);
  return false;
}

}  // namespace ornivel

#endif  // ORNIVEL_ERROR_CATALOGUE_H

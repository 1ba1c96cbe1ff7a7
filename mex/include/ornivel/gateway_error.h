// An error on its way from a gateway to the host, and the one way to word
// it. Each plug-in's catalogue names its kinds and their identifiers, and
// provides errorIdentifier(kind) for them; the record and the raise function
// are the same for every catalogue.
#ifndef ORNIVEL_GATEWAY_ERROR_H
#define ORNIVEL_GATEWAY_ERROR_H

#include <cstdarg>
#include <cstdio>

namespace ornivel {

// Held in plain storage so that nothing needs destroying when the host's
// error routine takes control back.
template <typename Kind>
struct GatewayErrorOf {
  Kind kind{};
  const char* identifier = nullptr;  // null while no error is held
  char message[320] = {};
};

// Words an error of the given kind, printf-style, into *error for the host
// to raise once the call's C++ objects are gone; the identifier is the one
// the kind's catalogue gives it. Returns false, so that a check can end with
// `return raiseError(...)`.
template <typename Kind>
[[gnu::format(printf, 3, 4)]] inline bool raiseError(GatewayErrorOf<Kind>* error, Kind kind,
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

#endif  // ORNIVEL_GATEWAY_ERROR_H

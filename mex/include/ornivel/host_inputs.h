// What the gateways read from the host's input arrays: the element type each
// host class converts from, an element as a double, and what makes an array
// unreadable. The plug-ins and the gateway fuzzer use the same definitions,
// so that the fuzzer accepts exactly what the gateways read.
//
// The host's declarations come from whichever mex.h the including target
// sees: our own host API, or Octave's for the Octave build.
#ifndef ORNIVEL_HOST_INPUTS_H
#define ORNIVEL_HOST_INPUTS_H

#include <cstddef>

#include "mex.h"
#include "ornivel/element_conversion.h"

namespace ornivel {

struct HostClassType {
  mxClassID classId;
  ElementType type;
};

// Every numeric class and logical: the classes that convert to double.
inline constexpr HostClassType kHostClassTypes[] = {
    {mxDOUBLE_CLASS, ElementType::float64},  {mxSINGLE_CLASS, ElementType::float32},
    {mxLOGICAL_CLASS, ElementType::logical}, {mxINT8_CLASS, ElementType::int8},
    {mxUINT8_CLASS, ElementType::uint8},     {mxINT16_CLASS, ElementType::int16},
    {mxUINT16_CLASS, ElementType::uint16},   {mxINT32_CLASS, ElementType::int32},
    {mxUINT32_CLASS, ElementType::uint32},   {mxINT64_CLASS, ElementType::int64},
    {mxUINT64_CLASS, ElementType::uint64}};

// The element type of a class that converts to double. Returns false for any
// other class.
inline bool elementTypeOf(mxClassID classId, ElementType* type) {
  for (const HostClassType& known : kHostClassTypes) {
    if (known.classId == classId) {
      *type = known.type;
      return true;
    }
  }
  return false;
}

// Element k of an input whose class was checked, as a double, converted as
// the host converts it (int64 and uint64 values beyond 2^53 rounded to
// nearest).
inline double valueAt(const mxArray* array, std::size_t k) {
  ElementType type = ElementType::float64;
  elementTypeOf(mxGetClassID(array), &type);
  return elementAsDouble(mxGetData(array), type, k);
}

// What keeps an array from being read as numbers: it is empty, of a class
// that does not convert to double, complex or sparse, tested in that order.
// Null when the array can be read. Each gateway words its own error around
// the text.
inline const char* unreadableArrayReason(const mxArray* array) {
  if (mxGetNumberOfElements(array) == 0) return "it is empty";
  if (ElementType type; !elementTypeOf(mxGetClassID(array), &type)) {
    return "it is not numeric or logical";
  }
  if (mxIsComplex(array)) return "it is complex";
  if (mxIsSparse(array)) return "it is sparse";
  return nullptr;
}

}  // namespace ornivel

#endif  // ORNIVEL_HOST_INPUTS_H

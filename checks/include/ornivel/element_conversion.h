// Values of the element types a front end may be handed, as doubles.
//
// A host passes numbers as arrays of its own classes: double, single, the
// signed and unsigned integers of 8 to 64 bits, and logical. Each converts to
// double the way the host's own conversion does: exactly, except int64 and
// uint64 values of more than 53 significant bits, which are rounded to the
// nearest double, ties to even. That rounding is the standard environment's,
// so the conversion belongs inside runInStandardFpEnvironment.
#pragma once

#include <cstddef>

namespace ornivel {

enum class ElementType {
  float64,
  float32,
  logical,  // one byte; any non-zero byte is true
  int8,
  uint8,
  int16,
  uint16,
  int32,
  uint32,
  int64,
  uint64,
};

// Element index of data, an array of values of the given type, as a double.
double elementAsDouble(const void* data, ElementType type, std::size_t index);

}  // namespace ornivel

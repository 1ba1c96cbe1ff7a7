#include "ornivel/element_conversion.h"

#include <cstdint>

namespace ornivel {

namespace {

// The value rounded to double for real. On IA-32 the C++ front end may hand
// back a converted 64-bit integer still held exactly in an x87 register, so
// that a comparison made with it at once sees more than a double; a store to
// memory is the one operation that is guaranteed to round.
template <typename Element>
double convert(const void* data, std::size_t index) {
  volatile double stored = static_cast<double>(static_cast<const Element*>(data)[index]);
  return stored;
}

}  // namespace

double elementAsDouble(const void* data, ElementType type, std::size_t index) {
  switch (type) {
    case ElementType::float64:
      return static_cast<const double*>(data)[index];
    case ElementType::float32:
      return convert<float>(data, index);
    case ElementType::logical:
      return static_cast<const unsigned char*>(data)[index] != 0 ? 1.0 : 0.0;
    case ElementType::int8:
      return convert<std::int8_t>(data, index);
    case ElementType::uint8:
      return convert<std::uint8_t>(data, index);
    case ElementType::int16:
      return convert<std::int16_t>(data, index);
    case ElementType::uint16:
      return convert<std::uint16_t>(data, index);
    case ElementType::int32:
      return convert<std::int32_t>(data, index);
    case ElementType::uint32:
      return convert<std::uint32_t>(data, index);
    case ElementType::int64:
      return convert<std::int64_t>(data, index);
    case ElementType::uint64:
      return convert<std::uint64_t>(data, index);
  }
  return 0.0;
}

}  // namespace ornivel

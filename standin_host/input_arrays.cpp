/*
 * Builds an array from a plan and a list of doubles. createInputArray settles the shape and class
 * and has the array made zero-filled; storeValues then picks the converter for that class, and
 * fill writes the converted values from the first element on.
 */
#include "input_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace ornivel_standin {

namespace {

// value converted to an integer type, saturating, NaN as 0.
template <typename Integer>
Integer saturate(double value) {
  if (std::isnan(value)) return 0;
  const double low = static_cast<double>(std::numeric_limits<Integer>::min());
  // For the 64-bit types the maximum rounds up as a double, to 2^63 or 2^64, which the type cannot
  // hold. The >= below therefore catches that value before the cast, where it would be undefined.
  // In range, the cast drops the fraction: for int8, -3.7 gives -3 and 300 gives 127.
  const double high = static_cast<double>(std::numeric_limits<Integer>::max());
  if (value <= low) return std::numeric_limits<Integer>::min();
  if (value >= high) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(value);
}

template <typename Element>
void fill(void* data, const double* values, std::size_t count, Element (*convert)(double)) {
  auto* out = static_cast<Element*>(data);
  for (std::size_t k = 0; k < count; ++k) out[k] = convert(values[k]);
}

float toSingle(double value) { return static_cast<float>(value); }
double toDouble(double value) { return value; }
// NaN compares unequal to 0, so it becomes 1 here, not 0 as in the integer classes.
std::uint8_t toLogical(double value) { return value != 0 ? 1 : 0; }

void storeValues(void* data, mxClassID classId, const double* values, std::size_t count) {
  switch (classId) {
    case mxDOUBLE_CLASS:
      return fill(data, values, count, toDouble);
    case mxSINGLE_CLASS:
      return fill(data, values, count, toSingle);
    case mxLOGICAL_CLASS:
      return fill(data, values, count, toLogical);
    case mxCHAR_CLASS:
      return fill(data, values, count, saturate<std::uint16_t>);
    case mxINT8_CLASS:
      return fill(data, values, count, saturate<std::int8_t>);
    case mxUINT8_CLASS:
      return fill(data, values, count, saturate<std::uint8_t>);
    case mxINT16_CLASS:
      return fill(data, values, count, saturate<std::int16_t>);
    case mxUINT16_CLASS:
      return fill(data, values, count, saturate<std::uint16_t>);
    case mxINT32_CLASS:
      return fill(data, values, count, saturate<std::int32_t>);
    case mxUINT32_CLASS:
      return fill(data, values, count, saturate<std::uint32_t>);
    case mxINT64_CLASS:
      return fill(data, values, count, saturate<std::int64_t>);
    case mxUINT64_CLASS:
      return fill(data, values, count, saturate<std::uint64_t>);
    default:
      return;
  }
}

}  // namespace

mxArray* createInputArray(const InputArrayPlan& plan, const std::vector<double>& values) {
  std::vector<mwSize> dims = plan.dims;
  if (dims.empty()) dims = {values.empty() ? mwSize{0} : mwSize{1}, values.size()};
  const mxComplexity complexity = plan.complex ? mxCOMPLEX : mxREAL;
  mxArray* array = nullptr;
  mxClassID classId = plan.classId;
  if (plan.sparse) {
    classId = mxDOUBLE_CLASS;
    const mwSize rows = dims[0];
    const mwSize columns = dims.size() > 1 ? dims[1] : 1;
    // Capacity for every element lets the values be written as in a full array, zeros included:
    // 2-by-3 gets 6 slots.
    array = mxCreateSparse(rows, columns, rows * columns, complexity);
  } else {
    array = mxCreateNumericArray(dims.size(), dims.data(), classId, complexity);
  }
  if (array == nullptr) return nullptr;
  // Values beyond the array's elements are dropped: 5 values into 2-by-2 store 4. An array without
  // elements has null data, so nothing is written to it.
  const std::size_t stored = std::min(values.size(), mxGetNumberOfElements(array));
  if (stored > 0) storeValues(mxGetData(array), classId, values.data(), stored);
  return array;
}

}  // namespace ornivel_standin

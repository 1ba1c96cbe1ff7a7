// The boundary's arguments as every binding of ornivel._core takes them:
// checked with the checks every front end shares and worded for Python
// users.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

#include "ornivel/boundary.h"

namespace ornivel_python {

struct CheckedInputs {
  ornivel::BoundaryParams params;
  pybind11::object weights;  // keeps the weights alive while the computation reads them
};

// n a Python int, the percentages floats, weights a one-dimensional float64
// array of n+1 values or None. Raises ValueError (TypeError for weights that
// are no float64 array) naming the argument and the allowed range.
CheckedInputs checkInputs(const pybind11::int_& n, double limitPercent, double oddsPercent,
                          const pybind11::object& weights);

// Raises MemoryError for a boundary of n items and its posterior table.
[[noreturn]] void raiseOutOfMemory(std::int32_t n);

}  // namespace ornivel_python

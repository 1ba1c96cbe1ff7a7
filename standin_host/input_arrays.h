// Input arrays as a host makes them for a call: of any numeric class, shape
// and complexity, full or sparse, from a list of values. The runner, the
// plug-in tests that call it in their own process and the gateway fuzzer all
// make their inputs here, through the stand-in's array API.
#pragma once

#include <vector>

#include "standin_host.h"

namespace ornivel_standin {

struct InputArrayPlan {
  mxClassID classId = mxDOUBLE_CLASS;  // a sparse array is always double
  bool complex = false;                // imaginary parts start at 0
  bool sparse = false;
  // Without dims, a 1-by-n row of the values (0-by-0 when there are none).
  // A sparse array takes the first two dims as rows and columns.
  std::vector<mwSize> dims;
};

// The array of the plan, its first elements holding values converted to its
// class: integer and char classes saturate and take NaN as 0, logical holds
// value != 0. Elements beyond the values are 0.
mxArray* createInputArray(const InputArrayPlan& plan, const std::vector<double>& values);

}  // namespace ornivel_standin

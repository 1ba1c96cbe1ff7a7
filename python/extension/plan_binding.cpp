// ornivel._core.plan: the characteristics of the sampling plan a boundary
// makes, for Python callers.
//
// The pure-Python layer has already turned the caller's values into Python
// ints, floats, a private float64 array of weights and a private int64 array
// of K (or None); this layer checks their values with the checks every front
// end shares, words the faults as the command-line tool does, in Python's
// names, and runs the boundary and the plan without holding the interpreter
// lock.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings.h"
#include "boundary_inputs.h"
#include "ornivel/boundary.h"
#include "ornivel/input_checks.h"
#include "ornivel/plan.h"
#include "python_watch.h"

namespace py = pybind11;

namespace ornivel_python {

namespace {

using MarkedCountsArray = py::array_t<std::int64_t, py::array::c_style>;

// One row of the result, laid out as its numpy dtype: three 8-byte fields,
// no padding.
struct PlanRow {
  std::int64_t markedCount;
  double crossProbability;
  double averageDraws;
};
static_assert(sizeof(PlanRow) == 24, "the result's rows are three 8-byte fields");

// A Python int as a long long, or false when it does not fit (then it is
// out of every range these checks allow).
bool asLongLong(const py::int_& value, long long* result) {
  int overflow = 0;
  *result = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (*result == -1 && PyErr_Occurred()) throw py::error_already_set();
  return overflow == 0;
}

std::int32_t checkedSampleSize(std::int32_t n, const py::object& sampleSize) {
  if (sampleSize.is_none()) return n;
  const auto given = py::reinterpret_borrow<py::int_>(sampleSize);
  long long value = 0;
  // Any value beyond 2^53 is far outside 1..n, so rounding it to a double
  // cannot change the verdict.
  if (asLongLong(given, &value) &&
      ornivel::checkSampleSize(n, static_cast<double>(value)) == ornivel::PlanFault::none) {
    return static_cast<std::int32_t>(value);
  }
  throw py::value_error(
      "sample_size: expected the largest number of draws, a whole number from 1 to n = " +
      std::to_string(n) + "; got " + std::string(py::repr(given)));
}

std::vector<std::int32_t> checkedMarkedCounts(std::int32_t n, const py::object& counts) {
  if (!MarkedCountsArray::check_(counts)) {
    throw py::type_error("k: expected an int64 numpy array or None; got " +
                         std::string(py::str(py::type::of(counts).attr("__name__"))));
  }
  const auto array = py::reinterpret_borrow<py::array>(counts);
  if (array.ndim() != 1 || !(array.flags() & py::array::c_style)) {
    throw py::value_error("k: expected a one-dimensional, contiguous array");
  }
  const auto* values = static_cast<const std::int64_t*>(array.data());
  const auto count = static_cast<std::size_t>(array.shape(0));
  if (count == 0) throw py::value_error("k: expected at least one value of K; got none");
  std::vector<std::int32_t> checked(count);
  for (std::size_t index = 0; index < count; ++index) {
    // Beyond 2^53 a value is far outside 0..n; rounding keeps it outside.
    const double value = static_cast<double>(values[index]);
    if (ornivel::checkMarkedCounts(n, &value, 1) != ornivel::PlanFault::none) {
      throw py::value_error(
          "k: expected whole numbers of marked items from 0 to n = " + std::to_string(n) + "; k[" +
          std::to_string(index) + "] is " + std::to_string(values[index]));
    }
    checked[index] = static_cast<std::int32_t>(values[index]);
  }
  return checked;
}

std::int32_t checkedGridCount(const py::object& gridCount) {
  const auto given = py::reinterpret_borrow<py::int_>(gridCount);
  long long value = 0;
  if (asLongLong(given, &value) &&
      ornivel::checkGridCount(static_cast<double>(value)) == ornivel::PlanFault::none) {
    return static_cast<std::int32_t>(value);
  }
  throw py::value_error(
      "k_grid: expected the number of values of K, a whole number of at least 2 (and at most "
      "2147483647); got " +
      std::string(py::repr(given)));
}

// The values of K asked for: a list, an even grid, or by default the plan's
// default values of K (as the command line's).
std::vector<std::int32_t> markedCountsAskedFor(std::int32_t n, std::int32_t splitCount,
                                               const py::object& counts,
                                               const py::object& gridCount) {
  if (!counts.is_none() && !gridCount.is_none()) {
    throw py::value_error("k and k_grid: give one or the other");
  }
  if (!counts.is_none()) return checkedMarkedCounts(n, counts);
  if (!gridCount.is_none()) return ornivel::markedCountGrid(n, checkedGridCount(gridCount));
  return ornivel::defaultMarkedCounts(n, splitCount);
}

py::dtype planRowType() {
  py::list fields;
  fields.append(py::make_tuple("marked_count", "<i8"));
  fields.append(py::make_tuple("cross_probability", "<f8"));
  fields.append(py::make_tuple("average_draws", "<f8"));
  return py::dtype::from_args(fields);
}

// The plan's rows, and the boundary it is made of when boundary is not null.
py::array planRows(const py::int_& n, double limitPercent, double oddsPercent,
                   const py::object& weights, const py::object& sampleSize,
                   const py::object& counts, const py::object& gridCount, unsigned workers,
                   const py::object& progress, py::array_t<double>* boundary) {
  const CheckedInputs checked = checkInputs(n, limitPercent, oddsPercent, weights);
  const std::int32_t size = checked.params.populationSize;
  const std::int32_t draws = checkedSampleSize(size, sampleSize);
  std::vector<std::int32_t> markedCounts;
  try {
    markedCounts = markedCountsAskedFor(
        size, ornivel::splitCountOf(size, checked.params.limitPercent), counts, gridCount);
  } catch (const std::bad_alloc&) {
    raiseOutOfMemory(size);
  }

  py::array result;
  try {
    result = py::array(planRowType(),
                       std::vector<py::ssize_t>{static_cast<py::ssize_t>(markedCounts.size())});
  } catch (py::error_already_set& error) {
    if (!error.matches(PyExc_MemoryError)) throw;
    raiseOutOfMemory(size);
  }
  auto* rows = static_cast<PlanRow*>(result.mutable_data());
  double* boundaryValues = nullptr;
  if (boundary != nullptr) {
    try {
      *boundary = py::array_t<double>(static_cast<py::ssize_t>(size));
    } catch (py::error_already_set& error) {
      if (!error.matches(PyExc_MemoryError)) throw;
      raiseOutOfMemory(size);
    }
    boundaryValues = boundary->mutable_data();
  }

  bool outOfMemory = false;
  ornivel::Outcome outcome = ornivel::Outcome::completed;
  PythonWatch watch(progress, py::none());
  {
    // The computation touches no Python object: the weights are a private
    // copy made for this call, and the result is not yet visible to anyone.
    // The watch takes the lock when it reports.
    py::gil_scoped_release unlocked;
    try {
      std::vector<double> walked;
      std::vector<ornivel::PlanPoint> points;
      outcome = ornivel::planForBoundary(checked.params, draws, markedCounts, watch.control(),
                                         &points, boundaryValues ? &walked : nullptr, workers);
      for (std::size_t index = 0; index < points.size(); ++index) {
        rows[index] = {points[index].markedCount, points[index].crossProbability,
                       points[index].averageDraws};
      }
      std::copy(walked.begin(), walked.end(), boundaryValues);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (const std::length_error&) {
      outOfMemory = true;
    }
  }
  if (outOfMemory) raiseOutOfMemory(size);
  if (outcome == ornivel::Outcome::stopped) watch.raiseStop();
  return result;
}

py::array plan(const py::int_& n, double limitPercent, double oddsPercent,
               const py::object& weights, const py::object& sampleSize, const py::object& counts,
               const py::object& gridCount, unsigned workers, const py::object& progress) {
  return planRows(n, limitPercent, oddsPercent, weights, sampleSize, counts, gridCount, workers,
                  progress, nullptr);
}

py::tuple planWithBoundary(const py::int_& n, double limitPercent, double oddsPercent,
                           const py::object& weights, const py::object& sampleSize,
                           const py::object& counts, const py::object& gridCount,
                           unsigned workers) {
  py::array_t<double> boundary;
  py::array rows = planRows(n, limitPercent, oddsPercent, weights, sampleSize, counts, gridCount,
                            workers, py::none(), &boundary);
  return py::make_tuple(boundary, rows);
}

}  // namespace

void bindPlan(py::module_& module) {
  module.def("plan", &plan, py::arg("n"), py::arg("limit_percent"), py::arg("odds_percent"),
             py::arg("weights").none(true), py::arg("sample_size").none(true),
             py::arg("k").none(true), py::arg("k_grid").none(true), py::arg("workers"),
             py::arg("progress").none(true) = py::none(),
             "plan(n: int, limit_percent: float, odds_percent: float, weights: numpy.ndarray | "
             "None, sample_size: int | None, k: numpy.ndarray | None, k_grid: int | None, "
             "workers: int, progress: Callable[[float], object] | None = None) -> "
             "numpy.ndarray\n\n"
             "The plan's characteristics for checked arguments; k a one-dimensional int64 "
             "array or None, workers 0 for one thread per processor. Runs without the "
             "interpreter lock, taking it every 50 ms or so as boundary does. Use ornivel.plan.");
  module.def(
      "split_count",
      [](std::int32_t n, double limitPercent) { return ornivel::splitCountOf(n, limitPercent); },
      py::arg("n"), py::arg("limit_percent"),
      "split_count(n: int, limit_percent: float) -> int\n\n"
      "floor(n * limit_percent / 100) as the computation forms it, for arguments that "
      "passed its checks.");
  module.def("plan_with_boundary", &planWithBoundary, py::arg("n"), py::arg("limit_percent"),
             py::arg("odds_percent"), py::arg("weights").none(true),
             py::arg("sample_size").none(true), py::arg("k").none(true),
             py::arg("k_grid").none(true), py::arg("workers"),
             "plan_with_boundary(...) -> tuple[numpy.ndarray, numpy.ndarray]\n\n"
             "As plan, returning (boundary, rows): the boundary the plan is made of, walked "
             "once. Use ornivel.grid.");
}

}  // namespace ornivel_python

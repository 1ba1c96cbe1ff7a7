#include "ornivel/plan.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <type_traits>

#include "fp_environment.h"
#include "plan_recursion.h"

namespace ornivel {

namespace {

// Runs work in the standard floating-point environment and gives the
// caller's back afterwards, also when work throws.
template <typename Work>
auto inStandardFpEnvironment(Work work) -> decltype(work()) {
  FpEnvironment caller;
  enterStandardFpEnvironment(caller);
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      restoreFpEnvironment(caller);
    } else {
      auto result = work();
      restoreFpEnvironment(caller);
      return result;
    }
  } catch (...) {
    restoreFpEnvironment(caller);
    throw;
  }
}

bool isWholeIn(double value, double lowest, double highest) {
  return value >= lowest && value <= highest && std::floor(value) == value;
}

void requireValidSizes(std::int32_t populationSize, std::int32_t sampleSize) {
  if (populationSize < 1) throw PlanArgumentError("plan: N must be at least 1");
  if (sampleSize < 1 || sampleSize > populationSize) {
    throw PlanArgumentError("plan: the sample size n must lie between 1 and N");
  }
}

void requireValidPlan(const SamplingPlan& plan) {
  requireValidSizes(plan.populationSize, plan.sampleSize);
  if (plan.boundary == nullptr) throw PlanArgumentError("plan: no boundary");
}

void requireValidMarkedCount(std::int32_t populationSize, std::int32_t markedCount) {
  if (markedCount < 0 || markedCount > populationSize) {
    throw PlanArgumentError("plan: every K must lie between 0 and N");
  }
}

}  // namespace

PlanFault checkSampleSize(std::int32_t populationSize, double sampleSize) {
  return inStandardFpEnvironment([&] {
    return isWholeIn(sampleSize, 1.0, static_cast<double>(populationSize))
               ? PlanFault::none
               : PlanFault::sampleSizeOutOfRange;
  });
}

PlanFault checkMarkedCounts(std::int32_t populationSize, const double* markedCounts,
                            std::size_t count) {
  if (count == 0) return PlanFault::noMarkedCounts;
  return inStandardFpEnvironment([&] {
    for (std::size_t k = 0; k < count; ++k) {
      if (!isWholeIn(markedCounts[k], 0.0, static_cast<double>(populationSize))) {
        return PlanFault::markedCountOutOfRange;
      }
    }
    return PlanFault::none;
  });
}

PlanFault checkGridCount(double count) {
  return inStandardFpEnvironment([&] {
    return isWholeIn(count, 2.0, 2147483647.0) ? PlanFault::none : PlanFault::gridTooSmall;
  });
}

std::vector<std::int32_t> everyMarkedCount(std::int32_t populationSize) {
  std::vector<std::int32_t> counts;
  if (populationSize < 0) return counts;
  counts.reserve(static_cast<std::size_t>(populationSize) + 1);
  for (std::int32_t k = 0; k <= populationSize; ++k) {
    counts.push_back(k);
    if (k == populationSize) break;  // k + 1 would overflow at the largest N
  }
  return counts;
}

std::vector<std::int32_t> markedCountGrid(std::int32_t populationSize, std::int32_t count) {
  if (count < 2) throw PlanArgumentError("plan: an even grid of K needs at least 2 points");
  if (static_cast<std::int64_t>(count) > static_cast<std::int64_t>(populationSize) + 1) {
    return everyMarkedCount(populationSize);
  }
  // Whole-number arithmetic: j N / (count - 1), halves rounded up.
  const std::int64_t steps = count - 1;
  std::vector<std::int32_t> counts;
  counts.reserve(static_cast<std::size_t>(count));
  for (std::int64_t j = 0; j <= steps; ++j) {
    const std::int64_t product = j * populationSize;
    const std::int64_t quotient = product / steps;
    const std::int64_t remainder = product % steps;
    counts.push_back(static_cast<std::int32_t>(quotient + (2 * remainder >= steps ? 1 : 0)));
  }
  return counts;
}

PlanPoint planPointAt(SamplingPlan plan, std::int32_t markedCount, double* crossingByDraw) {
  requireValidPlan(plan);
  requireValidMarkedCount(plan.populationSize, markedCount);
  return inStandardFpEnvironment([&] {
    RecursionBuffers buffers;
    return runPlanRecursion(plan, largestReachedCount(plan), markedCount, buffers, crossingByDraw);
  });
}

namespace {

// One call of planCurve, shared by its threads.
struct CurveJob {
  const SamplingPlan* plan;
  std::int32_t reachedCount;
  const std::int32_t* markedCounts;
  std::size_t count;
  PlanPoint* points;
  std::atomic<std::size_t> nextIndex{0};
  std::atomic<bool> outOfMemory{false};
};

// Each thread takes the next K not yet taken until none is left. Every K is
// computed by one thread alone, the same way whichever thread it is, so the
// results do not depend on the number of threads.
void* computeCurvePoints(void* argument) {
  CurveJob& job = *static_cast<CurveJob*>(argument);
  // A thread has a floating-point environment of its own.
  FpEnvironment threadCaller;
  enterStandardFpEnvironment(threadCaller);
  try {
    RecursionBuffers buffers;
    for (;;) {
      const std::size_t index = job.nextIndex.fetch_add(1);
      if (index >= job.count) break;
      job.points[index] =
          runPlanRecursion(*job.plan, job.reachedCount, job.markedCounts[index], buffers, nullptr);
    }
  } catch (...) {
    // The recursion fails only for want of memory for its buffers (a
    // bad_alloc, or a length_error on IA-32 past half the address space).
    // The other threads stop after their current K.
    job.outOfMemory.store(true);
    job.nextIndex.store(job.count);
  }
  restoreFpEnvironment(threadCaller);
  return nullptr;
}

unsigned processorCount() {
  cpu_set_t processors;
  if (sched_getaffinity(0, sizeof processors, &processors) == 0) {
    const int count = CPU_COUNT(&processors);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace

void planCurve(SamplingPlan plan, const std::int32_t* markedCounts, std::size_t count,
               PlanPoint* points, unsigned threadCount) {
  requireValidPlan(plan);
  for (std::size_t k = 0; k < count; ++k) {
    requireValidMarkedCount(plan.populationSize, markedCounts[k]);
  }
  if (count == 0) return;

  inStandardFpEnvironment([&] {
    CurveJob job;
    job.plan = &plan;
    job.reachedCount = largestReachedCount(plan);
    job.markedCounts = markedCounts;
    job.count = count;
    job.points = points;

    unsigned threads = threadCount != 0 ? threadCount : processorCount();
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    // POSIX threads rather than std::thread, which would tie the plug-ins to
    // a newer C++ runtime than they may ask of a host.
    std::vector<pthread_t> helpers;
    helpers.reserve(threads > 0 ? threads - 1 : 0);
    for (unsigned helper = 1; helper < threads; ++helper) {
      pthread_t thread;
      // When no more threads can be had, those there are do the work.
      if (pthread_create(&thread, nullptr, computeCurvePoints, &job) != 0) break;
      helpers.push_back(thread);
    }
    computeCurvePoints(&job);
    for (pthread_t thread : helpers) pthread_join(thread, nullptr);
    if (job.outOfMemory.load()) throw std::bad_alloc();
  });
}

std::vector<PlanPoint> planForBoundary(BoundaryParams params, std::int32_t sampleSize,
                                       const std::vector<std::int32_t>& markedCounts,
                                       std::vector<double>* boundary, unsigned threadCount) {
  // Checked before the boundary, whose cost grows with N squared.
  requireValidSizes(params.populationSize, sampleSize);
  for (std::int32_t k : markedCounts) requireValidMarkedCount(params.populationSize, k);

  std::vector<double> values(static_cast<std::size_t>(params.populationSize));
  computeBoundary(params, values.data());
  SamplingPlan plan;
  plan.populationSize = params.populationSize;
  plan.boundary = values.data();
  plan.sampleSize = sampleSize;
  std::vector<PlanPoint> points(markedCounts.size());
  planCurve(plan, markedCounts.data(), markedCounts.size(), points.data(), threadCount);
  if (boundary != nullptr) *boundary = std::move(values);
  return points;
}

}  // namespace ornivel

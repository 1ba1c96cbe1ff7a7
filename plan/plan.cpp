#include "ornivel/plan.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <type_traits>

#include "ornivel/fp_environment.h"
#include "ornivel/heap_array.h"
#include "plan_recursion.h"
#include "plan_shared.h"

namespace ornivel {

namespace {

// Runs work in the standard floating-point environment and gives the
// caller's back afterwards, also when work throws; returns what work does.
template <typename Work>
auto inStandardFpEnvironment(Work work) -> decltype(work()) {
  if constexpr (std::is_void_v<decltype(work())>) {
    runInStandardFpEnvironment(work);
  } else {
    decltype(work()) result{};
    runInStandardFpEnvironment([&] { result = work(); });
    return result;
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

}  // namespace

void requireValidPlan(const SamplingPlan& plan) {
  requireValidSizes(plan.populationSize, plan.sampleSize);
  if (plan.boundary == nullptr) throw PlanArgumentError("plan: no boundary");
}

void requireValidMarkedCount(std::int32_t populationSize, std::int32_t markedCount) {
  if (markedCount < 0 || markedCount > populationSize) {
    throw PlanArgumentError("plan: every K must lie between 0 and N");
  }
}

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
  runInStandardFpEnvironment([&job] {
    try {
      RecursionBuffers buffers;
      for (;;) {
        const std::size_t index = job.nextIndex.fetch_add(1);
        if (index >= job.count) break;
        job.points[index] = runPlanRecursion(*job.plan, job.reachedCount, job.markedCounts[index],
                                             buffers, nullptr);
      }
    } catch (...) {
      // The recursion fails only for want of memory for its buffers (a
      // bad_alloc, or a length_error on IA-32 past half the address space).
      // The other threads stop after their current K.
      job.outOfMemory.store(true);
      job.nextIndex.store(job.count);
    }
  });
  return nullptr;
}

}  // namespace

unsigned processorCount() {
  cpu_set_t processors;
  if (sched_getaffinity(0, sizeof processors, &processors) == 0) {
    const int count = CPU_COUNT(&processors);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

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
    HeapArray<pthread_t> helpers(threads > 0 ? threads - 1 : 0);
    std::size_t started = 0;
    while (started < helpers.size()) {
      // When no more threads can be had, those there are do the work.
      if (pthread_create(&helpers[started], nullptr, computeCurvePoints, &job) != 0) break;
      ++started;
    }
    computeCurvePoints(&job);
    for (std::size_t helper = 0; helper < started; ++helper) pthread_join(helpers[helper], nullptr);
    if (job.outOfMemory.load()) throw std::bad_alloc();
  });
}

}  // namespace ornivel

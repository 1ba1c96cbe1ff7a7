/*
 * Runs the boundary and split computations in the standard floating-point environment and gives
 * the caller's environment back afterwards, including when computeBoundary throws.
 */
#include "ornivel/boundary.h"

#include "guarded_computation.h"
#include "ornivel/fp_environment.h"

namespace ornivel {

void computeBoundary(BoundaryParams params, double* boundary) {
  FpEnvironment caller;
  enterStandardFpEnvironment(caller);
  try {
    computeBoundaryInStandardEnvironment(params, boundary);
  } catch (...) {
    // Allocating the posterior table can throw, so the environment is restored before the
    // exception goes on.
    restoreFpEnvironment(caller);
    throw;
  }
  restoreFpEnvironment(caller);
}

double splitProduct(std::int32_t populationSize, double limitPercent) {
  FpEnvironment caller;
  enterStandardFpEnvironment(caller);
  const double product = splitProductInStandardEnvironment(populationSize, limitPercent);
  restoreFpEnvironment(caller);
  return product;
}

}  // namespace ornivel

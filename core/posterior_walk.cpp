#include "posterior_walk.h"

#include "band_walk.h"

namespace ornivel {

void walkPosterior(const WalkStart& start, Extended* q, double* boundary) {
  BandWalkHooks hooks;
  walkBand(start, q, boundary, hooks);
}

}  // namespace ornivel

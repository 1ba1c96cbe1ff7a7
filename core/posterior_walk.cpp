#include "posterior_walk.h"

#include "window_walk.h"

namespace ornivel {

// The window walk, which hands over to the band walk wherever its proof does
// not hold (a prior entry that is negative or not finite, a normaliser that
// is not positive and finite).
void walkPosterior(const WalkStart& start, Extended* q, double* boundary) {
  walkWindow(start, q, boundary);
}

}  // namespace ornivel

/*
 * Instantiates the header's walk template with the default hooks and NoProgress.
 */
#include "window_walk.h"

namespace ornivel {

void walkWindow(const WalkStart& start, Extended* table, double* boundary) {
  WindowWalkHooks hooks;
  walkWindow(start, table, boundary, hooks);
}

}  // namespace ornivel

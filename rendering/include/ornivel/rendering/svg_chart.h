// The boundary as a self-contained SVG step chart: sample size across, the
// marked count up, the split count c + 1 as a reference line, the line where
// every draw is marked, axis labels and the inputs in the title.
#pragma once

#include <string>

#include "ornivel/rendering/shown_inputs.h"

namespace ornivel_rendering {

// The plot area's place in the picture and the data range it spans, written
// into the SVG as attributes of the element with id "plot-area" so that a
// picture test can find the staircase's pixels.
struct ChartFrame {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  double sizeMax = 0.0;   // sample size at the right edge (N)
  double countMax = 0.0;  // marked count at the top edge
};

std::string svgChart(const BoundaryInputs& inputs, const double* boundary);

}  // namespace ornivel_rendering

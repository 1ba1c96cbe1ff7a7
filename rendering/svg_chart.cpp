/*
 * Draws an acceptance boundary as a self-contained SVG: a staircase of marked counts over sample
 * sizes, a dashed line at c + 1, shading where a count exceeds the items drawn, and a legend.
 * svgChart gets the steps from boundarySteps, fixes the scale from their highest value, and maps
 * data to pixels through two small functions that the shapes share. SVG paints in document order,
 * so the order in which strings are appended decides what covers what. StepPath shortens the
 * staircase by merging moves on a grid of tenths of a pixel.
 */
#include "ornivel/rendering/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ornivel/rendering/boundary_steps.h"
#include "ornivel/rendering/number_text.h"
#include "ornivel/rendering/svg_writing.h"

namespace ornivel_rendering {

namespace {

constexpr double kPictureWidth = 800.0;
// The height adds up from the frame set in svgChart: 64 above the plot, 372 for the plot and 114
// below it for ticks, axis name and legend.
constexpr double kPictureHeight = 550.0;
constexpr const char* kFont = "DejaVu Sans, Verdana, Arial, sans-serif";
constexpr const char* kStepColour = "#1f5fa8";
constexpr const char* kSplitColour = "#c0392b";
constexpr const char* kUnreachableColour = "#ececec";

// A path of horizontal and vertical moves on a grid of tenths of a pixel:
// moves that round to nothing are dropped and moves in the same direction
// merge, so a boundary with 100,000 steps draws as a few thousand segments.
class StepPath {
 public:
  // Must be called before any move: it sets the position that later moves are compared with and
  // replaces the text of the path.
  void start(double x, double y) {
    x_ = std::lround(x * 10.0);
    y_ = std::lround(y * 10.0);
    path_ = "M" + tenths(x_) + " " + tenths(y_);
  }
  // Targets are absolute and rounded one by one, so rounding errors do not add up along a boundary
  // with many steps.
  void horizontal(double x) { move(std::lround(x * 10.0), 'H', &x_); }
  void vertical(double y) { move(std::lround(y * 10.0), 'V', &y_); }
  // The last move is still waiting at this point, so without the flush the staircase would lose
  // its final segment.
  std::string text() {
    flush();
    return path_;
  }

 private:
  // Prints a whole number of tenths without floating point: 123 gives "12.3" and -15 gives "-1.5".
  static std::string tenths(long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%ld", value / 10, std::labs(value % 10));
    // Between -9 and -1 the quotient is 0 and loses its sign, so the minus is put back: -5 must
    // give "-0.5".
    if (value < 0 && value > -10) return std::string("-") + text;
    return text;
  }
  void move(long to, char kind, long* at) {
    // Returning before the direction check matters: a vertical move too small to show does not end
    // the horizontal run around it, so that run still merges into one segment.
    if (to == *at) return;
    if (pendingKind_ != kind) flush();
    pendingKind_ = kind;
    *at = to;
    // Only the latest target of a run is kept, so horizontal moves to 10, 20 and 30 are written as
    // a single H30.0.
    pendingTo_ = to;
  }
  void flush() {
    if (pendingKind_ == 0) return;
    path_ += pendingKind_;
    path_ += tenths(pendingTo_);
    pendingKind_ = 0;
  }

  long x_ = 0;
  long y_ = 0;
  // The move not yet written, 'H' or 'V', with 0 meaning that none is waiting. x_ and y_ already
  // include that move.
  char pendingKind_ = 0;
  long pendingTo_ = 0;
  std::string path_;
};

}  // namespace

std::string svgChart(const BoundaryInputs& inputs, const double* boundary) {
  const std::int32_t n = inputs.populationSize;
  const std::int32_t c = inputs.splitCount;
  const std::vector<BoundaryStep> steps = boundarySteps(boundary, n);
  // Starting from c + 1 keeps the dashed reference line inside the picture even if no step reached
  // that height.
  double highest = c + 1.0;
  for (const BoundaryStep& step : steps)
    highest = std::max({highest, step.firstValue, step.lastValue()});

  ChartFrame frame;
  frame.left = 80.0;
  frame.top = 64.0;
  frame.width = kPictureWidth - frame.left - 40.0;
  frame.height = 372.0;  // below it the ticks, the axis's name and the legend
  frame.sizeMax = n;
  // About 8 % of headroom, rounded up to a whole count: 12 becomes 12.96 and then 13. The minimum
  // of 1 keeps the scale from collapsing when the highest value is 0, as with c = -1.
  frame.countMax = std::max(1.0, std::ceil(highest * 1.08));
  // The axis starts slightly below zero so that a staircase running at count 0 is drawn clear of
  // the bottom edge, where the clip path would cut half its stroke.
  frame.countMin = -0.03 * frame.countMax;
  // Sample size i is drawn centred on i, from i - 1/2 to i + 1/2.
  const auto xAt = [&](double size) {
    // Size 0.5 maps to the left edge and N + 0.5 to the right one. With N = 100 each size is 6.8
    // pixels wide, so size 1 spans 80 to 86.8.
    return frame.left + (size - 0.5) / frame.sizeMax * frame.width;
  };
  const auto yAt = [&](double count) {
    // Counts grow upwards while SVG's y grows downwards: countMin lands on the bottom edge and
    // countMax on the top.
    return frame.top + frame.height -
           (count - frame.countMin) / (frame.countMax - frame.countMin) * frame.height;
  };

  const std::string title = "Ornivel boundary: N = " + std::to_string(n) + ", limit " +
                            shortestText(inputs.limitPercent) + " % (c = " + std::to_string(c) +
                            "), odds " + shortestText(inputs.oddsPercent) +
                            (std::isnan(inputs.oddsPercent) ? "" : " %") + ", " + priorName(inputs);
  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + oneDecimal(kPictureWidth) +
         "\" height=\"" + oneDecimal(kPictureHeight) + "\" viewBox=\"0 0 " +
         oneDecimal(kPictureWidth) + " " + oneDecimal(kPictureHeight) + "\" font-family=\"" +
         kFont + "\">\n";
  svg += "<title>" + xmlText(title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + oneDecimal(kPictureWidth / 2) + "\" y=\"26\"" +
         titleFontSize(title, 15, kPictureWidth - 20) + " text-anchor=\"middle\">" +
         xmlText(title) + "</text>\n";
  svg += "<text x=\"" + oneDecimal(kPictureWidth / 2) +
         "\" y=\"46\" font-size=\"12\" fill=\"#444\" text-anchor=\"middle\">accept the excess "
         "range K &gt; " +
         std::to_string(c) + " once the items drawn hold this many marked items</text>\n";

  // The shading first; ticks and grid over it, the lines over those.
  svg += "<clipPath id=\"plot-clip\"><rect x=\"" + oneDecimal(frame.left) + "\" y=\"" +
         oneDecimal(frame.top) + "\" width=\"" + oneDecimal(frame.width) + "\" height=\"" +
         oneDecimal(frame.height) + "\"/></clipPath>\n";
  svg += "<g clip-path=\"url(#plot-clip)\">\n";
  // Above marked = drawn a count is not reachable yet: at sample size i,
  // drawn from i - 1/2 to i + 1/2, every count above i, shaded from i + 1/2
  // up, so that a count that is reachable never sits in the shade. Where a
  // sample size is narrower than two pixels the steps merge into their
  // diagonal.
  std::string shade = oneDecimal(xAt(0.5)) + "," + oneDecimal(yAt(frame.countMax));
  // The plot is 680 pixels wide, so individual steps are drawn for N up to 340 and the diagonal
  // beyond that.
  if (frame.width / frame.sizeMax >= 2.0) {
    // Sizes whose lower shading edge would lie at or above the top of the plot are skipped, so the
    // loop ends early when countMax is small.
    for (std::int32_t size = 1; size <= n && size + 0.5 < frame.countMax; ++size) {
      shade += " " + oneDecimal(xAt(size - 0.5)) + "," + oneDecimal(yAt(size + 0.5)) + " " +
               oneDecimal(xAt(size + 0.5)) + "," + oneDecimal(yAt(size + 0.5));
    }
    const double last = std::min(frame.sizeMax, std::ceil(frame.countMax - 0.5));
    shade += " " + oneDecimal(xAt(last + 0.5)) + "," + oneDecimal(yAt(frame.countMax));
  } else {
    // The diagonal follows count = size + 1/2, the middle of the steps it replaces, until it meets
    // either the top of the plot or size N.
    const double corner = std::min(frame.sizeMax + 0.5, frame.countMax);
    shade += " " + oneDecimal(xAt(0.5)) + "," + oneDecimal(yAt(1.0)) + " " +
             oneDecimal(xAt(corner - 0.5)) + "," + oneDecimal(yAt(corner)) + " " +
             oneDecimal(xAt(corner - 0.5)) + "," + oneDecimal(yAt(frame.countMax));
  }
  svg += "<polygon points=\"" + shade + "\" fill=\"" + kUnreachableColour + "\"/>\n";
  svg += "</g>\n";
  svg += "<g font-size=\"12\" fill=\"#333\">\n";
  const double sizeStep = tickStep(frame.sizeMax);
  // Starts at one step rather than at 0, because no sample size 0 is drawn; the count axis below
  // does begin at 0.
  for (double size = sizeStep; size <= frame.sizeMax; size += sizeStep) {
    const std::string x = oneDecimal(xAt(size));
    svg += "<line x1=\"" + x + "\" y1=\"" + oneDecimal(frame.top + frame.height) + "\" x2=\"" + x +
           "\" y2=\"" + oneDecimal(frame.top + frame.height + 5) + "\" stroke=\"#333\"/>";
    svg += "<text x=\"" + x + "\" y=\"" + oneDecimal(frame.top + frame.height + 19) +
           "\" text-anchor=\"middle\">" + tickLabel(size) + "</text>\n";
  }
  const double countStep = tickStep(frame.countMax);
  for (double count = 0.0; count <= frame.countMax; count += countStep) {
    const std::string y = oneDecimal(yAt(count));
    // The grid line begins one pixel inside the frame and is light, while the dark tick next to it
    // lies outside the plot.
    svg += "<line x1=\"" + oneDecimal(frame.left + 1) + "\" y1=\"" + y + "\" x2=\"" +
           oneDecimal(frame.left + frame.width) + "\" y2=\"" + y + "\" stroke=\"#e4e4e4\"/>";
    svg += "<line x1=\"" + oneDecimal(frame.left - 5) + "\" y1=\"" + y + "\" x2=\"" +
           oneDecimal(frame.left) + "\" y2=\"" + y + "\" stroke=\"#333\"/>";
    svg += "<text x=\"" + oneDecimal(frame.left - 9) + "\" y=\"" + oneDecimal(yAt(count) + 4) +
           "\" text-anchor=\"end\">" + tickLabel(count) + "</text>\n";
  }
  svg += "</g>\n";
  svg += "<text x=\"" + oneDecimal(frame.left + frame.width / 2) + "\" y=\"" +
         oneDecimal(frame.top + frame.height + 42) +
         "\" font-size=\"13\" text-anchor=\"middle\">sample size (items drawn)</text>\n";
  svg += "<text transform=\"translate(22 " + oneDecimal(frame.top + frame.height / 2) +
         ") rotate(-90)\" font-size=\"13\" text-anchor=\"middle\">marked items</text>\n";

  svg += "<g clip-path=\"url(#plot-clip)\">\n";
  // The reference line is added before the staircase, so the boundary stays visible where the two
  // meet.
  const std::string splitY = oneDecimal(yAt(c + 1.0));
  svg += "<line x1=\"" + oneDecimal(frame.left) + "\" y1=\"" + splitY + "\" x2=\"" +
         oneDecimal(frame.left + frame.width) + "\" y2=\"" + splitY + "\" stroke=\"" +
         kSplitColour + "\" stroke-width=\"1.5\" stroke-dasharray=\"7 5\"/>\n";

  // The staircase.
  StepPath path;
  // Starts at the left edge, already at the first value, so the first vertical move of the loop
  // rounds to nothing and is dropped. steps must not be empty here, or front() is undefined.
  path.start(xAt(0.5), yAt(steps.front().firstValue));
  for (const BoundaryStep& step : steps) {
    if (step.flat) {
      // A flat step needs one rise and one run, however many sizes it covers, and ends half a size
      // past lastSize, where the next step begins.
      path.vertical(yAt(step.firstValue));
      path.horizontal(xAt(step.lastSize + 0.5));
    } else {
      // A rising step gains one marked item per draw, so each size gets its own stair: sizes 4 to
      // 6 from value 2 are drawn at 2, 3 and 4.
      for (std::int32_t size = step.firstSize; size <= step.lastSize; ++size) {
        path.vertical(yAt(step.firstValue + (size - step.firstSize)));
        path.horizontal(xAt(size + 0.5));
      }
    }
  }
  svg += "<path id=\"boundary\" d=\"" + path.text() + "\" fill=\"none\" stroke=\"" + kStepColour +
         "\" stroke-width=\"2.5\" stroke-linejoin=\"miter\"/>\n";
  svg += "</g>\n";

  // The plot area's frame, over what is drawn in it.
  svg += "<rect id=\"plot-area\" x=\"" + oneDecimal(frame.left) + "\" y=\"" +
         oneDecimal(frame.top) + "\" width=\"" + oneDecimal(frame.width) + "\" height=\"" +
         oneDecimal(frame.height) +
         "\" fill=\"none\" stroke=\"#333\" data-size-from=\"0.5\" data-size-to=\"" +
         std::to_string(n) + ".5" + "\" data-count-min=\"" + shortestText(frame.countMin) +
         "\" data-count-max=\"" + countText(frame.countMax) + "\"/>\n";

  // Legend, below the plot, where it covers nothing of it: the staircase
  // and the reference line side by side, the shading under them.
  const double legendX = frame.left;
  // This puts the legend's first row at y = 504. Its box runs from 492 to 536 and so stays within
  // the picture's height of 550.
  const double legendY = frame.top + frame.height + 68;
  svg += "<g font-size=\"12\">\n";
  // The rectangle has neither fill nor stroke and is invisible; its id and size only mark the area
  // that the legend occupies.
  svg += "<rect id=\"legend\" x=\"" + oneDecimal(legendX - 8) + "\" y=\"" +
         oneDecimal(legendY - 12) + "\" width=\"" + oneDecimal(frame.width + 16) +
         "\" height=\"44\" fill=\"none\"/>\n";
  svg += "<line x1=\"" + oneDecimal(legendX) + "\" y1=\"" + oneDecimal(legendY) + "\" x2=\"" +
         oneDecimal(legendX + 26) + "\" y2=\"" + oneDecimal(legendY) + "\" stroke=\"" +
         kStepColour + "\" stroke-width=\"2.5\"/><text x=\"" + oneDecimal(legendX + 32) +
         "\" y=\"" + oneDecimal(legendY + 4) + "\">marked count that accepts K &gt; " +
         std::to_string(c) + "</text>\n";
  // Half the plot width of 680, so the two line samples share the first row; the shading sample
  // goes on a second row below.
  const double secondX = legendX + 340;
  svg += "<line x1=\"" + oneDecimal(secondX) + "\" y1=\"" + oneDecimal(legendY) + "\" x2=\"" +
         oneDecimal(secondX + 26) + "\" y2=\"" + oneDecimal(legendY) + "\" stroke=\"" +
         kSplitColour + "\" stroke-width=\"1.5\" stroke-dasharray=\"7 5\"/><text x=\"" +
         oneDecimal(secondX + 32) + "\" y=\"" + oneDecimal(legendY + 4) +
         "\">c + 1 = " + std::to_string(c + 1) + ", the last value</text>\n";
  svg += "<rect x=\"" + oneDecimal(legendX) + "\" y=\"" + oneDecimal(legendY + 14) +
         "\" width=\"26\" height=\"12\" fill=\"" + kUnreachableColour +
         "\" stroke=\"#ccc\"/><text x=\"" + oneDecimal(legendX + 32) + "\" y=\"" +
         oneDecimal(legendY + 24) + "\">not reachable yet: more marked than drawn</text>\n";
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace ornivel_rendering

// Small pieces the SVG pictures are written with: coordinates
// with one decimal, text made safe for XML, and the spacing of axis ticks.
#ifndef ORNIVEL_RENDERING_SVG_WRITING_H
#define ORNIVEL_RENDERING_SVG_WRITING_H

#include <string>

namespace ornivel_rendering {

// A coordinate or length, to a tenth of a pixel.
std::string oneDecimal(double value);

// Text with the characters XML gives a meaning (& < > ") escaped.
std::string xmlText(const std::string& text);

// The font size of a picture's title line (' font-size="15"'). A title that
// would run wider than width (reckoned at 0.62 em a character, wider than
// DejaVu Sans' letters and digits) gets a smaller size, and a textLength
// that holds it to width, so that a long prior's words are not cut off at
// the picture's edges.
std::string titleFontSize(const std::string& title, int fontSize, double width);

// A whole-number tick label, with commas between thousands ("2,000"), as
// both pictures write them.
std::string tickLabel(double value);

// A tick spacing of 1, 2 or 5 times a power of ten that gives about six
// ticks over range, never below 1 (the axes count whole items).
double tickStep(double range);

}  // namespace ornivel_rendering

#endif  // ORNIVEL_RENDERING_SVG_WRITING_H

#pragma once

#include <string>
#include <vector>

// A text or a filled box of an SVG chart, as the room it takes on the page.
struct TextBoxT {
  std::string Text;  // empty for a box
  double Left, Right, Top, Bottom;
};

// The texts, their characters reckoned at 0.6 of the font's size each, which no sans face
// exceeds on average.
std::vector<TextBoxT> SvgTexts(const std::string& svg);

// The four-cornered polygons and closed outlines gnuplot draws boxes with (a calendar's cells).
std::vector<TextBoxT> SvgBoxes(const std::string& svg);

bool Overlap(const TextBoxT& a, const TextBoxT& b);

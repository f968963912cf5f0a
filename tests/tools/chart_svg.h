#pragma once

#include <string>
#include <vector>

// gnuplot's SVG charts read back: where their texts, key entries, shapes and frames are drawn.
// Positions are in pixels, y growing down the page.

// A text of an SVG chart, as the box it takes: its characters reckoned at 0.6 of the font's
// size each, which no sans face exceeds on average.
struct TextBoxT {
  std::string Text;
  double Left, Right, Top, Bottom;
};

std::vector<TextBoxT> SvgTexts(const std::string& svg);

// The four-cornered polygons and closed outlines gnuplot draws boxes with (a calendar's cells),
// as boxes with no text.
std::vector<TextBoxT> SvgBoxes(const std::string& svg);

bool Overlap(const TextBoxT& a, const TextBoxT& b);

struct SvgPointT {
  double X, Y;
};

// A line, a filled area or a point drawn in one colour, "rgb(224,123,0)".
struct SvgShapeT {
  enum KindT { Line, Fill, Point } Kind = Line;
  std::string Colour;
  bool Dashed = false;
  std::vector<SvgPointT> Points;  // a point's centre
  double Radius = 0;              // a point's
  double Left() const;
  double Right() const;
};

// One item of a plot command: its key entry's title ("" when it has none) and what it draws,
// its key sample first where it has one. Pieces of a line split by gnuplot come as one each.
struct SvgPlotT {
  std::string Title;
  TextBoxT TitleBox{};
  std::vector<SvgShapeT> Shapes;
};

std::vector<SvgPlotT> SvgPlotItems(const std::string& svg);

// The plot frames, one per panel.
struct SvgFrameT {
  double Left, Right, Top, Bottom;
};

std::vector<SvgFrameT> SvgFrames(const std::string& svg);

// "#e07b00" as the SVG writes it: "rgb(224,123,0)".
std::string SvgColour(const std::string& hex);

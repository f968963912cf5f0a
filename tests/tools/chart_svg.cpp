/*
 * Reads gnuplot's SVG output back by matching its markup with regular expressions, giving texts,
 * plot items, frames and boxes in pixel coordinates. SvgPlotItems cuts the SVG at each plot group
 * and passes each slice to SvgTexts for its title and to ShapesIn for its lines, fills and points.
 * SvgFrames and SvgBoxes scan the whole document. Overlap then compares any two boxes, such as two
 * texts or a text and a cell. The only shared state is the compiled patterns, which are static and
 * built on first use.
 */
#include "chart_svg.h"

#include <algorithm>
#include <cstdio>
#include <regex>

namespace {

// Strips spaces so that a colour attribute compares equal to SvgColour's form, which has none.
std::string WithoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

std::vector<SvgPointT> PointsOf(const std::string& text) {
  // Takes each "x,y" pair in order and skips the M and L letters between pairs.
  static const std::regex Point(R"(([0-9.]+),([0-9.]+))");
  std::vector<SvgPointT> points;
  for (std::sregex_iterator it(text.begin(), text.end(), Point), end; it != end; ++it)
    points.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  return points;
}

// The lines, fills and points of part of an SVG, in the order drawn. Frames (closed paths) and
// the white and grid lines gnuplot draws around a plot are none of them.
std::vector<SvgShapeT> ShapesIn(const std::string& part) {
  static const std::regex Shape(
      R"re(<path stroke='([^']*)'( stroke-dasharray='[^']*')?\s+d='([^']*)'|<polygon fill = '([^']*)'[^>]*points = '([^']*)'|<use xlink:href='#gpPt\d+' transform='translate\(([0-9.]+),([0-9.]+)\) scale\(([0-9.]+)\)' color='([^']*)')re");
  std::vector<SvgShapeT> shapes;
  for (std::sregex_iterator it(part.begin(), part.end(), Shape), end; it != end; ++it) {
    const std::smatch& m = *it;
    SvgShapeT shape;
    // Groups 1 to 3 belong to a path, 4 and 5 to a polygon, and 6 to 9 to a point marker, so the
    // branch is chosen by which group matched.
    if (m[3].matched) {
      // Closed paths are frames and boxes, which SvgFrames and SvgBoxes read instead.
      if (m[3].str().find('Z') != std::string::npos) continue;
      shape.Kind = SvgShapeT::Line;
      shape.Colour = WithoutSpaces(m[1]);
      shape.Dashed = m[2].matched;
      shape.Points = PointsOf(m[3]);
    } else if (m[5].matched) {
      shape.Kind = SvgShapeT::Fill;
      shape.Colour = WithoutSpaces(m[4]);
      shape.Points = PointsOf(m[5]);
    } else {
      shape.Kind = SvgShapeT::Point;
      shape.Colour = WithoutSpaces(m[9]);
      // A point is kept as its centre, with its scale as the radius that Left and Right widen by.
      shape.Points = {{std::stod(m[6]), std::stod(m[7])}};
      shape.Radius = std::stod(m[8]);
    }
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

}  // namespace

std::vector<TextBoxT> SvgTexts(const std::string& svg) {
  static const std::regex Text(
      R"re(<g transform="translate\(([0-9.]+),([0-9.]+)\)( rotate\(270\))?"[^>]*font-size="([0-9.]+)"[^>]*text-anchor="(\w+)">\s*<text>([^<]*)</text>)re");
  std::vector<TextBoxT> boxes;
  for (std::sregex_iterator it(svg.begin(), svg.end(), Text), end; it != end; ++it) {
    const std::string text = (*it)[6];
    // Texts that are empty or only spaces take no room and are dropped.
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    const double x = std::stod((*it)[1]);
    const double y = std::stod((*it)[2]);
    const double size = std::stod((*it)[4]);
    const std::string anchor = (*it)[5];
    const auto characters = static_cast<double>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    // For example, 10 characters at size 10 give a length of 60, and a "middle" anchor then spans
    // x-30 to x+30. The box reaches 0.75 of the size above the baseline and 0.25 below it. A
    // rotated text swaps the two axes.
    const double length = characters * 0.6 * size;
    const double start = anchor == "start" ? 0 : anchor == "middle" ? -length / 2 : -length;
    if ((*it)[3].matched)  // read upwards: the length runs up the page
      boxes.push_back({text, x - 0.75 * size, x + 0.25 * size, y - start - length, y - start});
    else
      boxes.push_back({text, x + start, x + start + length, y - 0.75 * size, y + 0.25 * size});
  }
  return boxes;
}

// Points must not be empty, since front() is read first. Radius is nonzero only for points.
double SvgShapeT::Left() const {
  double left = Points.front().X;
  for (const SvgPointT& p : Points) left = std::min(left, p.X);
  return left - Radius;
}

double SvgShapeT::Right() const {
  double right = Points.front().X;
  for (const SvgPointT& p : Points) right = std::max(right, p.X);
  return right + Radius;
}

// gnuplot puts each item in <g id="gnuplot_plot_N">, which its closing tags end as no inner
// group's do.
std::vector<SvgPlotT> SvgPlotItems(const std::string& svg) {
  std::vector<SvgPlotT> plots;
  const std::string mark = "<g id=\"gnuplot_plot_";
  for (size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    // The first such closing after the mark ends the item. If none is found, the slice runs to the
    // end of the SVG.
    const size_t end = svg.find("</g>\n\t</g>", at);
    const std::string part = svg.substr(at, end == std::string::npos ? std::string::npos : end - at);
    SvgPlotT plot;
    const std::vector<TextBoxT> texts = SvgTexts(part);
    // The item's first text is its key entry. Items with no text keep an empty title and a zeroed
    // box.
    if (!texts.empty()) {
      plot.Title = texts.front().Text;
      plot.TitleBox = texts.front();
    }
    plot.Shapes = ShapesIn(part);
    plots.push_back(std::move(plot));
  }
  return plots;
}

std::vector<SvgFrameT> SvgFrames(const std::string& svg) {
  static const std::regex Frame(
      R"(d='M([0-9.]+),([0-9.]+) L[0-9.]+,([0-9.]+) L([0-9.]+),[0-9.]+ L[0-9.]+,[0-9.]+ L[0-9.]+,[0-9.]+ Z)");
  std::vector<SvgFrameT> frames;
  for (std::sregex_iterator it(svg.begin(), svg.end(), Frame), end; it != end; ++it) {
    // The path runs from the top-left corner down to the bottom-left, then across, so the M pair
    // gives Left and Top, the first L's y gives Bottom and the second L's x gives Right.
    const SvgFrameT frame{std::stod((*it)[1]), std::stod((*it)[4]), std::stod((*it)[2]), std::stod((*it)[3])};
    const bool known = std::any_of(frames.begin(), frames.end(), [&](const SvgFrameT& f) {
      return f.Left == frame.Left && f.Top == frame.Top && f.Right == frame.Right && f.Bottom == frame.Bottom;
    });
    if (!known) frames.push_back(frame);
  }
  return frames;
}

std::string SvgColour(const std::string& hex) {
  unsigned red = 0;
  unsigned green = 0;
  unsigned blue = 0;
  // "#e07b00" gives 224, 123 and 0. Any channel left unread by a malformed string stays 0.
  std::sscanf(hex.c_str(), "#%2x%2x%2x", &red, &green, &blue);
  return "rgb(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + ")";
}

std::vector<TextBoxT> SvgBoxes(const std::string& svg) {
  static const std::regex Polygon(R"(<polygon [^>]*points = '([^']*)')");
  static const std::regex Outline(R"(<path [^>]*d='(M[0-9.,L ]+Z) *')");
  static const std::regex Corner(R"(([0-9.]+),([0-9.]+))");
  std::vector<TextBoxT> boxes;
  for (const std::regex* shape : {&Polygon, &Outline}) {
    for (std::sregex_iterator it(svg.begin(), svg.end(), *shape), end; it != end; ++it) {
      const std::string points = (*it)[1];
      // The edges start inverted so that the first corner sets all four.
      TextBoxT box{"", 1e9, -1e9, 1e9, -1e9};
      int corners = 0;
      for (std::sregex_iterator c(points.begin(), points.end(), Corner); c != end; ++c, ++corners) {
        box.Left = std::min(box.Left, std::stod((*c)[1]));
        box.Right = std::max(box.Right, std::stod((*c)[1]));
        box.Top = std::min(box.Top, std::stod((*c)[2]));
        box.Bottom = std::max(box.Bottom, std::stod((*c)[2]));
      }
      // Four or five corner pairs keep a rectangle whether or not its first corner is repeated at
      // the end.
      if (corners == 4 || corners == 5) boxes.push_back(box);
    }
  }
  return boxes;
}

bool Overlap(const TextBoxT& a, const TextBoxT& b) {
  // Boxes that only share an edge do not count as overlapping.
  return !(a.Right <= b.Left || b.Right <= a.Left || a.Bottom <= b.Top || b.Bottom <= a.Top);
}

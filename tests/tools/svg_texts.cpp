/*
 * Turns gnuplot SVG into page boxes for text labels and filled rectangles by regex matching, so
 * tests can check with Overlap that labels do not collide. Text widths are estimated from
 * character counts, not measured.
 */
#include "svg_texts.h"

#include <algorithm>
#include <regex>

std::vector<TextBoxT> SvgTexts(const std::string& svg) {
  static const std::regex Text(
      R"re(<g transform="translate\(([0-9.]+),([0-9.]+)\)( rotate\(270\))?"[^>]*font-size="([0-9.]+)"[^>]*text-anchor="(\w+)">\s*<text>([^<]*)</text>)re");
  std::vector<TextBoxT> boxes;
  for (std::sregex_iterator it(svg.begin(), svg.end(), Text), end; it != end; ++it) {
    const std::string text = (*it)[6];
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    const double x = std::stod((*it)[1]);
    const double y = std::stod((*it)[2]);
    const double size = std::stod((*it)[4]);
    const std::string anchor = (*it)[5];
    // Counts code points rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx), so
    // "µg" counts as 2.
    const auto characters = static_cast<double>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    // E.g. five characters at size 10 are 30 wide; anchored middle, start is -15 and the box spans
    // x-15 to x+15 and y-7.5 to y+2.5.
    const double length = characters * 0.6 * size;
    const double start = anchor == "start" ? 0 : anchor == "middle" ? -length / 2 : -length;
    if ((*it)[3].matched)  // read upwards: the length runs up the page
      boxes.push_back({text, x - 0.75 * size, x + 0.25 * size, y - start - length, y - start});
    else
      boxes.push_back({text, x + start, x + start + length, y - 0.75 * size, y + 0.25 * size});
  }
  return boxes;
}

std::vector<TextBoxT> SvgBoxes(const std::string& svg) {
  static const std::regex Polygon(R"(<polygon [^>]*points = '([^']*)')");
  static const std::regex Outline(R"(<path [^>]*d='(M[0-9.,L ]+Z) *')");
  static const std::regex Corner(R"(([0-9.]+),([0-9.]+))");
  std::vector<TextBoxT> boxes;
  for (const std::regex* shape : {&Polygon, &Outline}) {
    for (std::sregex_iterator it(svg.begin(), svg.end(), *shape), end; it != end; ++it) {
      const std::string points = (*it)[1];
      // Starting from inverted extremes lets the first corner set every side.
      TextBoxT box{"", 1e9, -1e9, 1e9, -1e9};
      int corners = 0;
      for (std::sregex_iterator c(points.begin(), points.end(), Corner); c != end; ++c, ++corners) {
        box.Left = std::min(box.Left, std::stod((*c)[1]));
        box.Right = std::max(box.Right, std::stod((*c)[1]));
        box.Top = std::min(box.Top, std::stod((*c)[2]));
        box.Bottom = std::max(box.Bottom, std::stod((*c)[2]));
      }
      // Counts coordinate pairs: four, or five when the outline repeats its first corner to close.
      if (corners == 4 || corners == 5) boxes.push_back(box);
    }
  }
  return boxes;
}

bool Overlap(const TextBoxT& a, const TextBoxT& b) {
  // Edges that only touch are not an overlap.
  return !(a.Right <= b.Left || b.Right <= a.Left || a.Bottom <= b.Top || b.Bottom <= a.Top);
}

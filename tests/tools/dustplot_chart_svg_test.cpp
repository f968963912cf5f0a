#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart_svg.h"
#include "child_process.h"
#include "dustlog_output.h"
#include "fixture_log.h"
#include "temp_dir.h"

// dustplot's time charts drawn by gnuplot as SVG and read back: where the key's entries, the
// guidelines and the points stand.

namespace {

constexpr double LabelLine = 15;  // pixels from a text's baseline to the next line's

class ChartSvg : public testing::Test {
protected:
  void SetUp() override {
    if (!FindProgram("gnuplot")) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  }

  // The SVG dustplot draws of args; empty when it fails.
  std::string Draw(std::vector<std::string> args) {
    const std::string chart = Dir.Path("chart.svg");
    args.insert(args.end(), {"-o", chart});
    LaunchT launch;
    launch.Argv = TargetCommand(DUSTPLOT_BIN);
    launch.Argv.insert(launch.Argv.end(), args.begin(), args.end());
    const ResultT run = RunProcess(launch);
    EXPECT_EQ(run.ExitCode(), 0) << testing::PrintToString(args) << run.Err;
    EXPECT_EQ(run.Err, "") << testing::PrintToString(args) << ": gnuplot warned";
    return run.ExitCode() == 0 ? ReadFile(chart) : "";
  }

  TempDir Dir;
};

// The key's entries, each with its sample, row by row (by the title's baseline).
std::map<double, std::vector<SvgPlotT>> KeyRows(const std::string& svg) {
  std::map<double, std::vector<SvgPlotT>> rows;
  for (const SvgPlotT& plot : SvgPlotItems(svg))
    if (!plot.Title.empty() && !plot.Shapes.empty()) rows[plot.TitleBox.Bottom].push_back(plot);
  for (auto& [y, row] : rows)
    std::sort(row.begin(), row.end(), [](const SvgPlotT& a, const SvgPlotT& b) {
      return a.Shapes.front().Left() < b.Shapes.front().Left();
    });
  return rows;
}

// A key read across goes sample, title, sample, title: each sample must stand clearly nearer its
// own title than the title before it, or a line reads as the previous one's.
TEST_F(ChartSvg, EachKeySampleStandsByItsOwnTitle) {
  const std::string twoDays = Dir.Write("two-days.log", FixtureLog({2024, 3, 5, 7, 13, 1}, 2 * 288));
  const std::string weeks = Dir.Write("weeks.log", FixtureLog({2024, 3, 4, 0, 0, 0}, 21 * 288));
  const std::string year = Dir.Write("year.log", FixtureLog({2024, 1, 1, 0, 0, 0}, 365 * 288));
  const std::vector<std::string> cases[] = {
      {twoDays},
      {twoDays, "--size", "640x480", "--counts"},
      {weeks},
      {year},
      {year, "--size", "640x360"},
      {"--compare", twoDays, weeks, "--size", "640x360"},
  };
  for (const std::vector<std::string>& args : cases) {
    const std::string what = testing::PrintToString(args);
    int pairs = 0;
    for (const auto& [y, row] : KeyRows(Draw(args))) {
      for (size_t i = 0; i + 1 < row.size(); ++i) {
        const SvgPlotT& entry = row[i];
        const double own = entry.TitleBox.Left - entry.Shapes.front().Right();
        const double next = row[i + 1].Shapes.front().Left() - entry.TitleBox.Right;
        EXPECT_GT(own, 0) << what << ": " << entry.Title;
        EXPECT_GT(next, 2 * own) << what << ": after \"" << entry.Title << "\"";
        ++pairs;
      }
    }
    EXPECT_GT(pairs, 0) << what << ": no key row of two entries";
  }
}

bool Apart(const TextBoxT& a, const TextBoxT& b) {
  return a.Right <= b.Left || b.Right <= a.Left || a.Bottom <= b.Top || b.Bottom <= a.Top;
}

const TextBoxT* FindText(const std::vector<TextBoxT>& boxes, const std::string& text) {
  const auto at = std::find_if(boxes.begin(), boxes.end(), [&](const TextBoxT& b) { return b.Text == text; });
  return at == boxes.end() ? nullptr : &*at;
}

// The heights of the dashed or dotted level lines across the plot.
std::vector<double> LevelLines(const std::string& svg) {
  const std::vector<SvgFrameT> frames = SvgFrames(svg);
  std::vector<double> ys;
  if (frames.empty()) return ys;
  const double width = frames.front().Right - frames.front().Left;
  for (const SvgPlotT& plot : SvgPlotItems(svg)) {
    for (const SvgShapeT& shape : plot.Shapes) {
      const bool level = std::all_of(shape.Points.begin(), shape.Points.end(),
                                     [&](const SvgPointT& p) { return p.Y == shape.Points.front().Y; });
      if (shape.Kind == SvgShapeT::Line && shape.Dashed && level &&
          shape.Right() - shape.Left() > 0.9 * width)
        ys.push_back(shape.Points.front().Y);
    }
  }
  std::sort(ys.begin(), ys.end());
  return ys;
}

// Over a year the annual PM10 level lies on PM2.5's 24-hour one, at 15: one line, drawn once,
// and a label for each guideline on it.
TEST_F(ChartSvg, GuidelinesOnOneLevelShareALineAndEachHaveALabel) {
  const std::string year = Dir.Write("year.log", FixtureLog({2024, 1, 1, 0, 0, 0}, 365 * 288));
  for (const std::vector<std::string>& args : {std::vector<std::string>{year}, {year, "--size", "640x360"}}) {
    const std::string what = testing::PrintToString(args);
    const std::string svg = Draw(args);
    const std::vector<TextBoxT> texts = SvgTexts(svg);
    const TextBoxT* daily = FindText(texts, "PM2.5: 15 µg/m³");
    const TextBoxT* annual = FindText(texts, "PM10: 15 µg/m³");
    ASSERT_NE(daily, nullptr) << what;
    ASSERT_NE(annual, nullptr) << what;
    EXPECT_NE(FindText(texts, "WHO annual guideline"), nullptr) << what;
    EXPECT_TRUE(Apart(*daily, *annual)) << what;
    // The annual PM2.5 level (5), the shared one (15) and PM10's 24-hour one (45).
    const std::vector<double> ys = LevelLines(svg);
    EXPECT_EQ(ys.size(), 3u) << what;
    EXPECT_TRUE(std::adjacent_find(ys.begin(), ys.end()) == ys.end()) << what << ": two lines on one level";
  }
}

// A count that stays 0 is drawn at the panel's floor, labelled 0: a line inside the panel, never
// one hidden in its frame.
TEST_F(ChartSvg, CountOfZeroIsDrawnInsideItsPanel) {
  // FixtureLog counts no particle over 10 µm in three rows of four.
  const std::string twoDays = Dir.Write("two-days.log", FixtureLog({2024, 3, 5, 7, 13, 1}, 2 * 288));
  const std::string zeros = Dir.Write(
      "zeros.log", "24-03-05 07:13:01 1 2 3 1 2 3 0 0 0 0 0 0\n24-03-05 07:18:01 1 2 3 1 2 3 0 0 0 0 0 0\n");
  for (const std::string& log : {twoDays, zeros}) {
    const std::string svg = Draw({"--counts", log});
    const std::vector<SvgFrameT> frames = SvgFrames(svg);
    ASSERT_EQ(frames.size(), 2u) << log;
    const SvgFrameT& counts = frames[0].Top > frames[1].Top ? frames[0] : frames[1];
    double lowest = 0;
    for (const SvgPlotT& plot : SvgPlotItems(svg)) {
      if (!plot.Title.empty()) continue;  // a key entry
      for (const SvgShapeT& shape : plot.Shapes)
        for (const SvgPointT& p : shape.Points)
          if (p.Y > counts.Top) lowest = std::max(lowest, p.Y);
    }
    EXPECT_GT(lowest, counts.Top) << log << ": no count drawn";
    EXPECT_LT(lowest, counts.Bottom - 5) << log << ": a count on the frame";
  }
}

// The plot item a key entry of this title is, or nullptr.
const SvgPlotT* KeyEntry(const std::vector<SvgPlotT>& plots, const std::string& title) {
  const auto at = std::find_if(plots.begin(), plots.end(),
                               [&](const SvgPlotT& p) { return p.Title == title && !p.Shapes.empty(); });
  return at == plots.end() ? nullptr : &*at;
}

// Whether a plot item without a key entry draws a shape of this kind and colour across much of
// the chart.
bool Drawn(const std::vector<SvgPlotT>& plots, SvgShapeT::KindT kind, const std::string& colour) {
  return std::any_of(plots.begin(), plots.end(), [&](const SvgPlotT& plot) {
    return plot.Title.empty() && std::any_of(plot.Shapes.begin(), plot.Shapes.end(), [&](const SvgShapeT& s) {
             return s.Kind == kind && s.Colour == colour && s.Points.size() > 20;
           });
  });
}

// Each log compared has a colour of its own, which no PM series has anywhere else (there they
// mean PM10, PM2.5, PM1.0), and its key entries show its line and its band in it.
TEST_F(ChartSvg, ComparedLogsAreKeyedInTheColoursTheyAreDrawnIn) {
  const std::string twoDays = Dir.Write("two-days.log", FixtureLog({2024, 3, 5, 7, 13, 1}, 2 * 288));
  const std::string day = Dir.Write("day.log", FixtureLog({2024, 3, 6, 0, 0, 0}, 288));
  const std::string weeks = Dir.Write("weeks.log", FixtureLog({2024, 3, 4, 0, 0, 0}, 21 * 288));
  const std::string year = Dir.Write("year.log", FixtureLog({2024, 1, 1, 0, 0, 0}, 365 * 288));
  const std::set<std::string> pm = {SvgColour("#2a9d3f"), SvgColour("#e07b00"), SvgColour("#1f5fbf")};
  const struct {
    std::vector<std::string> Args;
    std::vector<std::string> Names;
    const char* Range;  // of a band's key entry; "" for rows as logged
  } cases[] = {
      {{twoDays, day}, {"two-days", "day"}, ""},
      {{twoDays, weeks, "--pm", "10"}, {"two-days", "weeks"}, "hourly range"},
      {{weeks, year, "--label", "kitchen", "--label", "garden"}, {"kitchen", "garden"}, "daily range"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Args;
    args.insert(args.begin(), "--compare");
    const std::string what = testing::PrintToString(args);
    const std::vector<SvgPlotT> plots = SvgPlotItems(Draw(args));
    std::set<std::string> colours;
    for (const std::string& name : c.Names) {
      const SvgPlotT* line = KeyEntry(plots, name);
      ASSERT_NE(line, nullptr) << what << ": " << name;
      const std::string colour = line->Shapes.front().Colour;
      colours.insert(colour);
      EXPECT_EQ(pm.count(colour), 0u) << what << ": " << name << " in a PM series' colour";
      EXPECT_TRUE(Drawn(plots, SvgShapeT::Line, colour)) << what << ": " << name << "'s line";
      if (*c.Range == '\0') continue;
      const SvgPlotT* band = KeyEntry(plots, name + " " + c.Range);
      ASSERT_NE(band, nullptr) << what << ": " << name;
      EXPECT_EQ(band->Shapes.front().Kind, SvgShapeT::Fill) << what << ": " << name;
      EXPECT_EQ(band->Shapes.front().Colour, colour) << what << ": " << name;
      EXPECT_TRUE(Drawn(plots, SvgShapeT::Fill, colour)) << what << ": " << name << "'s band";
    }
    EXPECT_EQ(colours.size(), c.Names.size()) << what << ": two logs share a colour";
  }
}

// A day or week of few rows at either end of a chart of means is a circle of its own, and a row
// as logged an hour from its neighbours a dot of its own: each stands inside the frame, not on
// it, though half a bucket is less than a pixel and a row stands on the chart's very first or
// last moment.
TEST_F(ChartSvg, PointsAtTheEndsStandInsideTheFrame) {
  // From a Saturday's noon: a half day, and a part week, at each end.
  const std::string year = Dir.Write("year.log", FixtureLog({2024, 3, 30, 12, 0, 0}, 365 * 288));
  const std::string longer = Dir.Write("longer.log", FixtureLog({2024, 3, 30, 12, 0, 0}, 450 * 288));
  // A row at 09:00, rows from 10:00 to 15:55, a row at 17:00.
  const std::string lone = Dir.Write("lone.log", "24-03-05 09:00:00 20 30 50 20 30 50 0 0 0 0 0 0\n" +
                                                     FixtureLog({2024, 3, 5, 10, 0, 0}, 72) +
                                                     "24-03-05 17:00:00 22 33 55 22 33 55 0 0 0 0 0 0\n");
  const struct {
    std::vector<std::string> Args;
    const char* Means;  // "" for rows as logged
  } cases[] = {
      {{year}, "daily means"},
      {{year, "--size", "640x360"}, "daily means"},
      {{longer, "--size", "640x360"}, "weekly means"},
      {{"--compare", year, longer, "--size", "640x360"}, "weekly means"},
      {{lone}, ""},
  };
  for (const auto& c : cases) {
    const std::string what = testing::PrintToString(c.Args);
    const std::string svg = Draw(c.Args);
    if (*c.Means == '\0')
      EXPECT_EQ(svg.find("means"), std::string::npos) << what;
    else
      EXPECT_NE(svg.find(c.Means), std::string::npos) << what;
    const std::vector<SvgFrameT> frames = SvgFrames(svg);
    ASSERT_EQ(frames.size(), 1u) << what;
    const SvgFrameT& frame = frames.front();
    double leftmost = frame.Right;
    double rightmost = frame.Left;
    for (const SvgPlotT& plot : SvgPlotItems(svg)) {
      if (!plot.Title.empty()) continue;  // a key entry
      for (const SvgShapeT& shape : plot.Shapes) {
        if (shape.Kind != SvgShapeT::Point) continue;
        leftmost = std::min(leftmost, shape.Left());
        rightmost = std::max(rightmost, shape.Right());
      }
    }
    // Within 20 pixels of each side, and a pixel or more clear of it.
    EXPECT_LT(leftmost, frame.Left + 20) << what << ": no point at the start";
    EXPECT_GT(rightmost, frame.Right - 20) << what << ": no point at the end";
    EXPECT_GE(leftmost, frame.Left + 1) << what;
    EXPECT_LE(rightmost, frame.Right - 1) << what;
  }
}

// Guideline labels stand in the right margin above their lines; where two lines lie closer than
// a label is high, the upper label is lifted clear of the lower one.
TEST_F(ChartSvg, GuidelineLabelsAreLiftedClearOfEachOther) {
  const std::string twoDays = Dir.Write("two-days.log", FixtureLog({2024, 3, 5, 7, 13, 1}, 2 * 288));
  const std::string year = Dir.Write("year.log", FixtureLog({2024, 1, 1, 0, 0, 0}, 365 * 288));
  const std::vector<std::string> cases[] = {
      {twoDays, "--size", "640x360", "--ymax", "500"},   // 15 and 45 some 14 pixels apart
      {twoDays, "--size", "640x480", "--ymax", "2000"},  // some 5 pixels apart
      {twoDays, "--counts", "--size", "640x480", "--ymax", "200"},
      {year, "--size", "640x360", "--ymax", "250"},  // 15 twice, and 45
  };
  for (const std::vector<std::string>& args : cases) {
    const std::string what = testing::PrintToString(args);
    const std::string svg = Draw(args);
    const std::vector<SvgFrameT> frames = SvgFrames(svg);
    ASSERT_FALSE(frames.empty()) << what;
    std::vector<TextBoxT> margin;
    for (const TextBoxT& box : SvgTexts(svg))
      if (box.Left > frames.front().Right) margin.push_back(box);
    EXPECT_GE(margin.size(), 3u) << what << ": two labels or more, of one or two lines each";
    for (size_t i = 0; i < margin.size(); ++i)
      for (size_t j = i + 1; j < margin.size(); ++j)
        EXPECT_TRUE(Apart(margin[i], margin[j]))
            << what << ": \"" << margin[i].Text << "\" over \"" << margin[j].Text << "\"";
  }
}

// FixtureLog's log with its mass readings times times: a polluted place.
std::string Polluted(const std::string& log, int times) {
  std::istringstream in(log);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) {
      out += line + "\n";
      continue;
    }
    std::istringstream fields(line);
    std::string date, time;
    fields >> date >> time;
    out += date + " " + time;
    for (int column = 0, value = 0; fields >> value; ++column)
      out += " " + std::to_string(column < 6 ? value * times : value);
    out += "\n";
  }
  return out;
}

// Each guideline's label in the right margin stands nearer its own line than any other
// guideline's line: a label lifted level with another line is read as that line's.
TEST_F(ChartSvg, GuidelineLabelsStandNearestTheirOwnLines) {
  const std::string twoDays = Dir.Write("two-days.log", FixtureLog({2024, 3, 5, 7, 13, 1}, 2 * 288));
  // PM2.5 some 64 µg/m³ on average: 15 and 45 lie close on the axis, and 15 has two labels.
  const std::string polluted =
      Dir.Write("polluted.log", Polluted(FixtureLog({2024, 1, 1, 0, 0, 0}, 365 * 288), 8));
  const std::vector<std::string> cases[] = {
      {polluted, "--size", "640x360"},
      {polluted},
      {twoDays, "--size", "640x360"},
      {twoDays},
  };
  static const std::regex Level(R"(: (\d+)( µg/m³)?$)");
  for (const std::vector<std::string>& args : cases) {
    const std::string what = testing::PrintToString(args);
    const std::string svg = Draw(args);
    const std::vector<SvgFrameT> frames = SvgFrames(svg);
    ASSERT_EQ(frames.size(), 1u) << what;
    const std::vector<TextBoxT> texts = SvgTexts(svg);
    // Each label's level and middle: a text naming the level, under a heading of its own where
    // the label has two lines.
    std::vector<std::pair<int, double>> labels;
    std::set<int> levels;
    for (const TextBoxT& text : texts) {
      std::smatch m;
      if (!std::regex_search(text.Text, m, Level)) continue;
      const int level = std::stoi(m[1]);
      levels.insert(level);  // key entries of annual levels name lines too
      if (text.Left <= frames.front().Right) continue;
      double top = text.Top;
      for (const TextBoxT& heading : texts)
        if (heading.Left == text.Left && heading.Text.find(':') == std::string::npos &&
            std::abs(heading.Bottom + LabelLine - text.Bottom) < 0.5)
          top = heading.Top;
      labels.emplace_back(level, (top + text.Bottom) / 2);
    }
    EXPECT_GE(labels.size(), 2u) << what;
    // One line for each level, the highest level the highest on the page.
    const std::vector<double> ys = LevelLines(svg);
    ASSERT_EQ(ys.size(), levels.size()) << what;
    std::map<int, double> lineAt;
    auto y = ys.begin();
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) lineAt[*level] = *y++;
    for (const auto& [level, middle] : labels) {
      for (const auto& [other, at] : lineAt) {
        if (other == level) continue;
        EXPECT_LT(std::abs(middle - lineAt[level]), std::abs(middle - at))
            << what << ": the label of " << level << " stands nearer the line of " << other;
      }
    }
  }
}

// Logs compared under one file name are told apart in the key by their directories, names
// given with --label are kept as they are, and one log given twice is refused: its two lines
// would lie on each other.
TEST_F(ChartSvg, ComparedLogsOfOneNameAreToldApart) {
  for (const char* dir : {"a", "b", "x/c", "y/c"}) std::filesystem::create_directories(Dir.Path(dir));
  const std::string log = FixtureLog({2024, 3, 5, 7, 13, 1}, 288);
  const std::string a = Dir.Write("a/dust.log", log);
  const std::string b = Dir.Write("b/dust.log", log);
  const std::string xc = Dir.Write("x/c/dust.log", log);
  const std::string yc = Dir.Write("y/c/dust.log", log);
  const std::string kitchen = Dir.Write("kitchen.log", log);
  std::filesystem::create_symlink(a, Dir.Path("b/link.log"));
  const struct {
    std::vector<std::string> Args;
    std::vector<std::string> Names;  // in the key; none when refused
  } cases[] = {
      {{a, b}, {"a/dust", "b/dust"}},
      {{xc, yc, kitchen}, {"x/c/dust", "y/c/dust", "kitchen"}},
      {{a, b, "--label", "dust", "--label", "dust"}, {"dust", "dust"}},
      {{a, a}, {}},
      {{a, Dir.Path("b/../a/dust.log")}, {}},
      {{kitchen, a, Dir.Path("b/link.log")}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Args;
    args.insert(args.begin(), "--compare");
    const std::string what = testing::PrintToString(args);
    if (!c.Names.empty()) {
      std::vector<std::string> titles;
      for (const SvgPlotT& plot : SvgPlotItems(Draw(args)))
        if (!plot.Title.empty() && !plot.Shapes.empty()) titles.push_back(plot.Title);
      EXPECT_EQ(titles, c.Names) << what;
      continue;
    }
    const std::string chart = Dir.Path("refused.png");
    args.insert(args.end(), {"-o", chart});
    LaunchT launch;
    launch.Argv = TargetCommand(DUSTPLOT_BIN);
    launch.Argv.insert(launch.Argv.end(), args.begin(), args.end());
    const ResultT run = RunProcess(launch);
    EXPECT_EQ(run.ExitCode(), 2) << what;
    EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), "dustplot: --compare: the same log twice: " +
                                                         c.Args[c.Args.size() - 2] + " and " + c.Args.back())
        << what;
    EXPECT_FALSE(std::filesystem::exists(chart)) << what;
  }
}

// dustplot's calendars: every text clear of the others and of the cells.
bool IsFigure(const std::string& text) { return text.find_first_not_of("0123456789.") == std::string::npos; }

// At the smallest size, the default, a large one and an A4 page, for one log and for two and
// three compared: names, weekdays, title and key stand clear of each other and of every cell,
// and a figure stays inside its own cell.
TEST_F(ChartSvg, CalendarTextsStandClearOfEachOtherAndOfCells) {
  const std::string year = Dir.Write("year.log", FixtureLog({2024, 3, 30, 12, 0, 0}, 365 * 288));
  const std::string month = Dir.Write("month.log", FixtureLog({2024, 11, 20, 0, 2, 11}, 30 * 288));
  const std::string days = Dir.Write("days.log", FixtureLog({2024, 3, 5, 7, 13, 1}, 600));
  const std::vector<std::vector<std::string>> logs = {{year}, {days, year}, {year, month, days}};
  const std::vector<std::vector<std::string>> sizes = {{"--size", "640x360"},   {},
                                                       {"--size", "2560x1440"}, {"--size", "842x595"},
                                                       {"--size", "10000x360"}, {"--size", "640x2000"}};
  for (const auto& named : logs) {
    for (const auto& size : sizes) {
      for (const char* scale : {"who", "aqi"}) {
        std::vector<std::string> args = size;
        if (named.size() > 1) args.push_back("--compare");
        args.insert(args.end(), named.begin(), named.end());
        args.insert(args.end(), {"--scale", scale, "--calendar"});
        const std::string what = testing::PrintToString(args);
        const std::string svg = Draw(args);
        const std::vector<TextBoxT> texts = SvgTexts(svg);
        const std::vector<TextBoxT> cells = SvgBoxes(svg);
        ASSERT_GT(cells.size(), 365u) << what;
        size_t figures = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
          const TextBoxT& a = texts[i];
          for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(Overlap(a, texts[j]))
                << what << ": \"" << a.Text << "\" over \"" << texts[j].Text << "\"";
          size_t covered = 0;
          for (const TextBoxT& cell : cells) covered += Overlap(a, cell) ? 1 : 0;
          if (IsFigure(a.Text)) {
            ++figures;
            EXPECT_EQ(covered, 1u) << what << ": figure " << a.Text << " spills out of its cell";
          } else {
            EXPECT_EQ(covered, 0u) << what << ": \"" << a.Text << "\" over a cell";
          }
        }
        // Figures print in a year's cells from an A4 page up, in two compared logs' from the
        // default size up, and in three's at the large size.
        const bool roomy = size.empty()
                               ? named.size() <= 2
                               : size[1] == "2560x1440" || (size[1] == "842x595" && named.size() == 1);
        if (roomy) {
          EXPECT_GT(figures, 300u) << what;
        }
      }
    }
  }
}

}  // namespace

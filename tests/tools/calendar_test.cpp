#include <algorithm>
#include <cmath>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/views/calendar_script.h"
#include "fixture_log.h"

// The calendar's cells: what each shows and where each falls.

namespace {

constexpr const char* Green = "#1a9850";
constexpr const char* Yellow = "#ffe033";
constexpr const char* Orange = "#fd8d3c";
constexpr const char* Red = "#e31a1c";
constexpr const char* Purple = "#54278f";
constexpr FiguresT Tenths = FiguresT::Tenths;
constexpr FiguresT Whole = FiguresT::Whole;

DayFiguresT CompleteDay(int year, int month, int day, uint64_t pm25Sum, uint64_t pm10Sum = 0) {
  DayFiguresT figures;
  figures.Year = year;
  figures.Month = month;
  figures.Day = day;
  figures.Rows = 288;
  figures.Covered = 86400;
  figures.Pm25Sum = pm25Sum;
  figures.Pm10Sum = pm10Sum;
  return figures;
}

std::vector<std::string> Lines(const std::string& block) {
  std::vector<std::string> lines;
  std::istringstream in(block);
  for (std::string line; std::getline(in, line);)
    if (line != "(none)") lines.push_back(line);
  return lines;
}

struct XyT {
  double X, Y;
};

XyT CellAt(const std::string& line) {
  std::istringstream in(line);
  XyT at{};
  in >> at.X >> at.Y;
  return at;
}

// The figure a cell's text line holds at x y, or "(none)".
std::string FigureAt(const std::string& script, const XyT& at) {
  for (const char* block : {"$light", "$dark"}) {
    for (const std::string& line : Lines(Block(script, block))) {
      const XyT cell = CellAt(line);
      if (cell.X == at.X && cell.Y == at.Y) return line.substr(line.rfind(' ') + 1);
    }
  }
  return "(none)";
}

// A cell's side in pixels, from the x range the plot's 1240 pixels show at the default size.
double CellPixels(const std::string& script) {
  static const std::regex Range(R"(set xrange \[([-0-9.]+):([-0-9.]+)\])");
  std::smatch match;
  if (!std::regex_search(script, match, Range)) return 0;
  return (1280 - 40) / (std::stod(match[2]) - std::stod(match[1]));
}

// The figure and the colour of a complete day agree: the figure never reads lower than the
// mean, and it is above a level exactly when the colour is.
TEST(CalendarCell, FigureAndColourAgree) {
  const struct {
    ScaleT Scale;
    PmT Reading;
    uint64_t Sum;
    int64_t Rows;
    FiguresT Figures;
    const char* Text;
    const char* Colour;
  } cases[] = {
      {ScaleT::Who, PmT::Pm25, 150, 10, Tenths, "15.0", Green},  // the guideline itself is within it
      {ScaleT::Who, PmT::Pm25, 150, 10, Whole, "15", Green},
      {ScaleT::Who, PmT::Pm25, 150035, 10000, Tenths, "15.1", Yellow},  // 15.0035
      {ScaleT::Who, PmT::Pm25, 150035, 10000, Whole, "16", Yellow},
      {ScaleT::Who, PmT::Pm25, 153, 10, Whole, "16", Yellow},
      {ScaleT::Who, PmT::Pm25, 153, 10, Tenths, "15.3", Yellow},
      {ScaleT::Who, PmT::Pm25, 1496, 100, Tenths, "15.0", Green},
      {ScaleT::Who, PmT::Pm25, 375, 10, Tenths, "37.5", Orange},
      {ScaleT::Who, PmT::Pm25, 3751, 100, Tenths, "37.6", Red},
      {ScaleT::Who, PmT::Pm25, 372, 10, Whole, "", Orange},  // "38" would read above 37.5
      {ScaleT::Who, PmT::Pm25, 372, 10, Tenths, "37.2", Orange},
      {ScaleT::Who, PmT::Pm25, 370, 10, Whole, "37", Orange},
      {ScaleT::Who, PmT::Pm25, 10004, 100, Whole, "101", Purple},
      {ScaleT::Who, PmT::Pm25, 10004, 100, Tenths, "100.1", Purple},
      {ScaleT::Who, PmT::Pm25, 153, 10, FiguresT::None, "", Yellow},
      {ScaleT::Who, PmT::Pm10, 450, 10, Whole, "45", Green},
      {ScaleT::Who, PmT::Pm10, 452, 10, Whole, "46", Yellow},
      {ScaleT::Aqi, PmT::Pm25, 90, 10, Whole, "50", "#00e400"},
      {ScaleT::Aqi, PmT::Pm25, 91, 10, Whole, "51", "#ffff00"},
      {ScaleT::Aqi, PmT::Pm25, 355, 10, Whole, "101", "#ff7e00"},
      {ScaleT::Aqi, PmT::Pm10, 1550, 10, Whole, "101", "#ff7e00"},
      {ScaleT::Aqi, PmT::Pm10, 1550, 10, FiguresT::None, "", "#ff7e00"},
  };
  for (const auto& c : cases) {
    const CalendarCellT cell = CalendarCell(c.Scale, c.Reading, c.Sum, c.Rows, c.Figures);
    const std::string what = std::to_string(c.Sum) + "/" + std::to_string(c.Rows) +
                             (c.Figures == Tenths  ? " in tenths"
                              : c.Figures == Whole ? " whole"
                                                   : " in none");
    EXPECT_EQ(cell.Text, c.Text) << what;
    EXPECT_EQ(cell.Colour, c.Colour) << what;
  }
  EXPECT_TRUE(CalendarCell(ScaleT::Who, PmT::Pm25, 150, 10, Tenths).LightText) << "on green";
  EXPECT_FALSE(CalendarCell(ScaleT::Who, PmT::Pm25, 160, 10, Tenths).LightText) << "on yellow";
  EXPECT_TRUE(CalendarCell(ScaleT::Who, PmT::Pm25, 800, 10, Tenths).LightText) << "on purple";
}

// Every mean from 0 to 160 in steps of a seventh, in tenths and whole: a figure shown is at
// least the mean and above each level exactly when the category is.
TEST(CalendarCell, ShownFigureNeverUnderstates) {
  const double levels[] = {15, 25, 37.5, 50, 75};
  for (const FiguresT figures : {Tenths, Whole}) {
    for (uint64_t sum = 0; sum <= 1120; ++sum) {
      const double mean = static_cast<double>(sum) / 7;
      const CalendarCellT cell = CalendarCell(ScaleT::Who, PmT::Pm25, sum, 7, figures);
      ASSERT_EQ(cell.Category, CalendarCategory(ScaleT::Who, PmT::Pm25, mean)) << sum;
      if (cell.Text.empty()) continue;
      const double shown = std::stod(cell.Text);
      EXPECT_GE(shown, mean - 1e-9) << sum << "/7 shown as " << cell.Text;
      for (size_t i = 0; i < std::size(levels); ++i)
        EXPECT_EQ(shown > levels[i], cell.Category > static_cast<int>(i))
            << sum << "/7 shown as " << cell.Text << " against " << levels[i];
    }
  }
}

// A day of 288 rows whose means are the given tenths of PM2.5 and PM10 (the same unless
// given), or a part day.
DayFiguresT MeanDay(int day, uint64_t tenths, bool complete = true, uint64_t pm10Tenths = 0) {
  if (pm10Tenths == 0) pm10Tenths = tenths;
  DayFiguresT figures = CompleteDay(2024, 1, day, tenths * 288 / 10, pm10Tenths * 288 / 10);
  if (!complete) {
    figures.Rows = 3;
    figures.Covered = 900;
    figures.Pm25Sum = tenths * 3 / 10;
    figures.Pm10Sum = pm10Tenths * 3 / 10;
  }
  return figures;
}

// One format for the whole calendar, set by its widest figure: tenths where all fit, else
// whole numbers where all fit, else none; part days print nothing and count for nothing.
TEST(CalendarFigures, WidestFigureSetsTheFormat) {
  const struct {
    ScaleT Scale;
    PmT Reading;
    std::vector<NamedDaysT> Logs;
    double Cell;  // pixels
    FiguresT Figures;
  } cases[] = {
      {ScaleT::Who, PmT::Pm25, {{"", {MeanDay(1, 94), MeanDay(2, 180)}}}, 30, Tenths},
      {ScaleT::Who, PmT::Pm25, {{"", {MeanDay(1, 94)}}}, 24, Tenths},
      {ScaleT::Who, PmT::Pm25, {{"", {MeanDay(1, 94), MeanDay(2, 180)}}}, 24, Whole},  // "18.0" is too wide
      {ScaleT::Who, PmT::Pm25, {{"a", {MeanDay(1, 94)}}, {"b", {MeanDay(1, 180)}}}, 24, Whole},
      {ScaleT::Who, PmT::Pm25, {{"", {MeanDay(1, 94), MeanDay(2, 1001)}}}, 30, Whole},  // "100.1"
      {ScaleT::Who, PmT::Pm25, {{"", {MeanDay(1, 94), MeanDay(2, 1001)}}}, 33, Tenths},
      {ScaleT::Who, PmT::Pm25, {{"", {MeanDay(1, 94), MeanDay(2, 1001, false)}}}, 24, Tenths},
      {ScaleT::Who, PmT::Pm25, {{"", {MeanDay(1, 90)}}}, 15, Whole},
      {ScaleT::Who, PmT::Pm25, {{"", {MeanDay(1, 90), MeanDay(2, 180)}}}, 15, FiguresT::None},  // "18"
      {ScaleT::Who, PmT::Pm25, {{"", {MeanDay(1, 90)}}}, 10, FiguresT::None},
      {ScaleT::Who, PmT::Pm25, {{"", {MeanDay(1, 94), MeanDay(2, 94, true, 1001)}}}, 30, Tenths},
      {ScaleT::Who, PmT::Pm10, {{"", {MeanDay(1, 94), MeanDay(2, 94, true, 1001)}}}, 30, Whole},
      {ScaleT::Aqi, PmT::Pm25, {{"", {MeanDay(1, 90)}}}, 40, Whole},  // an index has no tenths
      {ScaleT::Aqi, PmT::Pm25, {{"", {MeanDay(1, 90), MeanDay(2, 355)}}}, 23, Whole},  // 50 and 101
      {ScaleT::Aqi, PmT::Pm25, {{"", {MeanDay(1, 90), MeanDay(2, 355)}}}, 21, FiguresT::None},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(CalendarFigures(c.Scale, c.Reading, c.Logs, c.Cell), c.Figures) << "case " << i;
  }
}

// Whole calendars: days of 9.x and 17.x print in one format whatever their own width, and a
// calendar whose widest figure fits no cell prints none, though narrower ones would fit.
TEST(CalendarFigures, OneFormatInEveryCell) {
  std::vector<DayFiguresT> mixed;
  std::vector<DayFiguresT> polluted;  // mostly AQI under 100, one day of 101
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; IsValidDate(2024, month, day); ++day) {
      mixed.push_back(CompleteDay(2024, month, day, (day % 2 == 0 ? 94 : 176) * 288 / 10));
      polluted.push_back(CompleteDay(2024, month, day, (month == 1 && day == 1 ? 355 : 90) * 288 / 10));
    }
  }
  const auto figuresOf = [](const std::string& script) {
    std::vector<std::string> figures;
    for (const char* block : {"$light", "$dark"})
      for (const std::string& line : Lines(Block(script, block)))
        figures.push_back(line.substr(line.rfind(' ') + 1));
    return figures;
  };
  ChartOptionsT options;
  const std::string large = CalendarScript({{"", mixed}}, options);
  const std::string small = CalendarScript({{"a", mixed}, {"b", mixed}}, options);
  ASSERT_GT(CellPixels(large), CellPixels(small));
  for (const auto& [script, tenths] : {std::pair{large, true}, std::pair{small, false}}) {
    const std::vector<std::string> figures = figuresOf(script);
    ASSERT_EQ(figures.size(), Lines(Block(script, "$cells")).size()) << CellPixels(script) << " px";
    for (const std::string& figure : figures)
      EXPECT_EQ(figure.find('.') != std::string::npos, tenths)
          << figure << " in " << CellPixels(script) << " px";
    const auto has = [&](const char* text) {
      return std::find(figures.begin(), figures.end(), text) != figures.end();
    };
    EXPECT_TRUE(tenths ? has("9.4") && has("17.6") : has("10") && has("18")) << CellPixels(script) << " px";
  }

  options.Scale = ScaleT::Aqi;
  const std::string narrow = CalendarScript({{"a", polluted}, {"b", polluted}}, options);
  EXPECT_EQ(Block(narrow, "$light"), "(none)") << CellPixels(narrow) << " px";
  EXPECT_EQ(Block(narrow, "$dark"), "(none)");
  EXPECT_EQ(Lines(Block(narrow, "$cells")).size(), 2 * polluted.size());
  polluted.front().Pm25Sum = 90 * 288 / 10;
  EXPECT_FALSE(figuresOf(CalendarScript({{"a", polluted}, {"b", polluted}}, options)).empty())
      << "without the 101, every index fits";
}

// On the AQI scale a cell prints the index the daily figures give the day, not a mean.
TEST(CalendarCell, AqiCellsPrintTheDailyFiguresIndex) {
  std::vector<DayFiguresT> days;
  const uint64_t means[] = {5, 12, 40, 60, 130};
  for (int i = 0; i < 5; ++i) days.push_back(CompleteDay(2024, 1, i + 1, means[i] * 288, 10 * 288));
  ChartOptionsT options;
  options.Scale = ScaleT::Aqi;
  const std::string script = CalendarScript({{"", days}}, options);
  const std::vector<std::string> cells = Lines(Block(script, "$cells"));
  ASSERT_EQ(cells.size(), days.size());
  std::istringstream table(DailyTable(days, ReadingsT::Standard, DailyFormT::Wide));
  std::string line;
  std::getline(table, line);  // the header
  for (size_t i = 0; i < days.size(); ++i) {
    ASSERT_TRUE(std::getline(table, line));
    std::istringstream fields(line);
    std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
    ASSERT_GE(field.size(), 10u) << line;
    EXPECT_EQ(FigureAt(script, CellAt(cells[i])), field[9]) << line;
  }
}

// A year of complete days, and each year after it: a part day into the next year draws no
// months of it and keeps the year's cells; each month drawn has all its days and no more.
TEST(CalendarLayout, OnlyMonthsWithCompleteDaysAreDrawn) {
  std::vector<DayFiguresT> year;
  for (int month = 1; month <= 12; ++month)
    for (int day = 1; IsValidDate(2024, month, day); ++day)
      year.push_back(CompleteDay(2024, month, day, 2880));
  ChartOptionsT options;
  const std::string alone = CalendarScript({{"", year}}, options);
  const double yearCell = CellPixels(alone);
  ASSERT_GT(yearCell, 24) << "a tenth fits a year's cells at 1280x720";

  std::vector<DayFiguresT> partDay = year;
  partDay.push_back(CompleteDay(2025, 1, 1, 30));
  partDay.back().Rows = 3;
  partDay.back().Covered = 900;
  const std::string withPart = CalendarScript({{"", partDay}}, options);
  EXPECT_EQ(CellPixels(withPart), yearCell);
  EXPECT_EQ(Lines(Block(withPart, "$cells")).size() + Lines(Block(withPart, "$empty")).size(), 366u);
  EXPECT_EQ(withPart.find("Jan 2025"), std::string::npos);

  std::vector<DayFiguresT> fullDay = year;
  fullDay.push_back(CompleteDay(2025, 1, 1, 2880));
  const std::string withDay = CalendarScript({{"", fullDay}}, options);
  EXPECT_GT(CellPixels(withDay), 20) << "a month more costs a row of months, not a year";
  EXPECT_EQ(Lines(Block(withDay, "$empty")).size(), 30u) << "the rest of January 2025";
  EXPECT_NE(withDay.find("'2024–2025'"), std::string::npos);

  // A stretch of spring: March to May, with rows from the 10th to the 20th.
  std::vector<DayFiguresT> spring;
  for (int day = 10; day <= 31; ++day) spring.push_back(CompleteDay(2024, 3, day, 2880));
  for (int day = 1; day <= 30; ++day) spring.push_back(CompleteDay(2024, 4, day, 2880));
  for (int day = 1; day <= 20; ++day) spring.push_back(CompleteDay(2024, 5, day, 2880));
  const std::string three = CalendarScript({{"", spring}}, options);
  EXPECT_EQ(Lines(Block(three, "$cells")).size(), spring.size());
  EXPECT_EQ(Lines(Block(three, "$empty")).size(), 9u + 11u);
  EXPECT_EQ(three.find("\"Jun\""), std::string::npos);
  EXPECT_EQ(three.find("\"Feb\""), std::string::npos);
}

// Compared logs of a year each stand side by side at the default size, for larger cells than
// one above the other (about 17 and 15 px): each block under its name, no two cells in one place.
TEST(CalendarLayout, ComparedYearsStandSideBySide) {
  std::vector<DayFiguresT> year;
  for (int month = 1; month <= 12; ++month)
    for (int day = 1; IsValidDate(2024, month, day); ++day)
      year.push_back(CompleteDay(2024, month, day, 2880));
  const struct {
    std::vector<std::string> Names;
    double Cell;  // pixels, at least
    size_t NamesInTopRow;
  } cases[] = {
      {{"kitchen", "bedroom"}, 20, 2},
      {{"kitchen", "bedroom", "outside"}, 17, 3},
  };
  static const std::regex Name(R"(set label '(\w+) 2024' noenhanced at first ([-0-9.]+), first ([-0-9.]+))");
  for (const auto& c : cases) {
    std::vector<NamedDaysT> logs;
    for (const std::string& name : c.Names) logs.push_back({name, year});
    const std::string script = CalendarScript(logs, ChartOptionsT{});
    EXPECT_GE(CellPixels(script), c.Cell) << c.Names.size() << " logs";
    std::vector<XyT> names;
    for (std::sregex_iterator it(script.begin(), script.end(), Name), end; it != end; ++it)
      names.push_back({std::stod((*it)[2]), std::stod((*it)[3])});
    ASSERT_EQ(names.size(), c.Names.size());
    const size_t topRow = static_cast<size_t>(
        std::count_if(names.begin(), names.end(), [&](const XyT& at) { return at.Y == names.front().Y; }));
    EXPECT_EQ(topRow, c.NamesInTopRow) << c.Names.size() << " logs";
    const std::vector<std::string> cells = Lines(Block(script, "$cells"));
    ASSERT_EQ(cells.size(), c.Names.size() * year.size());
    std::vector<std::string> places;
    for (const std::string& cell : cells) places.push_back(cell.substr(0, cell.rfind(' ')));
    std::sort(places.begin(), places.end());
    EXPECT_EQ(std::unique(places.begin(), places.end()), places.end()) << "two days in one cell";
    // Each block's days lie right of its name and left of the next one's.
    for (size_t i = 0; i < names.size(); ++i) {
      const double from = names[i].X;
      const double to = i + 1 < names.size() ? names[i + 1].X : 1e9;
      for (size_t d = i * year.size(); d < (i + 1) * year.size(); ++d) {
        const XyT at = CellAt(cells[d]);
        ASSERT_TRUE(at.X > from && at.X < to && at.Y > names[i].Y) << c.Names[i] << " " << cells[d];
      }
    }
  }
}

// Each month's first and last day in its week's column and on its weekday's row, February's
// 29th only in a leap year, the 31st only in a month that has one.
TEST(CalendarLayout, DaysFallOnTheirWeekdays) {
  const struct {
    int Year;
    int FirstWeekdays[12];  // Monday 0
    int Lengths[12];
  } years[] = {
      {2024, {0, 3, 4, 0, 2, 5, 0, 3, 6, 1, 4, 6}, {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}},
      {2023, {6, 2, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4}, {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}},
  };
  static const std::regex Monday(R"(set label "M" at first -0\.5, first ([0-9.]+))");
  for (const auto& y : years) {
    std::vector<DayFiguresT> days;
    for (int month = 0; month < 12; ++month) {
      days.push_back(CompleteDay(y.Year, month + 1, 1, 2880));
      days.push_back(CompleteDay(y.Year, month + 1, y.Lengths[month], 2880));
    }
    const std::string script = CalendarScript({{"", days}}, ChartOptionsT{});
    std::vector<double> mondays;
    for (std::sregex_iterator it(script.begin(), script.end(), Monday), end; it != end; ++it)
      mondays.push_back(std::stod((*it)[1]));
    ASSERT_FALSE(mondays.empty());
    const std::vector<std::string> cells = Lines(Block(script, "$cells"));
    ASSERT_EQ(cells.size(), 24u) << y.Year;
    int total = static_cast<int>(cells.size() + Lines(Block(script, "$empty")).size());
    EXPECT_EQ(total, y.Year == 2024 ? 366 : 365);
    for (int month = 0; month < 12; ++month) {
      const XyT first = CellAt(cells[2 * month]);
      const XyT last = CellAt(cells[2 * month + 1]);
      double monday = -1;
      for (double m : mondays)
        if (m <= first.Y + 1e-9) monday = std::max(monday, m);
      const int lastWeekday = (y.FirstWeekdays[month] + y.Lengths[month] - 1) % 7;
      const int lastWeek = (y.FirstWeekdays[month] + y.Lengths[month] - 1) / 7;
      const std::string what = std::to_string(y.Year) + "-" + std::to_string(month + 1);
      EXPECT_NEAR(first.Y - monday, y.FirstWeekdays[month], 1e-6) << what << "-01";
      EXPECT_NEAR(last.Y - monday, lastWeekday, 1e-6) << what << "-" << y.Lengths[month];
      EXPECT_NEAR(last.X - first.X, lastWeek, 1e-6) << what << "-" << y.Lengths[month];
      EXPECT_NEAR(std::fmod(first.X, 7), 0.5, 1e-6) << what << ": the 1st opens its month's first week";
    }
  }
}

// On the WHO scale, for each reading: a day at the top of an entry's range ("≤ 15", "15–25"), or
// just above the last level ("> 75"), is painted in that entry's colour.
TEST(CalendarKey, EachWhoEntryHasTheColourOfTheDaysItNames) {
  static const std::regex Entry(R"re(lc rgb "(#[0-9a-f]{6})" title "(≤ |> |[0-9.]+–)([0-9.]+) )re");
  for (const PmT reading : {PmT::Pm25, PmT::Pm10}) {
    ChartOptionsT options;
    options.Compared = reading;
    const std::string script = CalendarScript(
        {{"", {CompleteDay(2024, 1, 1, 288 * 10, 288 * 10), CompleteDay(2024, 1, 2, 288 * 90, 288 * 90)}}},
        options);
    std::set<std::string> colours;
    for (std::sregex_iterator it(script.begin(), script.end(), Entry), end; it != end; ++it) {
      const std::string colour = (*it)[1];
      const std::string title = (*it)[2].str() + (*it)[3].str();
      // In tenths of µg/m³, so 37.5 is exact.
      const auto tenths = static_cast<uint64_t>(std::stod((*it)[3]) * 10 + 0.5) + ((*it)[2] == "> " ? 10 : 0);
      const CalendarCellT day = CalendarCell(ScaleT::Who, reading, tenths, 10, FiguresT::Tenths);
      EXPECT_EQ(colour, day.Colour) << (reading == PmT::Pm10 ? "PM10 " : "PM2.5 ") << title;
      colours.insert(colour);
    }
    EXPECT_EQ(colours.size(), 6u) << "a colour for the guideline met and for each level above";
  }
}

}  // namespace

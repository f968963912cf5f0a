#include <algorithm>
#include <cmath>
#include <iterator>
#include <regex>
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
constexpr double LargeCell = 30;  // pixels: a tenth fits
constexpr double SmallCell = 16;  // two digits fit
constexpr double TinyCell = 10;   // nothing fits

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
    double Cell;
    const char* Text;
    const char* Colour;
  } cases[] = {
      {ScaleT::Who, PmT::Pm25, 150, 10, LargeCell, "15.0", Green},  // the guideline itself is within it
      {ScaleT::Who, PmT::Pm25, 150, 10, SmallCell, "15", Green},
      {ScaleT::Who, PmT::Pm25, 150035, 10000, LargeCell, "15.1", Yellow},  // 15.0035
      {ScaleT::Who, PmT::Pm25, 150035, 10000, SmallCell, "16", Yellow},
      {ScaleT::Who, PmT::Pm25, 153, 10, SmallCell, "16", Yellow},
      {ScaleT::Who, PmT::Pm25, 153, 10, LargeCell, "15.3", Yellow},
      {ScaleT::Who, PmT::Pm25, 1496, 100, LargeCell, "15.0", Green},
      {ScaleT::Who, PmT::Pm25, 375, 10, LargeCell, "37.5", Orange},
      {ScaleT::Who, PmT::Pm25, 3751, 100, LargeCell, "37.6", Red},
      {ScaleT::Who, PmT::Pm25, 372, 10, SmallCell, "", Orange},  // "38" would read above 37.5
      {ScaleT::Who, PmT::Pm25, 372, 10, LargeCell, "37.2", Orange},
      {ScaleT::Who, PmT::Pm25, 10004, 100, 28, "101", Purple},  // "100.1" is too wide
      {ScaleT::Who, PmT::Pm25, 153, 10, 24, "16", Yellow},      // "15.3" would fill the cell edge to edge
      {ScaleT::Who, PmT::Pm25, 153, 10, TinyCell, "", Yellow},
      {ScaleT::Who, PmT::Pm10, 450, 10, SmallCell, "45", Green},
      {ScaleT::Who, PmT::Pm10, 452, 10, SmallCell, "46", Yellow},
      {ScaleT::Aqi, PmT::Pm25, 90, 10, LargeCell, "50", "#00e400"},
      {ScaleT::Aqi, PmT::Pm25, 91, 10, SmallCell, "51", "#ffff00"},
      {ScaleT::Aqi, PmT::Pm25, 355, 10, LargeCell, "101", "#ff7e00"},
      {ScaleT::Aqi, PmT::Pm10, 1550, 10, LargeCell, "101", "#ff7e00"},
  };
  for (const auto& c : cases) {
    const CalendarCellT cell = CalendarCell(c.Scale, c.Reading, c.Sum, c.Rows, c.Cell);
    const std::string what =
        std::to_string(c.Sum) + "/" + std::to_string(c.Rows) + " in " + std::to_string(c.Cell) + " px";
    EXPECT_EQ(cell.Text, c.Text) << what;
    EXPECT_EQ(cell.Colour, c.Colour) << what;
  }
  EXPECT_TRUE(CalendarCell(ScaleT::Who, PmT::Pm25, 150, 10, LargeCell).LightText) << "on green";
  EXPECT_FALSE(CalendarCell(ScaleT::Who, PmT::Pm25, 160, 10, LargeCell).LightText) << "on yellow";
  EXPECT_TRUE(CalendarCell(ScaleT::Who, PmT::Pm25, 800, 10, LargeCell).LightText) << "on purple";
}

// Every mean from 0 to 160 in steps of a seventh, in both cell sizes: a figure shown is at
// least the mean and above each level exactly when the category is.
TEST(CalendarCell, ShownFigureNeverUnderstates) {
  const double levels[] = {15, 25, 37.5, 50, 75};
  for (const double cellPixels : {LargeCell, SmallCell}) {
    for (uint64_t sum = 0; sum <= 1120; ++sum) {
      const double mean = static_cast<double>(sum) / 7;
      const CalendarCellT cell = CalendarCell(ScaleT::Who, PmT::Pm25, sum, 7, cellPixels);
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
  std::istringstream table(DailyTable(days, ReadingsT::Standard));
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

}  // namespace

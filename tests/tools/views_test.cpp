#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/fold/hour_profile.h"
#include "dustplot/views/calendar_script.h"
#include "dustplot/views/profile_script.h"
#include "fixture_log.h"
#include "folded_rows.h"

// The calendar and the typical day: what they fold the rows into and what their scripts draw.

namespace {

LogRowT Row(const CivilTimeT& time, uint32_t pm25, uint32_t pm10) {
  LogRowT row;
  row.Time = time;
  row.Instant = CivilSeconds(time);
  row.Values[Pm25Std] = pm25;
  row.Values[Pm10Std] = pm10;
  return row;
}

// The lines of a block whose first two fields are the cell at x, y.
std::string CellLine(const std::string& block, const std::string& xy) {
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(xy + " ", 0) == 0 || line == xy) return line;
  return "(none)";
}

TEST(Calendar, CategoriesOnEachScale) {
  const struct {
    ScaleT Scale;
    PmT Reading;
    double Mean;
    int Category;
  } cases[] = {
      {ScaleT::Who, PmT::Pm25, 15.0, 0},  {ScaleT::Who, PmT::Pm25, 15.05, 1},
      {ScaleT::Who, PmT::Pm25, 25.0, 1},  {ScaleT::Who, PmT::Pm25, 37.5, 2},
      {ScaleT::Who, PmT::Pm25, 37.6, 3},  {ScaleT::Who, PmT::Pm25, 50.0, 3},
      {ScaleT::Who, PmT::Pm25, 75.0, 4},  {ScaleT::Who, PmT::Pm25, 75.1, 5},
      {ScaleT::Who, PmT::Pm10, 45.0, 0},  {ScaleT::Who, PmT::Pm10, 46.0, 1},
      {ScaleT::Who, PmT::Pm10, 150.0, 4}, {ScaleT::Who, PmT::Pm10, 151.0, 5},
      {ScaleT::Aqi, PmT::Pm25, 9.0, 0},   {ScaleT::Aqi, PmT::Pm25, 9.1, 1},
      {ScaleT::Aqi, PmT::Pm25, 35.5, 2},  {ScaleT::Aqi, PmT::Pm25, 125.5, 4},
      {ScaleT::Aqi, PmT::Pm25, 300, 5},   {ScaleT::Aqi, PmT::Pm10, 54.0, 0},
      {ScaleT::Aqi, PmT::Pm10, 155.0, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalendarCategory(c.Scale, c.Reading, c.Mean), c.Category)
        << (c.Scale == ScaleT::Aqi ? "aqi " : "who ") << (c.Reading == PmT::Pm10 ? "PM10 " : "PM2.5 ")
        << c.Mean;
}

DayFiguresT Day(int year, int month, int day, uint64_t pm25, uint64_t pm10, bool complete) {
  DayFiguresT figures;
  figures.Year = year;
  figures.Month = month;
  figures.Day = day;
  figures.Rows = complete ? 288 : 3;
  figures.Covered = complete ? 86400 : 900;
  figures.Pm25Sum = pm25 * static_cast<uint64_t>(figures.Rows);
  figures.Pm10Sum = pm10 * static_cast<uint64_t>(figures.Rows);
  return figures;
}

// Monday 1 January 2024 is the first cell of January's first week; a complete day has its
// category's colour and its mean, a part day grey and no number, a day without rows no colour.
TEST(Calendar, CellsColoursAndMeans) {
  const std::vector<NamedDaysT> logs = {{"",
                                         {Day(2024, 1, 1, 12, 40, true), Day(2024, 1, 2, 80, 200, true),
                                          Day(2024, 1, 3, 1, 1, false), Day(2024, 2, 1, 30, 30, true)}}};
  ChartOptionsT options;
  const std::string who = CalendarScript(logs, options);
  const std::string cells = Block(who, "$cells");
  // Year block 0: January's grid starts at x 0.5, its month name and the year's above it.
  EXPECT_EQ(CellLine(cells, "0.50 3.40"), "0.50 3.40 0x1a9850") << cells;  // Monday, 12: the guideline met
  EXPECT_EQ(CellLine(cells, "0.50 4.40"), "0.50 4.40 0x54278f") << cells;  // Tuesday, 80: above target 1
  EXPECT_EQ(CellLine(cells, "0.50 5.40"), "0.50 5.40 0xa8a8a8") << cells;  // Wednesday, too few rows
  // Light text on the dark green and purple, dark text on the orange.
  EXPECT_EQ(CellLine(Block(who, "$dark"), "0.50 3.40"), "0.50 3.40 12.0");
  EXPECT_EQ(CellLine(Block(who, "$dark"), "0.50 4.40"), "0.50 4.40 80.0");
  EXPECT_EQ(Block(who, "$light"), "7.50 6.40 30.0\n") << "only the orange day; a part day has no number";
  EXPECT_EQ(CellLine(Block(who, "$empty"), "0.50 6.40"), "0.50 6.40") << "Thursday: no rows";
  // February beside January: Thursday 1 February, 30 is above interim target 4.
  EXPECT_EQ(CellLine(cells, "7.50 6.40"), "7.50 6.40 0xfd8d3c") << cells;
  EXPECT_NE(who.find("set label '2024' noenhanced at first 0, first 0.80 "), std::string::npos);
  for (const char* name : {"≤ 15 within 24-h guideline", "15–25 above guideline",
                           "25–37.5 above interim target 4", "> 75 above interim target 1", "day under 18 h"})
    EXPECT_NE(who.find(std::string("title \"") + name + "\""), std::string::npos) << name;

  options.Scale = ScaleT::Aqi;
  options.Compared = PmT::Pm10;
  const std::string aqi = CalendarScript({{"kitchen", logs.front().Days}}, options);
  const std::string aqiCells = Block(aqi, "$cells");
  EXPECT_EQ(CellLine(aqiCells, "0.50 3.40"), "0.50 3.40 0x00e400") << aqiCells;  // PM10 40: Good
  EXPECT_EQ(CellLine(aqiCells, "0.50 4.40"), "0.50 4.40 0xff7e00") << aqiCells;  // PM10 200: USG
  EXPECT_NE(aqi.find("set label 'kitchen 2024' noenhanced "), std::string::npos);
  EXPECT_NE(aqi.find("title \"101–150 Unhealthy for Sensitive Groups\""), std::string::npos);
  EXPECT_NE(aqi.find("Daily US AQI of the mean PM10, standard readings"), std::string::npos);

  // On a small chart the means no longer fit their cells and are left out; the colours stay.
  options.Width = 640;
  options.Height = 360;
  const std::string small = CalendarScript({logs.front(), logs.front()}, options);
  EXPECT_EQ(Block(small, "$light"), "(none)");
  EXPECT_EQ(Block(small, "$dark"), "(none)");
  EXPECT_NE(Block(small, "$cells"), "(none)");
}

// Each hour of the local day, weekdays apart from weekends: the mean and the quartiles of its rows.
TEST(Profile, HoursOfWeekdaysAndWeekends) {
  std::vector<LogRowT> rows;
  for (uint32_t i = 1; i <= 8; ++i)
    rows.push_back(Row({2024, 1, 1, 7, static_cast<int>(i) * 5, 0}, i, 10 * i));
  rows.push_back(Row({2024, 1, 2, 7, 0, 0}, 100, 100));  // Tuesday
  rows.push_back(Row({2024, 1, 6, 23, 55, 0}, 3, 4));    // Saturday
  const HourProfileT profile = FoldedDays(rows, ReadingsT::Standard).HourProfile();
  const HourFiguresT& monday = profile.At(Weekdays, ProfilePm25, 7);
  EXPECT_EQ(monday.Rows, 9);
  EXPECT_DOUBLE_EQ(monday.Mean(), 136.0 / 9);
  EXPECT_EQ(monday.Quantile(0.25), 3u);
  EXPECT_EQ(monday.Quantile(0.75), 7u);
  EXPECT_EQ(profile.At(Weekdays, ProfilePm10, 7).Quantile(0.75), 70u);
  EXPECT_EQ(profile.At(Weekends, ProfilePm25, 23).Rows, 1);
  EXPECT_EQ(profile.At(Weekends, ProfilePm25, 7).Rows, 0);
  EXPECT_EQ(profile.Days[Weekdays], 2);
  EXPECT_EQ(profile.Days[Weekends], 1);

  const std::string script = ProfileScript(profile, "2024-01-01 07:05 to 2024-01-06 23:55", {});
  EXPECT_EQ(Block(script, "$weekdays_pm25"), "7.50 15.11 3 7\n");
  EXPECT_EQ(Block(script, "$weekends_pm10"), "23.50 4.00 4 4\n");
  EXPECT_NE(script.find("set title \"Weekdays (Mon to Fri), 2 days\""), std::string::npos);
  EXPECT_NE(script.find("set title \"Weekends (Sat, Sun), 1 day\""), std::string::npos);
  EXPECT_NE(script.find("$weekdays_pm25 using 1:3:4 with filledcurves"), std::string::npos);

  // A period of weekdays only: the weekend panel says so rather than draw an empty block.
  rows.pop_back();
  const std::string weekdays = ProfileScript(FoldedDays(rows, ReadingsT::Standard).HourProfile(), "", {});
  EXPECT_EQ(weekdays.find("$weekends"), std::string::npos);
  EXPECT_NE(weekdays.find("no rows on such days in the period"), std::string::npos);
}

}  // namespace

#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "dustplot/views/calendar_script.h"

// The calendar's key against its cells: an entry's colour is the colour of the days it names.

namespace {

DayFiguresT CompleteDay(int day, uint64_t pm25Sum, uint64_t pm10Sum) {
  DayFiguresT figures;
  figures.Year = 2024;
  figures.Month = 1;
  figures.Day = day;
  figures.Rows = 288;
  figures.Covered = 86400;
  figures.Pm25Sum = pm25Sum;
  figures.Pm10Sum = pm10Sum;
  return figures;
}

// On the WHO scale, for each reading: a day at the top of an entry's range ("≤ 15", "15–25"), or
// just above the last level ("> 75"), is painted in that entry's colour.
TEST(CalendarKey, EachWhoEntryHasTheColourOfTheDaysItNames) {
  static const std::regex Entry(R"re(lc rgb "(#[0-9a-f]{6})" title "(≤ |> |[0-9.]+–)([0-9.]+) )re");
  for (const PmT reading : {PmT::Pm25, PmT::Pm10}) {
    ChartOptionsT options;
    options.Compared = reading;
    const std::string script = CalendarScript(
        {{"", {CompleteDay(1, 288 * 10, 288 * 10), CompleteDay(2, 288 * 90, 288 * 90)}}}, options);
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

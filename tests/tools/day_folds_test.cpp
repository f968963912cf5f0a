#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/read/log_reader.h"
#include "dustplot/views/chart_parts.h"
#include "dustplot/views/chart_script.h"
#include "dustplot/views/profile_script.h"
#include "fixture_log.h"

namespace {

constexpr int64_t Minute = 60;
constexpr int64_t Hour = 3600;

int64_t At(int year, int month, int day, int hour = 0, int minute = 0) {
  return CivilSeconds({year, month, day, hour, minute, 0});
}

// A row line as dustlog prints it; its values follow from its time, so logs that overlap agree.
std::string RowLine(int64_t wall, uint32_t pm25) {
  const CivilTimeT t = CivilFromSeconds(wall);
  char line[160];
  std::snprintf(line, sizeof line, "%02d-%02d-%02d %02d:%02d:%02d %u %u %u %u %u %u 1 2 3 4 5 6\r\n",
                t.Year % 100, t.Month, t.Day, t.Hour, t.Minute, t.Second, pm25 / 2, pm25, pm25 + 4, pm25 / 3,
                pm25 - pm25 / 4, pm25 + 2);
  return line;
}

std::vector<std::string> RowLines(int64_t from, int count, int64_t step) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    const int64_t wall = from + i * step;
    const auto mixed = static_cast<uint32_t>((static_cast<uint64_t>(wall) * 2654435761u) >> 7);
    const auto dayLevel = static_cast<uint32_t>(wall / 86400 * 7 % 40);  // days' ranges differ
    lines.push_back(RowLine(wall, 4 + dayLevel + mixed % 30));
  }
  return lines;
}

std::string Joined(std::vector<std::string>::const_iterator from,
                   std::vector<std::string>::const_iterator to) {
  std::string text;
  for (; from != to; ++from) text += *from;
  return text;
}

ChartOptionsT SmallChart() {
  ChartOptionsT options;
  options.Width = 640;
  options.Height = 360;
  return options;
}

// Each day's figures in full: the table rounds the hours covered to a tenth.
std::string Daily(const std::vector<DayFiguresT>& days) {
  std::string text;
  for (const DayFiguresT& d : days)
    text += DateText({d.Year, d.Month, d.Day, 0, 0, 0}) + " " + std::to_string(d.Rows) + " " +
            std::to_string(d.Covered) + " " + std::to_string(d.Pm25Sum) + " " + std::to_string(d.Pm10Sum) +
            " " + std::to_string(d.Pm25Max) + " " + std::to_string(d.Pm10Max) + "\n";
  return text;
}

// Each printed date's figures worked out from distinct rows directly: a row covers the five
// minutes before it, less what the row before it on the time line covers.
std::vector<DayFiguresT> ExpectedDays(const PackedRowsT& rows) {
  std::vector<LogRowT> byInstant(rows.begin(), rows.end());
  std::stable_sort(byInstant.begin(), byInstant.end(),
                   [](const LogRowT& a, const LogRowT& b) { return a.Instant < b.Instant; });
  std::map<int64_t, DayFiguresT> days;
  int64_t previous = INT64_MIN;
  for (const LogRowT& row : byInstant) {
    DayFiguresT& day = days[CivilSeconds({row.Time.Year, row.Time.Month, row.Time.Day, 0, 0, 0})];
    day.Year = row.Time.Year;
    day.Month = row.Time.Month;
    day.Day = row.Time.Day;
    ++day.Rows;
    day.Covered +=
        previous == INT64_MIN ? 5 * Minute : std::clamp(row.Instant - previous, int64_t{0}, 5 * Minute);
    previous = row.Instant;
    day.Pm25Sum += row.Values[Pm25Std];
    day.Pm10Sum += row.Values[Pm10Std];
    day.Pm25Max = std::max(day.Pm25Max, row.Values[Pm25Std]);
    day.Pm10Max = std::max(day.Pm10Max, row.Values[Pm10Std]);
  }
  std::vector<DayFiguresT> list;
  for (const auto& [date, day] : days) list.push_back(day);
  return list;
}

// The typical day of distinct rows: each row in its hour, each printed date once.
HourProfileT ExpectedProfile(const PackedRowsT& rows) {
  HourProfileT profile;
  std::set<int64_t> dates;
  for (const LogRowT& row : rows) {
    profile.Add(row);
    if (dates.insert(CivilSeconds({row.Time.Year, row.Time.Month, row.Time.Day, 0, 0, 0})).second)
      profile.CountDay(row.Time);
  }
  return profile;
}

// The folded days give what the rows give, whatever the order and overlap of the logs, across
// changes of the clocks, and once the rows are no longer kept.
TEST(DayFolds, GiveWhatTheRowsGive) {
  const std::vector<std::string> years = RowLines(At(2023, 6, 1), 2 * 365 * 144, 10 * Minute);
  const size_t n = years.size();
  std::vector<std::string> reversed(years.rbegin(), years.rend());
  // Across midnight, less than five minutes apart, one of them a row of the other log, and
  // another row at a second that a row already has.
  std::vector<std::string> twins = RowLines(At(2024, 2, 1, 23, 56), 3, 2 * Minute);
  twins.push_back(RowLine(At(2024, 2, 1, 23, 58), 99));
  const std::string distinct = Joined(years.begin(), years.end());
  const std::string withTwins = distinct + Joined(twins.begin(), twins.end());
  const struct {
    const char* Name;
    std::vector<std::string> Logs;
    UtcOffsetT Zone;
    const std::string* Distinct;  // each row of the logs once, in time order
  } cases[] = {
      {"one log", {distinct}, NoOffset, &distinct},
      {"overlapping halves",
       {Joined(years.begin(), years.begin() + static_cast<std::ptrdiff_t>(n * 6 / 10)),
        Joined(years.begin() + static_cast<std::ptrdiff_t>(n * 4 / 10), years.end())},
       NoOffset,
       &distinct},
      {"halves the other way round",
       {Joined(years.begin() + static_cast<std::ptrdiff_t>(n / 2), years.end()),
        Joined(years.begin(), years.begin() + static_cast<std::ptrdiff_t>(n / 2 + 100))},
       NoOffset,
       &distinct},
      {"rows backwards", {Joined(reversed.begin(), reversed.end())}, NoOffset, &distinct},
      {"a log twice over, and rows sharing a second",
       {distinct + distinct, Joined(twins.begin(), twins.end())},
       NoOffset,
       &withTwins},
      {"Berlin's clock changes, halves overlapping across them",
       {Joined(years.begin(), years.begin() + static_cast<std::ptrdiff_t>(n * 6 / 10)),
        Joined(years.begin() + static_cast<std::ptrdiff_t>(n * 2 / 10), years.end())},
       Berlin2024,
       &distinct},
  };
  for (const auto& c : cases) {
    ReadOptionsT plain;
    plain.Zone = c.Zone;
    LogT once;
    ReadLogText(*c.Distinct, "once.log", once, plain);
    // The twins add all their rows but the one at midnight, which the years have.
    ASSERT_EQ(once.Rows.size(), c.Distinct == &distinct ? n : n + twins.size() - 1) << c.Name;
    const std::string expectedDays = Daily(ExpectedDays(once.Rows));
    const HourProfileT expectedProfile = ExpectedProfile(once.Rows);
    for (const ChartOptionsT& chart : {ChartOptionsT{}, SmallChart()}) {
      ReadOptionsT options;
      options.Zone = c.Zone;
      LogT all;
      all.Days = DayFoldsT(ReadingsT::Standard);
      for (const std::string& text : c.Logs) ReadLogText(text, "a.log", all, options);
      ASSERT_FALSE(all.RowsDropped);
      const std::string rowsScript = ChartScript(all.Rows, chart);
      EXPECT_EQ(ChartScript(all.Days, all.Rows, chart), rowsScript) << c.Name;
      EXPECT_EQ(Daily(all.Days.DailyFigures(ReadingsT::Standard)), expectedDays) << c.Name;
      EXPECT_EQ(ProfileScript(all.Days.HourProfile(), "", chart), ProfileScript(expectedProfile, "", chart))
          << c.Name;
      EXPECT_EQ(all.Days.Rows(), static_cast<int64_t>(once.Rows.size())) << c.Name;
      EXPECT_EQ(all.Rows.size(), once.Rows.size()) << c.Name;

      options.DrawnRows = RowsDrawnAsLogged(PlotWidth(chart));
      LogT folded;
      for (const std::string& text : c.Logs) ReadLogText(text, "a.log", folded, options);
      EXPECT_TRUE(folded.RowsDropped) << c.Name;
      EXPECT_EQ(ChartScript(folded.Days, folded.Rows, chart), rowsScript) << c.Name;
    }
  }
}

// Logs compared, each a series of its own, give what their rows give, also once the rows are
// no longer kept.
TEST(DayFolds, ComparedLogsGiveWhatTheirRowsGive) {
  const std::vector<std::string> years = RowLines(At(2023, 6, 1), 2 * 365 * 144, 10 * Minute);
  const auto half = static_cast<std::ptrdiff_t>(years.size() / 2);
  const std::string logs[] = {
      Joined(years.begin(), years.begin() + half + 500),
      Joined(years.begin() + half, years.end()) + Joined(years.begin() + half, years.end())};
  for (const ChartOptionsT& chart : {ChartOptionsT{}, SmallChart()}) {
    ReadOptionsT options;
    options.SeparateSources = true;
    LogT all;
    for (const std::string& text : logs) ReadLogText(text, "a.log", all, options);
    std::vector<NamedRowsT> rows(2);
    for (const LogRowT& row : all.Rows) rows[row.Source].Rows.push_back(row);
    ASSERT_EQ(rows[1].Rows.size(), years.size() - static_cast<size_t>(half));
    const std::vector<NamedDaysOfT> days = {{"", &all.SourceDays[0]}, {"", &all.SourceDays[1]}};
    const std::string rowsScript = CompareScript(rows, chart);
    EXPECT_EQ(CompareScript(days, rows, chart), rowsScript);

    options.DrawnRows = RowsDrawnAsLogged(PlotWidth(chart));
    LogT folded;
    for (const std::string& text : logs) ReadLogText(text, "a.log", folded, options);
    EXPECT_TRUE(folded.RowsDropped);
    const std::vector<NamedDaysOfT> foldedDays = {{"", &folded.SourceDays[0]}, {"", &folded.SourceDays[1]}};
    EXPECT_EQ(CompareScript(foldedDays, {}, chart), rowsScript);
  }
}

// A row that two logs share is counted once in its day's mean; a different row of the same
// second is a row of its own.
TEST(DayFolds, RowInTwoLogsCountsOnce) {
  const std::string first = RowLine(At(2024, 5, 2, 10), 10) + RowLine(At(2024, 5, 2, 10, 5), 20);
  const std::string second = RowLine(At(2024, 5, 2, 10, 5), 20) + RowLine(At(2024, 5, 2, 10, 5), 60);
  LogT log;
  ReadLogText(first, "a.log", log);
  ReadLogText(second, "b.log", log);
  const std::vector<DayFiguresT> days = log.Days.DailyFigures(ReadingsT::Standard);
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].Rows, 3);
  EXPECT_EQ(days[0].Pm25Sum, 90u);
  EXPECT_EQ(days[0].Covered, 10 * Minute);  // the third row reports on no time of its own
  EXPECT_EQ(days[0].Pm25Max, 60u);
}

// Rows are kept while a chart may draw them as logged or as hourly means: until they are more
// than two a pixel and span as many hours. Either way the chart is the same.
TEST(DayFolds, RowsAreKeptUpToWhatAChartDrawsAsLogged) {
  const ChartOptionsT chart;
  const int64_t most = RowsDrawnAsLogged(PlotWidth(chart));
  const struct {
    const char* Name;
    int64_t Rows;
    int64_t Step;
    bool Dropped;
  } cases[] = {
      {"as many rows as drawn as logged, hourly", most, Hour, false},
      {"a row more, hourly", most + 1, Hour, true},
      {"a row more, five minutes apart", most + 1, 5 * Minute, false},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = RowLines(At(2024, 1, 1), static_cast<int>(c.Rows), c.Step);
    const std::string text = Joined(lines.begin(), lines.end());
    ReadOptionsT options;
    options.DrawnRows = most;
    LogT log;
    ReadLogText(text, "a.log", log, options);
    EXPECT_EQ(log.RowsDropped, c.Dropped) << c.Name;
    LogT all;
    ReadLogText(text, "a.log", all);
    EXPECT_EQ(ChartScript(log.Days, log.Rows, chart), ChartScript(all.Rows, chart)) << c.Name;
  }
}

int BlockLines(const std::string& script, const std::string& name) {
  const std::string block = Block(script, name);
  if (block == "(none)") return 0;
  int lines = 0;
  for (size_t at = 0; (at = block.find('\n', at)) != std::string::npos; ++at)
    if (at > 0 && block[at - 1] != '\n') ++lines;
  return lines;
}

// Days and weeks the rows cover whole join the line, with their band, from the folds as from the
// rows; only the part day or week at either end stands apart as a circle.
TEST(DayFolds, CompleteDaysAndWeeksJoinTheLine) {
  // Six weeks of rows every five minutes from a Wednesday's noon: 41 whole days, 5 whole weeks.
  const std::vector<std::string> lines = RowLines(At(2024, 5, 1, 12), 42 * 288, 5 * Minute);
  const std::string text = Joined(lines.begin(), lines.end());
  const struct {
    const char* Means;
    int PlotPixels;
    int Joined;
    int Part;
  } cases[] = {
      {"daily means", 60, 41, 2},
      {"weekly means", 20, 5, 2},
  };
  for (const auto& c : cases) {
    ChartOptionsT chart;
    chart.Width = MarginPixels + c.PlotPixels;
    ReadOptionsT options;
    options.DrawnRows = RowsDrawnAsLogged(PlotWidth(chart));
    LogT folded;
    ReadLogText(text, "a.log", folded, options);
    ASSERT_TRUE(folded.RowsDropped) << c.Means;
    LogT all;
    ReadLogText(text, "a.log", all);
    const std::string script = ChartScript(folded.Days, folded.Rows, chart);
    EXPECT_EQ(script, ChartScript(all.Rows, chart)) << c.Means;
    EXPECT_NE(script.find(c.Means), std::string::npos) << c.Means;
    EXPECT_EQ(BlockLines(script, "$rows"), c.Joined) << c.Means;
    EXPECT_EQ(BlockLines(script, "$part"), c.Part) << c.Means;
    EXPECT_NE(script.find("$rows using 1:6:7 with filledcurves"), std::string::npos)
        << c.Means << ": PM2.5's band";
  }
}

}  // namespace

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/read/period.h"
#include "dustplot/views/chart_script.h"
#include "fixture_log.h"

namespace {

constexpr int64_t Minute = 60;
constexpr int64_t Hour = 3600;
constexpr int64_t Day = 86400;

int64_t At(int year, int month, int day, int hour = 0, int minute = 0) {
  return CivilSeconds({year, month, day, hour, minute, 0});
}

struct TickCaseT {
  const char* Name;
  int64_t First;
  int64_t Last;
  int64_t Step;
  int64_t FirstTick;
  const char* Format;
};

const TickCaseT TickCases[] = {
    {"two hours", At(2024, 3, 5, 7, 13), At(2024, 3, 5, 9, 8), 10 * Minute, At(2024, 3, 5, 7, 20), "%H:%M"},
    {"two days", At(2024, 3, 5, 7, 13), At(2024, 3, 7, 7, 8), 6 * Hour, At(2024, 3, 5, 12), "%H:%M\\n%b %d"},
    {"thirty days from a Friday", At(2024, 3, 1, 0, 2), At(2024, 3, 31), 7 * Day, At(2024, 3, 4), "%b %d"},
    {"over new year from a Friday", At(2023, 12, 1), At(2024, 1, 10), 7 * Day, At(2023, 12, 4), "%b %d\\n%Y"},
};

TEST(ChartTicks, RoundTimesAboutOnePer110Pixels) {
  for (const TickCaseT& c : TickCases) {
    const TicksT ticks = ChooseTicks(c.First, c.Last, 1280);
    EXPECT_EQ(ticks.Step, c.Step) << c.Name;
    EXPECT_EQ(ticks.First, c.FirstTick) << c.Name;
    EXPECT_EQ(ticks.Format, c.Format) << c.Name;
    EXPECT_LE((c.Last - c.First) / ticks.Step, 1280 / 110) << c.Name;
  }
  EXPECT_GT(ChooseTicks(At(2024, 3, 5), At(2024, 3, 7), 400).Step,
            ChooseTicks(At(2024, 3, 5), At(2024, 3, 7), 1280).Step);
}

struct MonthCaseT {
  const char* Name;
  int64_t First;
  int64_t Last;
  int Width;
  int Months;
  std::vector<const char*> Labels;  // of the major ticks
  size_t Minors;
};

const MonthCaseT MonthCases[] = {
    {"a year over new year",
     At(2024, 3, 30, 12),
     At(2025, 4, 1, 17),
     1280,
     1,
     {"Apr 2024", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan 2025", "Feb", "Mar", "Apr"},
     0},
    {"a year on a small chart",
     At(2024, 1, 1),
     At(2024, 12, 31),
     640,
     2,
     {"Jan 2024", "Mar", "May", "Jul", "Sep", "Nov"},
     6},
    {"five years",
     At(2020, 6, 1),
     At(2025, 6, 4),
     1280,
     6,
     {"Jul 2020", "Jan 2021", "Jul", "Jan 2022", "Jul", "Jan 2023", "Jul", "Jan 2024", "Jul", "Jan 2025"},
     10},
};

// Long spans are ticked on the first of the month from January, never on weeks.
TEST(ChartTicks, MonthsFromJanuaryOverLongSpans) {
  for (const MonthCaseT& c : MonthCases) {
    const TicksT ticks = ChooseTicks(c.First, c.Last, c.Width);
    EXPECT_EQ(ticks.Months, c.Months) << c.Name;
    std::vector<std::string> labels;
    size_t minors = 0;
    for (const TickMarkT& mark : ticks.Marks) {
      const CivilTimeT at = CivilFromSeconds(mark.At);
      EXPECT_EQ(at.Day, 1) << c.Name;
      EXPECT_EQ(at.Hour, 0) << c.Name;
      EXPECT_EQ(mark.Major, (at.Year * 12 + at.Month - 1) % c.Months == 0) << c.Name << " " << mark.Label;
      if (mark.Major) labels.push_back(mark.Label);
      minors += mark.Major ? 0 : 1;
      EXPECT_TRUE(mark.At >= c.First && mark.At <= c.Last) << c.Name;
    }
    EXPECT_EQ(labels, std::vector<std::string>(c.Labels.begin(), c.Labels.end())) << c.Name;
    EXPECT_EQ(minors, c.Minors) << c.Name;
  }
}

LogRowT RowAt(int64_t seconds, uint32_t pm25) {
  LogRowT row;
  row.Time = CivilFromSeconds(seconds);
  row.Instant = seconds;
  row.Values[Pm25Std] = pm25;
  return row;
}

// A line may only join rows of one run: the data gets a blank line at each
// gap and backward step, and a row standing alone is drawn as a dot.
TEST(ChartScript, DataBreaksAtGapsAndBackwardSteps) {
  const int64_t t = At(2024, 3, 5, 7);
  const std::vector<LogRowT> rows = {
      RowAt(t, 1),
      RowAt(t + 5 * Minute, 2),
      RowAt(t + 60 * Minute, 3),
      RowAt(t + 2 * Hour, 4),
      RowAt(t + 2 * Hour + 5 * Minute, 5),
      RowAt(t + Hour + 30 * Minute, 6),
      RowAt(t + Hour + 35 * Minute, 7),
  };
  const std::string script = ChartScript(rows, {});
  EXPECT_EQ(Block(script, "$rows"),
            "2024-03-05T07:00:00 0 1 0 0 0 0 0 0 0 0 0 0\n"
            "2024-03-05T07:05:00 0 2 0 0 0 0 0 0 0 0 0 0\n"
            "\n"
            "2024-03-05T09:00:00 0 4 0 0 0 0 0 0 0 0 0 0\n"
            "2024-03-05T09:05:00 0 5 0 0 0 0 0 0 0 0 0 0\n"
            "\n"
            "2024-03-05T08:30:00 0 6 0 0 0 0 0 0 0 0 0 0\n"
            "2024-03-05T08:35:00 0 7 0 0 0 0 0 0 0 0 0 0\n"
            "\n");
  EXPECT_EQ(Block(script, "$lone"), "2024-03-05T08:00:00 0 3 0 0 0 0 0 0 0 0 0 0\n");
  // From the first row to the latest, not the last, and 6 pixels of 1060 (42 s) beyond each.
  EXPECT_NE(script.find("set xrange [\"2024-03-05T06:59:18\":\"2024-03-05T09:05:42\"]"), std::string::npos)
      << script;
}

// Rows every five minutes around a change of the clocks, as a log in Central Europe prints them:
// count rows centred on change (an instant), one hour less ahead of UTC after an autumn change.
std::vector<LogRowT> RowsAcrossChange(int64_t change, bool autumn, int count) {
  std::vector<LogRowT> rows;
  for (int i = 0; i < count; ++i) {
    LogRowT row;
    row.Instant = change + (i - count / 2) * 5 * Minute;
    const bool summer = autumn ? row.Instant < change : row.Instant >= change;
    row.Time = CivilFromSeconds(row.Instant + (summer ? 2 : 1) * Hour);
    row.Values[Pm25Std] = static_cast<uint32_t>(i % 9);
    rows.push_back(row);
  }
  return rows;
}

// The repeated autumn hour and the lost spring hour: one run of points, each later than the
// one before, one point per row or per hour, whether rows or hourly means are drawn.
TEST(ChartScript, ClockChangesDrawOneContinuousLine) {
  const int64_t autumn = At(2024, 10, 27, 1);  // 03:00 summer time becomes 02:00
  const int64_t spring = At(2024, 3, 31, 1);   // 02:00 winter time becomes 03:00
  const struct {
    const char* Name;
    int64_t Change;
    bool Autumn;
    int Rows;
    size_t Points;
    const char* Last;  // the title's end: the last row as the log printed it
  } cases[] = {
      {"autumn, rows", autumn, true, 96, 96, "2024-10-27 05:55"},
      {"spring, rows", spring, false, 96, 96, "2024-03-31 06:55"},
      {"autumn, hourly means", autumn, true, 8640, 720, "2024-11-11 01:55"},
      {"spring, hourly means", spring, false, 8640, 720, "2024-04-15 02:55"},
  };
  for (const auto& c : cases) {
    const std::string script = ChartScript(RowsAcrossChange(c.Change, c.Autumn, c.Rows), {});
    EXPECT_EQ(Block(script, "$lone"), "(none)") << c.Name;
    std::istringstream lines(Block(script, "$rows"));
    std::vector<std::string> times;
    for (std::string line; std::getline(lines, line);) times.push_back(line.substr(0, 19));
    ASSERT_FALSE(times.empty()) << c.Name;
    EXPECT_EQ(times.back(), "") << c.Name;
    times.pop_back();
    EXPECT_EQ(times.size(), c.Points) << c.Name;
    for (size_t i = 1; i < times.size(); ++i) ASSERT_LT(times[i - 1], times[i]) << c.Name << " at " << i;
    EXPECT_NE(script.find(std::string(" to ") + c.Last + "\"\n"), std::string::npos) << c.Name;
  }
}

int64_t SecondsOf(const std::string& iso) {
  return CivilSeconds({std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2)),
                       std::stoi(iso.substr(11, 2)), std::stoi(iso.substr(14, 2)),
                       std::stoi(iso.substr(17, 2))});
}

// A time as a tick label of the given shape prints it: "07:00", "07:00\nOct 27" or "Oct 27"
// (the shape of a label, or gnuplot's format for it).
std::string LabelLike(const std::string& shape, const CivilTimeT& time) {
  static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string iso = IsoText(time);
  const std::string date = std::string(Months[time.Month - 1]) + " " + iso.substr(8, 2);
  if (shape.find(':') == std::string::npos) return date;
  return iso.substr(11, 5) + (shape.find("\\n") == std::string::npos ? "" : "\\n" + date);
}

struct DrawnTickT {
  int64_t At;  // on the axis
  std::string Label;
};

// The labelled ticks gnuplot draws on the time axis, in axis order: listed in the script, or
// from a start and a step, labelled by gnuplot from the axis's own time.
std::vector<DrawnTickT> DrawnTicks(const std::string& script) {
  std::vector<DrawnTickT> ticks;
  static const std::regex Listed(R"re("([^"]*)" "([-0-9T:]{19})"( 1)?)re");
  static const std::regex Stepped(R"re(set xtics "([-0-9T:]{19})", (\d+)\n)re");
  static const std::regex Format(R"re(set format x "([^"]*)")re");
  static const std::regex Range(R"re(set xrange \["[-0-9T:]{19}":"([-0-9T:]{19})"\])re");
  const size_t xtics = script.find("set xtics ");
  if (xtics == std::string::npos) return ticks;
  const std::string line = script.substr(xtics, script.find('\n', xtics) - xtics);
  std::smatch stepped;
  std::smatch format;
  std::smatch range;
  if (std::regex_search(script, stepped, Stepped) && std::regex_search(script, format, Format) &&
      std::regex_search(script, range, Range)) {
    for (int64_t at = SecondsOf(stepped[1]); at <= SecondsOf(range[1]); at += std::stoll(stepped[2]))
      ticks.push_back({at, LabelLike(format[1], CivilFromSeconds(at))});
  } else {
    for (std::sregex_iterator it(line.begin(), line.end(), Listed), end; it != end; ++it)
      if (!(*it)[3].matched) ticks.push_back({SecondsOf((*it)[2]), (*it)[1]});
  }
  std::sort(ticks.begin(), ticks.end(), [](const DrawnTickT& a, const DrawnTickT& b) { return a.At < b.At; });
  return ticks;
}

// The axis runs on the first row's clock; past a change of the clocks each tick's label must
// still name the time the log's clock showed at its place. The repeated autumn hour has its
// ticks twice, the skipped spring hour none, and daily means stay on the calendar.
TEST(ChartScript, TickLabelsReadTheLogsClockAcrossClockChanges) {
  const int64_t autumn = At(2024, 10, 27, 1);
  const int64_t spring = At(2024, 3, 31, 1);
  const struct {
    const char* Name;
    int64_t Change;
    bool Autumn;
    int Rows;
    bool Calendar;                    // daily means: the axis is the calendar
    std::vector<const char*> Hourly;  // the labels' times, a tick every hour of real time
  } cases[] = {
      {"autumn, 8 hours",
       autumn,
       true,
       96,
       false,
       {"23:00", "00:00", "01:00", "02:00", "02:00", "03:00", "04:00", "05:00"}},
      {"spring, 8 hours",
       spring,
       false,
       96,
       false,
       {"22:00", "23:00", "00:00", "01:00", "03:00", "04:00", "05:00", "06:00"}},
      {"autumn, 2 days", autumn, true, 576, false, {}},
      {"spring, 2 days", spring, false, 576, false, {}},
      {"autumn, hourly means", autumn, true, 8640, false, {}},
      {"spring, hourly means", spring, false, 8640, false, {}},
      {"autumn, daily means", autumn, true, 28800, true, {}},
  };
  ChartOptionsT options;
  options.Zone = Berlin2024;
  for (const auto& c : cases) {
    const std::vector<LogRowT> rows = RowsAcrossChange(c.Change, c.Autumn, c.Rows);
    const int64_t shift = CivilSeconds(rows.front().Time) - rows.front().Instant;
    const std::string script = ChartScript(rows, options);
    const std::vector<DrawnTickT> ticks = DrawnTicks(script);
    ASSERT_GE(ticks.size(), 4u) << c.Name << script.substr(script.find("set xtics"), 300);
    std::vector<std::string> times;
    for (const DrawnTickT& tick : ticks) {
      const int64_t instant = tick.At - shift;
      const int64_t wall = c.Calendar ? tick.At : instant + Berlin2024(instant);
      EXPECT_EQ(tick.Label, LabelLike(tick.Label, CivilFromSeconds(wall)))
          << c.Name << ": tick at " << IsoText(CivilFromSeconds(tick.At));
      times.push_back(tick.Label.substr(0, 5));
    }
    if (c.Hourly.empty()) continue;
    EXPECT_EQ(times, std::vector<std::string>(c.Hourly.begin(), c.Hourly.end())) << c.Name;
    for (size_t i = 1; i < ticks.size(); ++i)
      EXPECT_EQ(ticks[i].At - ticks[i - 1].At, Hour) << c.Name << " " << i;
  }
}

// Rows every five minutes from 2024-03-05 07:00; column c of row i holds 100 * c + i % 7,
// so every column and every row can be told apart.
std::vector<LogRowT> Rows(int count, int64_t step = 5 * Minute) {
  std::vector<LogRowT> rows;
  for (int i = 0; i < count; ++i) {
    LogRowT row;
    row.Instant = At(2024, 3, 5, 7) + i * step;
    row.Time = CivilFromSeconds(row.Instant);
    for (int c = 0; c < ValueCount; ++c) row.Values[c] = static_cast<uint32_t>(100 * c + i % 7);
    rows.push_back(row);
  }
  return rows;
}

// The clauses of the script's first plot command, in drawing order.
std::vector<std::string> PlotClauses(const std::string& script, size_t nth = 0) {
  size_t at = script.find("\nplot ");
  for (size_t i = 0; i < nth && at != std::string::npos; ++i) at = script.find("\nplot ", at + 1);
  std::vector<std::string> clauses;
  if (at == std::string::npos) return clauses;
  size_t start = at + 6;
  for (;;) {
    const size_t end = script.find(", \\\n  ", start);
    const size_t line = script.find('\n', start);
    if (end == std::string::npos || line < end) {
      clauses.push_back(script.substr(start, line - start));
      return clauses;
    }
    clauses.push_back(script.substr(start, end - start));
    start = end + 6;
  }
}

// The value a clause draws on its first data line: its y column looked up in its data block.
std::string DrawnValue(const std::string& script, const std::string& clause) {
  static const std::regex Using(R"(^(\$\w+) using 1:(\d+) )");
  std::smatch match;
  if (!std::regex_search(clause, match, Using)) return "(no column)";
  const std::string block = Block(script, match[1]);
  std::string field;
  std::istringstream line(block.substr(0, block.find('\n')));
  for (int i = 0; i < std::stoi(match[2]); ++i) line >> field;
  return field;
}

size_t IndexOf(const std::vector<std::string>& clauses, const std::string& part) {
  for (size_t i = 0; i < clauses.size(); ++i)
    if (clauses[i].find(part) != std::string::npos) return i;
  return clauses.size();
}

// Each mass line draws its own column: PM10 standard is not PM10 environment.
TEST(ChartScript, EachSeriesDrawsItsOwnColumn) {
  const struct {
    ReadingsT Readings;
    int Rows;
    // First data line's value per series: as logged (row 0), or the first hour's mean of rows 0..11.
    const char* Pm1;
    const char* Pm25;
    const char* Pm10;
  } cases[] = {
      {ReadingsT::Standard, 10, "0", "100", "200"},
      {ReadingsT::Environment, 10, "300", "400", "500"},
      {ReadingsT::Standard, 8640, "2.58", "102.58", "202.58"},
      {ReadingsT::Environment, 8640, "302.58", "402.58", "502.58"},
  };
  for (const auto& c : cases) {
    ChartOptionsT options;
    options.Readings = c.Readings;
    const std::string script = ChartScript(Rows(c.Rows), options);
    const std::vector<std::string> clauses = PlotClauses(script);
    const std::string what =
        std::to_string(c.Rows) + " rows, " + (c.Readings == ReadingsT::Standard ? "std" : "env");
    for (const auto& [colour, value] :
         {std::pair{"#2a9d3f", c.Pm1}, {"#e07b00", c.Pm25}, {"#1f5fbf", c.Pm10}}) {
      const size_t line =
          IndexOf(clauses, std::string("with lines lw 1.5 lc rgb \"") + colour + "\" notitle");
      ASSERT_LT(line, clauses.size()) << what << script.substr(script.find("\nplot"));
      EXPECT_EQ(DrawnValue(script, clauses[line]), value) << what << " " << colour;
    }
  }
}

// Over a long span: PM2.5's band under the guidelines, the guidelines under the mean lines, PM2.5
// last. One band only: three blend into one muddy area.
TEST(ChartScript, LongSpansDrawMeansOverBandsWithPm25OnTop) {
  const struct {
    const char* Name;
    int Rows;
    int64_t Step;
    const char* Point;  // in the title
    bool Annual;
  } cases[] = {
      {"two days", 576, 5 * Minute, nullptr, false},
      {"thirty days", 8640, 5 * Minute, "hourly means", false},
      {"a year", 105120, 5 * Minute, "daily means", true},
      {"five years", 525600, 5 * Minute, "weekly means", true},
  };
  for (const auto& c : cases) {
    const std::string script = ChartScript(Rows(c.Rows, c.Step), {});
    const std::vector<std::string> clauses = PlotClauses(script);
    const size_t firstBand = IndexOf(clauses, "with filledcurves lc");
    const size_t guideline = IndexOf(clauses, "45 with lines dt 2");
    const size_t pm25Line = IndexOf(clauses, "with lines lw 1.5 lc rgb \"#e07b00\" notitle");
    ASSERT_LT(guideline, clauses.size()) << c.Name;
    ASSERT_LT(pm25Line, clauses.size()) << c.Name;
    EXPECT_GT(pm25Line, guideline) << c.Name;
    for (size_t i = pm25Line + 1; i < clauses.size(); ++i)
      EXPECT_EQ(clauses[i].find("with lines"), std::string::npos)
          << c.Name << ": drawn over PM2.5: " << clauses[i];
    EXPECT_EQ(IndexOf(clauses, "5 with lines dt 3") < clauses.size(), c.Annual) << c.Name;
    EXPECT_EQ(script.find("WHO annual PM2.5: 5") != std::string::npos, c.Annual) << c.Name;
    if (c.Point == nullptr) {
      EXPECT_EQ(firstBand, clauses.size()) << c.Name << ": rows as logged have no band";
      EXPECT_EQ(script.find("means"), std::string::npos) << c.Name;
      continue;
    }
    EXPECT_LT(firstBand, guideline) << c.Name;
    EXPECT_NE(clauses[firstBand].find("lc rgb \"#e07b00\""), std::string::npos) << c.Name;
    EXPECT_EQ(std::count_if(clauses.begin(), clauses.end(),
                            [](const std::string& k) {
                              return k.find("$rows using 1:") == 0 &&
                                     k.find("filledcurves") != std::string::npos;
                            }),
              1)
        << c.Name;
    EXPECT_NE(script.find(std::string("set title \"Particulate matter, standard readings, ") + c.Point),
              std::string::npos)
        << c.Name;
  }
}

// An empty hour breaks the line and the band; an hour alone is a dot with its range.
TEST(ChartScript, EmptyBucketIsAGap) {
  std::vector<LogRowT> rows = Rows(8640);
  rows.erase(rows.begin() + 24, rows.begin() + 36);  // 09:00 to 09:55
  rows.erase(rows.begin() + 36, rows.begin() + 60);  // 11:00 to 12:55: the hour from 10:00 stands alone
  const std::string script = ChartScript(rows, {});
  const std::string runs = Block(script, "$rows");
  std::istringstream lines(runs);
  std::vector<std::string> starts;  // the first 20 characters of the block's first four lines
  for (std::string line; starts.size() < 4 && std::getline(lines, line);)
    starts.push_back(line.substr(0, 20));
  EXPECT_EQ(starts, (std::vector<std::string>{"2024-03-05T07:30:00 ", "2024-03-05T08:30:00 ", "",
                                              "2024-03-05T13:30:00 "}));
  const std::string lone = Block(script, "$lone");
  EXPECT_EQ(lone.substr(0, 20), "2024-03-05T10:30:00 ") << lone;
  EXPECT_EQ(std::count(lone.begin(), lone.end(), '\n'), 1);
  EXPECT_NE(script.find("$lone using 1:5:6:7 with yerrorbars"), std::string::npos);
}

// Rows every five minutes from 2024-01-01 for days days; PM2.5 from a fixed pseudo-random
// sequence, so that a band's ends differ from anything but its rows' least and greatest.
std::vector<LogRowT> VariedRows(int days) {
  std::vector<LogRowT> rows;
  uint32_t state = 12345;
  for (int i = 0; i < days * 288; ++i) {
    state = state * 1103515245 + 12345;
    LogRowT row = RowAt(At(2024, 1, 1) + i * 5 * Minute, (state >> 16) % 40);
    row.Values[Pm10Std] = row.Values[Pm25Std] + 3;
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// Each band's ends, read from the chart's data block, are the least and greatest row of its bucket.
TEST(ChartScript, BandEndsAreTheLeastAndGreatestRowOfTheirBucket) {
  const struct {
    int Days;
    int64_t Width;
  } cases[] = {{30, Hour}, {366, Day}, {1827, 7 * Day}};  // 2024-01-01 is a Monday, where weeks start
  for (const auto& c : cases) {
    const std::vector<LogRowT> rows = VariedRows(c.Days);
    const std::string script = ChartScript(rows, {});
    const std::vector<std::string> clauses = PlotClauses(script);
    const size_t band = static_cast<size_t>(std::find_if(clauses.begin(), clauses.end(),
                                                         [](const std::string& k) {
                                                           return k.find("$rows") == 0 &&
                                                                  k.find("filledcurves") != std::string::npos;
                                                         }) -
                                            clauses.begin());
    ASSERT_LT(band, clauses.size()) << c.Days;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(clauses[band], match, std::regex(R"(^\$rows using 1:(\d+):(\d+) )")))
        << clauses[band];
    const size_t low = std::stoul(match[1]) - 1;
    const size_t high = std::stoul(match[2]) - 1;
    std::map<int64_t, std::pair<uint32_t, uint32_t>> ranges;  // bucket start: least, greatest
    for (const LogRowT& row : rows) {
      const int64_t start = At(2024, 1, 1) + (row.Instant - At(2024, 1, 1)) / c.Width * c.Width;
      auto [range, fresh] = ranges.try_emplace(start, row.Values[Pm25Std], row.Values[Pm25Std]);
      range->second.first = std::min(range->second.first, row.Values[Pm25Std]);
      range->second.second = std::max(range->second.second, row.Values[Pm25Std]);
    }
    std::istringstream block(Block(script, "$rows"));
    size_t checked = 0;
    for (std::string line; std::getline(block, line);) {
      if (line.empty()) continue;
      const std::vector<std::string> fields = Fields(line);
      ASSERT_GT(fields.size(), high) << line;
      const auto range = ranges.find(*ParseWhen(fields[0], PeriodEndT::Start) - c.Width / 2);
      ASSERT_NE(range, ranges.end()) << line;
      EXPECT_EQ(fields[low], std::to_string(range->second.first)) << line;
      EXPECT_EQ(fields[high], std::to_string(range->second.second)) << line;
      ++checked;
    }
    EXPECT_EQ(checked, ranges.size()) << c.Days;
  }
}

// A first and last day with a few rows are points of their own, never joined into the line,
// and the daily line runs between them.
TEST(ChartScript, PartDaysAreNotJoinedIntoTheLine) {
  std::vector<LogRowT> rows;
  for (int64_t t = At(2024, 1, 1, 22); t < At(2025, 1, 1); t += 5 * Minute) rows.push_back(RowAt(t, 8));
  rows.push_back(RowAt(At(2025, 1, 1), 1));
  const std::string script = ChartScript(rows, {});
  const std::string part = Block(script, "$part");
  std::vector<std::string> days;
  std::istringstream lines(part);
  for (std::string line; std::getline(lines, line);) days.push_back(line.substr(0, 10));
  EXPECT_EQ(days, (std::vector<std::string>{"2024-01-01", "2025-01-01"}));
  const std::string runs = Block(script, "$rows");
  EXPECT_EQ(runs.substr(0, 10), "2024-01-02");
  EXPECT_EQ(runs.find("2025-01-01"), std::string::npos);
  EXPECT_EQ(runs.find("2024-01-01"), std::string::npos);
  const std::vector<std::string> clauses = PlotClauses(script);
  const size_t point = IndexOf(clauses, "$part using 1:5 with points");
  ASSERT_LT(point, clauses.size()) << script.substr(script.find("\nplot"));
  EXPECT_EQ(DrawnValue(script, clauses[point]), "8.00");
  EXPECT_NE(script.find("title \"day under 18 h\""), std::string::npos);
}

// Over a long span the axis follows the means: one reading of 200 at New Year in a year of means
// near 10 leaves the axis at the guidelines' height.
TEST(ChartScript, LongSpanAxisFollowsTheMeansNotOneReading) {
  std::vector<LogRowT> rows;
  for (int64_t t = At(2024, 1, 1); t < At(2025, 1, 1); t += 5 * Minute) {
    rows.push_back(RowAt(t, 10));
    rows.back().Values[Pm10Std] = 14;
  }
  rows[3].Values[Pm25Std] = 200;
  rows[3].Values[Pm10Std] = 260;
  const std::string script = ChartScript(rows, {});
  EXPECT_NE(script.find("set yrange [0:50]\n"), std::string::npos) << script.substr(0, 400);
  EXPECT_EQ(script.find("$above"), std::string::npos);
}

TEST(ChartScript, YmaxCapsTheAxisAndMarksWhatIsAbove) {
  std::vector<LogRowT> rows = Rows(4);
  rows[2].Values[Pm10Std] = 500;
  ChartOptionsT options;
  options.YMax = 210;
  const std::string script = ChartScript(rows, options);
  EXPECT_NE(script.find("set yrange [0:210]\n"), std::string::npos);
  EXPECT_EQ(Block(script, "$above_2"), "2024-03-05T07:10:00 210\n");
  EXPECT_EQ(Block(script, "$above_1"), "(none)") << "PM2.5 stays below";
  EXPECT_NE(script.find("$above_2 using 1:2 with points"), std::string::npos);

  // A guideline above the cap keeps no label in the margin, where it would float loose.
  options.YMax = 30;
  const std::string low = ChartScript(rows, options);
  EXPECT_NE(low.find("PM2.5: 15 µg/m³\" at graph 1"), std::string::npos);
  EXPECT_EQ(low.find("PM10: 45 µg/m³\" at graph 1"), std::string::npos);

  // Without a cap the axis covers the highest value drawn, and the guidelines.
  EXPECT_NE(ChartScript(rows, {}).find("set yrange [0:551]\n"), std::string::npos);
  EXPECT_NE(ChartScript({RowAt(At(2024, 3, 5), 1)}, {}).find("set yrange [0:50]\n"), std::string::npos);
}

TEST(ChartScript, Terminals) {
  const struct {
    ChartFormatT Format;
    int Width;
    int Height;
    const char* Terminal;
  } cases[] = {
      {ChartFormatT::Png, 1280, 720, "set terminal pngcairo size 1280,720 "},
      {ChartFormatT::Svg, 640, 360, "set terminal svg size 640,360 "},
      {ChartFormatT::Pdf, 1280, 720, "set terminal pdfcairo size 17.78in,10.00in fontscale 0.75 "},
  };
  for (const auto& c : cases) {
    ChartOptionsT options;
    options.Format = c.Format;
    options.Width = c.Width;
    options.Height = c.Height;
    EXPECT_EQ(ChartScript(Rows(2), options).rfind(c.Terminal, 0), 0u) << c.Terminal;
  }
}

// A count of 0 sits on the panel's floor, labelled 0; the counts share no colour with PM.
TEST(ChartScript, CountsPanelDrawsZeroAtItsFloor) {
  std::vector<LogRowT> rows = Rows(3);
  rows[1].Values[Count100] = 0;
  rows[2].Values[Count100] = 3;
  ChartOptionsT options;
  options.Counts = true;
  const std::string script = ChartScript(rows, options);
  // The least count above zero is 3: the floor is a decade below its decade.
  EXPECT_NE(
      script.find("set ytics (\"0\" 0.1, \"1\" 1, \"10\" 10, \"100\" 100, \"1000\" 1000, \"10000\" 10000)"),
      std::string::npos)
      << script.substr(script.find("set multiplot"));
  EXPECT_NE(script.find("$rows using 1:($13 > 0 ? $13 : 0.1) with lines"), std::string::npos);

  static const std::regex Colour(R"re(lc rgb "(#[0-9a-f]{6})")re");
  std::set<std::string> panels[2];
  for (size_t p = 0; p < 2; ++p) {
    for (const std::string& clause : PlotClauses(script, p)) {
      std::smatch match;
      if (clause.find("dt ") == std::string::npos && std::regex_search(clause, match, Colour))
        panels[p].insert(match[1]);
    }
  }
  EXPECT_EQ(panels[0].size(), 3u);
  EXPECT_EQ(panels[1].size(), 6u);
  for (const std::string& colour : panels[1]) EXPECT_EQ(panels[0].count(colour), 0u) << colour;
}

// A name from outside is one gnuplot string of its own text: single quotes, where gnuplot
// substitutes neither `command` nor @macro, with a quote doubled; a control character, which
// could end the command, shows as '?'.
TEST(ChartParts, OutsideTextIsOneLiteralString) {
  const struct {
    std::string Text;
    std::string Quoted;
  } cases[] = {
      {"a`touch owned`", "'a`touch owned`'"},
      {"$(touch owned) @x $y", "'$(touch owned) @x $y'"},
      {"it's", "'it'.\"'\".'s'"},
      {"'`id`'", "''.\"'\".'`id`'.\"'\".''"},
      {"''", "''.\"'\".''.\"'\".''"},
      {"x]]>]]>y]>", "'x]]?]]?y]>'"},
      {"say \"hi\" \\n \\", "'say \"hi\" \\n \\'"},
      {"two\nlines\r", "'two?lines?'"},
      {"\x1b]0;x\x07", "'?]0;x?'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedText(c.Text), c.Quoted) << testing::PrintToString(c.Text);
}

TEST(CompareScript, OneLinePerLogForOneReading) {
  std::vector<NamedRowsT> logs = {{"kitchen", Rows(10)}, {"say \"hi\"\\\n", Rows(10, 6 * Minute)}};
  for (LogRowT& row : logs[1].Rows) row.Values[Pm10Std] += 1000;
  const struct {
    PmT Pm;
    const char* Value;  // the first row's value drawn for the second log
    const char* Guideline;
  } cases[] = {
      {PmT::Pm25, "100", "15 with lines"}, {PmT::Pm10, "1200", "45 with lines"}, {PmT::Pm1, "0", nullptr}};
  for (const auto& c : cases) {
    ChartOptionsT options;
    options.Compared = c.Pm;
    const std::string script = CompareScript(logs, options);
    const std::vector<std::string> clauses = PlotClauses(script);
    EXPECT_NE(script.find("title 'kitchen' noenhanced"), std::string::npos);
    EXPECT_NE(script.find("title 'say \"hi\"\\?' noenhanced"), std::string::npos)
        << "a name stays one string";
    const size_t second = IndexOf(clauses, "$rows2 using");
    ASSERT_LT(second, clauses.size());
    EXPECT_EQ(DrawnValue(script, clauses[second]), c.Value);
    EXPECT_LT(IndexOf(clauses, "$rows1 using"), second);
    size_t guidelines = 0;
    for (const std::string& clause : clauses)
      guidelines += clause.find(" with lines dt 2") != std::string::npos;
    EXPECT_EQ(guidelines, c.Guideline != nullptr ? 1u : 0u);
    if (c.Guideline != nullptr) {
      EXPECT_LT(IndexOf(clauses, c.Guideline), clauses.size());
    }
  }
}

// Logs started on either side of a change of the clocks share one axis: the same instant is
// the same place, whichever log it is in.
TEST(CompareScript, LogsAcrossAClockChangeShareOneAxis) {
  const int64_t autumn = At(2024, 10, 27, 1);
  std::vector<LogRowT> rows = RowsAcrossChange(autumn, true, 48);
  std::vector<NamedRowsT> logs = {{"summer", {rows.begin(), rows.begin() + 30}},
                                  {"winter", {rows.begin() + 20, rows.end()}}};
  const std::string script = CompareScript(logs, {});
  const std::string first = Block(script, "$rows1");
  const std::string second = Block(script, "$rows2");
  // Row 20 is the first of the second log and the 21st of the first.
  std::istringstream lines(first);
  std::string line;
  for (int i = 0; i <= 20; ++i) std::getline(lines, line);
  EXPECT_EQ(second.substr(0, 19), line.substr(0, 19));
}

}  // namespace

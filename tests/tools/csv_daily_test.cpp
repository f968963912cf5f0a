/*
 * Tests the CSV export and the daily and period tables by building log rows and comparing the text
 * they print byte for byte. Rows come either from dustlog text read through ReadLogText, or are
 * made directly with chosen instants and mass readings. FoldedDays groups rows into days,
 * DailyFigures picks one pair of readings, and DailyTable and PeriodSummary print the result in a
 * narrow or a wide form. Rows made five minutes apart each add 300 s of cover, so hours, the
 * 18-hour completeness rule, means and WHO comparisons can be worked out by hand. Some tests build
 * DayFiguresT values directly to skip the folding and fix the figures exactly.
 */
#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/fold/daily_figures.h"
#include "dustplot/read/log_reader.h"
#include "dustplot/views/csv_writer.h"
#include "fixture_log.h"
#include "folded_rows.h"

namespace {

// Reads the text into a fresh LogT and fails if any line was kept as malformed, so header,
// separator and blank lines must be passed over rather than flagged; the rows come back unfolded.
std::vector<LogRowT> RowsOf(const std::string& text) {
  LogT log;
  ReadLogText(text, "fixture", log);
  EXPECT_TRUE(log.Malformed.empty());
  return log.Rows;
}

TEST(Csv, ByteExactForASmallLog) {
  // Mixes CRLF and bare LF endings, a time written with dots, and a year 00 with every field at
  // 65535; the expected CSV reads 00 as 2000, reads the dotted time like a colon one and writes
  // rows in time order, so the row logged last comes first.
  const std::string text =
      "\r\ndustlog: dustlog. Compiled: 2024/03/01 12:00:00.\r\n\r\n"
      "--date-- --time--  1.0S  2.5S 10.0S  1.0E  2.5E 10.0E  0.3P  0.5P  1.0P  2.5P  5.0P 10.0P\r\n"
      "------------------------------------------------------------------------------------------\r\n"
      "24-03-05 07:13:01     4     6     9     4     6     9   870   259    43     3     1     0\r\n"
      "24-03-05 07.18.02     0     0     0     0     0     0     0     0     0     0     0     0\n"
      "00-01-01 00:00:00 65535 65535 65535 65535 65535 65535 65535 65535 65535 65535 65535 65535\r\n";
  std::string csv;
  // AppendCsv writes the header before the rows, and every output line ends in a bare LF whatever
  // the input used.
  AppendCsv(RowsOf(text), csv);
  EXPECT_EQ(csv,
            "time,pm1_0_std,pm2_5_std,pm10_std,pm1_0_env,pm2_5_env,pm10_env,"
            "gt0_3um,gt0_5um,gt1_0um,gt2_5um,gt5_0um,gt10um\n"
            "2000-01-01T00:00:00,65535,65535,65535,65535,65535,65535,65535,65535,65535,65535,65535,65535\n"
            "2024-03-05T07:13:01,4,6,9,4,6,9,870,259,43,3,1,0\n"
            "2024-03-05T07:18:02,0,0,0,0,0,0,0,0,0,0,0,0\n");
}

// --utc writes the row's instant, whatever the wall clock said.
TEST(Csv, UtcTimesAreTheInstantsWithZ) {
  LogRowT row;
  row.Time = {2024, 10, 27, 2, 30, 0};
  row.Instant = CivilSeconds({2024, 10, 27, 1, 30, 0});  // the second pass of 02:30 in Berlin
  // The last value is the largest uint32_t, which must print unsigned.
  row.Values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 4294967295u};
  std::string local;
  std::string utc;
  // Local prints the wall-clock Time with no suffix; Utc ignores Time and prints Instant with a
  // trailing Z, so the two lines differ by the row's offset.
  AppendCsvRow(row, CsvTimesT::Local, local);
  AppendCsvRow(row, CsvTimesT::Utc, utc);
  EXPECT_EQ(local, "2024-10-27T02:30:00,1,2,3,4,5,6,7,8,9,10,11,4294967295\n");
  EXPECT_EQ(utc, "2024-10-27T01:30:00Z,1,2,3,4,5,6,7,8,9,10,11,4294967295\n");
}

// count rows five minutes apart from start, on a clock without changes, the
// four mass readings (PM2.5 and PM10, standard then environment) given.
std::vector<LogRowT> Rows(const CivilTimeT& start, int count, std::array<uint32_t, 4> mass) {
  std::vector<LogRowT> rows(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    LogRowT& row = rows[static_cast<size_t>(i)];
    // Time is CivilFromSeconds of Instant itself, so wall clock and instant agree and each row's
    // date follows plainly from start and i.
    row.Instant = CivilSeconds(start) + int64_t{i} * 300;
    row.Time = CivilFromSeconds(row.Instant);
    // Only these four values are set; the other columns stay as LogRowT initialises them.
    row.Values[Pm25Std] = mass[0];
    row.Values[Pm10Std] = mass[1];
    row.Values[Pm25Env] = mass[2];
    row.Values[Pm10Env] = mass[3];
  }
  return rows;
}

void Append(std::vector<LogRowT>& to, const std::vector<LogRowT>& rows) {
  to.insert(to.end(), rows.begin(), rows.end());
}

// A whole day; one of exactly 18 hours and one five minutes short; an hour of
// high values; means exactly on a guideline (not above) and just over it. The
// standard and environment columns differ so that the wrong pair shows.
std::vector<LogRowT> DaysRows() {
  std::vector<LogRowT> rows;
  // 287 rows plus the one at 23:55 make 288 rows and 86400 s; the standard PM2.5 mean
  // (287*16+15)/288 prints as 16.0 yet is above 15, while PM10 sits on 45 and is not above.
  Append(rows, Rows({2024, 3, 5, 0, 0, 0}, 287, {16, 45, 14, 46}));
  Append(rows, Rows({2024, 3, 5, 23, 55, 0}, 1, {15, 45, 14, 46}));  // PM2.5 mean 15.996
  // 216 rows from 06:00 cover 216*300 = 64800 s, exactly 18.0 h, the least a complete day may
  // have.
  Append(rows, Rows({2024, 3, 6, 6, 0, 0}, 216, {15, 46, 16, 45}));
  // Starting five minutes later, 215 rows cover 64500 s, 17.916 h, printed 17.9 and not rounded to
  // 18, so the day is incomplete.
  Append(rows, Rows({2024, 3, 7, 6, 5, 0}, 215, {15, 46, 16, 45}));
  // Its means are shown, but as an incomplete day it gets no WHO verdict and no AQI.
  Append(rows, Rows({2024, 3, 8, 10, 0, 0}, 12, {300, 900, 300, 900}));
  return rows;
}

TEST(Daily, StandardFiguresAndCompleteness) {
  const ReadingsT readings = ReadingsT::Standard;
  // The standard pair is chosen here, so the environment values, which differ, must not reach
  // these means.
  const std::vector<DayFiguresT> days = FoldedDays(DaysRows()).DailyFigures(readings);
  EXPECT_EQ(DailyTable(days, readings, DailyFormT::Narrow),
            "date         rows  2.5S mean 10.0S mean  above WHO   AQI  category\n"
            "2024-03-05    288       16.0       45.0  PM2.5        64  Moderate\n"
            "2024-03-06    216       15.0       46.0  PM10         62  Moderate\n"
            "2024-03-07    215       15.0       46.0  incomplete: 17.9 h of rows, 18 needed\n"
            "2024-03-08     12      300.0      900.0  incomplete: 1.0 h of rows, 18 needed\n");
  // The wide form adds hours, a yes/no completeness column and each day's maxima, and prints '-'
  // where the narrow form writes the incomplete-day note.
  EXPECT_EQ(
      DailyTable(days, readings, DailyFormT::Wide),
      "date         rows  hours  complete  2.5S mean  2.5S max 10.0S mean 10.0S max  above WHO 24-h "
      "guideline  AQI  US AQI category\n"
      "2024-03-05    288   24.0  yes            16.0        16       45.0        45  PM2.5                 "
      "     64  Moderate\n"
      "2024-03-06    216   18.0  yes            15.0        15       46.0        46  PM10                  "
      "     62  Moderate\n"
      "2024-03-07    215   17.9  no             15.0        15       46.0        46  -                     "
      "      -  -\n"
      "2024-03-08     12    1.0  no            300.0       300      900.0       900  -                     "
      "      -  -\n");
}

TEST(Daily, EnvironmentFigures) {
  const ReadingsT readings = ReadingsT::Environment;
  // With the environment pair, day 1 has PM2.5 14 and PM10 46 and day 2 the reverse, so reading
  // the wrong pair would swap the above-WHO column.
  const std::vector<DayFiguresT> days = FoldedDays(DaysRows()).DailyFigures(readings);
  EXPECT_EQ(DailyTable(days, readings, DailyFormT::Narrow),
            "date         rows  2.5E mean 10.0E mean  above WHO   AQI  category\n"
            "2024-03-05    288       14.0       46.0  PM10         60  Moderate\n"
            "2024-03-06    216       16.0       45.0  PM2.5        64  Moderate\n"
            "2024-03-07    215       16.0       45.0  incomplete: 17.9 h of rows, 18 needed\n"
            "2024-03-08     12      300.0      900.0  incomplete: 1.0 h of rows, 18 needed\n");
  EXPECT_EQ(
      DailyTable(days, readings, DailyFormT::Wide),
      "date         rows  hours  complete  2.5E mean  2.5E max 10.0E mean 10.0E max  above WHO 24-h "
      "guideline  AQI  US AQI category\n"
      "2024-03-05    288   24.0  yes            14.0        14       46.0        46  PM10                  "
      "     60  Moderate\n"
      "2024-03-06    216   18.0  yes            16.0        16       45.0        45  PM2.5                 "
      "     64  Moderate\n"
      "2024-03-07    215   17.9  no             16.0        16       45.0        45  -                     "
      "      -  -\n"
      "2024-03-08     12    1.0  no            300.0       300      900.0       900  -                     "
      "      -  -\n");
}

// A complete day's AQI is the higher of its two 24-hour means' indices; only complete days get one.
TEST(Daily, AqiOfTheHigherReading) {
  const ReadingsT readings = ReadingsT::Standard;
  // Each case is one complete day of 288 equal rows, so the means are the given values; {9, 54}
  // expecting 50 puts both at the top of Good, and {40, 10} shows the narrow form's shorter
  // category name.
  const struct {
    std::array<uint32_t, 4> Mass;  // PM2.5 and PM10, standard and environment
    const char* Aqi;               // the end of the day's line, wide
    const char* Narrow;
  } cases[] = {
      {{56, 400, 56, 400},
       "  266  Very Unhealthy\n",
       "  266  Very Unhealthy\n"},  // PM10's index is the higher
      {{126, 100, 126, 100}, "  201  Very Unhealthy\n", "  201  Very Unhealthy\n"},  // PM2.5's
      {{9, 54, 9, 54}, "   50  Good\n", "   50  Good\n"},  // both at the top of Good
      {{40, 10, 40, 10}, "  112  Unhealthy for Sensitive Groups\n", "  112  Unhealthy (sensitive)\n"},
  };
  for (const auto& c : cases) {
    const std::vector<DayFiguresT> days =
        FoldedDays(Rows({2024, 3, 5, 0, 0, 0}, 288, c.Mass)).DailyFigures(readings);
    const std::string table = DailyTable(days, readings, DailyFormT::Wide);
    // Only the tail is compared, since the single day's line is last and ends with its AQI and
    // category.
    EXPECT_EQ(table.substr(table.size() - std::string(c.Aqi).size()), c.Aqi) << table;
    const std::string narrow = DailyTable(days, readings, DailyFormT::Narrow);
    EXPECT_EQ(narrow.substr(narrow.size() - std::string(c.Narrow).size()), c.Narrow) << narrow;
  }
}

// Every AQI category, the longest names beside both guidelines, the sensor's largest values
// (a 16-bit word), a crowded day and incomplete ones. The narrow form keeps each line off an
// 80-column console's last column; the wide form is as it always was, however long.
TEST(Daily, NarrowFormFitsAConsoleAndWideKeepsItsForm) {
  // DayFiguresT takes the date, rows, covered seconds, PM2.5 and PM10 sums, then PM2.5 and PM10
  // maxima; means are sum over rows, so 12300000/999999 prints 12.3, and 64440 s is exactly 17.9
  // h.
  const struct {
    DayFiguresT Day;
    const char* Narrow;
    const char* Wide;
  } cases[] = {
      {{2024, 3, 5, 288, 86400, 40 * 288, 100 * 288, 52, 130},
       "2024-03-05    288       40.0      100.0  PM2.5 PM10  112  Unhealthy (sensitive)",
       "2024-03-05    288   24.0  yes            40.0        52      100.0       130  PM2.5 PM10             "
       "   "
       "112  Unhealthy for Sensitive Groups"},
      {{2024, 3, 6, 288, 86400, 150 * 288, 300 * 288, 190, 410},
       "2024-03-06    288      150.0      300.0  PM2.5 PM10  225  Very Unhealthy",
       "2024-03-06    288   24.0  yes           150.0       190      300.0       410  PM2.5 PM10             "
       "   "
       "225  Very Unhealthy"},
      {{2024, 3, 7, 288, 86400, 65535ull * 288, 65535ull * 288, 65535, 65535},
       "2024-03-07    288    65535.0    65535.0  PM2.5 PM10 130397  Hazardous",
       "2024-03-07    288   24.0  yes         65535.0     65535    65535.0     65535  PM2.5 PM10             "
       "  "
       "130397  Hazardous"},
      {{2024, 3, 8, 999999, 86400, 12300000, 45000000, 80, 200},
       "2024-03-08 999999       12.3       45.0  PM10         57  Moderate",
       "2024-03-08 999999   24.0  yes            12.3        80       45.0       200  PM10                   "
       "    "
       "57  Moderate"},
      {{2024, 3, 9, 214, 64440, 65535ull * 214, 65535ull * 214, 65535, 65535},
       "2024-03-09    214    65535.0    65535.0  incomplete: 17.9 h of rows, 18 needed",
       "2024-03-09    214   17.9  no          65535.0     65535    65535.0     65535  -                      "
       "     "
       "-  -"},
      {{2024, 3, 10, 1, 300, 7, 11, 7, 11},
       "2024-03-10      1        7.0       11.0  incomplete: 0.1 h of rows, 18 needed",
       "2024-03-10      1    0.1  no              7.0         7       11.0        11  -                      "
       "     "
       "-  -"},
      {{2024, 3, 11, 288, 86400, 5 * 288, 10 * 288, 9, 20},
       "2024-03-11    288        5.0       10.0  -            28  Good",
       "2024-03-11    288   24.0  yes             5.0         9       10.0        20  -                      "
       "    "
       "28  Good"},
      {{2024, 3, 12, 288, 86400, 60 * 288, 60 * 288, 80, 70},
       "2024-03-12    288       60.0       60.0  PM2.5 PM10  154  Unhealthy",
       "2024-03-12    288   24.0  yes            60.0        80       60.0        70  PM2.5 PM10             "
       "   "
       "154  Unhealthy"},
  };
  std::vector<DayFiguresT> days;
  for (const auto& c : cases) days.push_back(c.Day);
  // Both readings are checked because their headers name different columns.
  for (const ReadingsT readings : {ReadingsT::Standard, ReadingsT::Environment}) {
    const std::string narrow =
        DailyTable(days, readings, DailyFormT::Narrow) + PeriodSummary(days, readings, DailyFormT::Narrow);
    std::istringstream lines(narrow);
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line)) {
      ++count;
      // ASCII only, so a byte is a column.
      EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c <= '~'; })) << line;
      EXPECT_LT(line.size(), 80u) << line;
    }
    // One header, one line per day and the summary's six (a blank line, the period line, its
    // header, mean, 99th percentile, days above): 1 + 8 + 6 = 15, with no annual lines for eight
    // days.
    EXPECT_EQ(count, 1 + days.size() + 6) << narrow;
  }
  const std::string narrow = DailyTable(days, ReadingsT::Standard, DailyFormT::Narrow);
  const std::string wide = DailyTable(days, ReadingsT::Standard, DailyFormT::Wide);
  for (const auto& c : cases) {
    // Wrapping the expected text in newlines makes it match a whole line that follows another,
    // never a prefix.
    EXPECT_NE(narrow.find(std::string("\n") + c.Narrow + "\n"), std::string::npos) << c.Narrow << "\n"
                                                                                   << narrow;
    EXPECT_NE(wide.find(std::string("\n") + c.Wide + "\n"), std::string::npos) << c.Wide << "\n" << wide;
  }
  EXPECT_EQ(wide.substr(0, wide.find('\n')),
            "date         rows  hours  complete  2.5S mean  2.5S max 10.0S mean 10.0S max  above WHO 24-h "
            "guideline  AQI  US AQI category");
}

// The same log twice, and a rotated log that overlaps the current one by a day:
// each row is counted once, so no day has more than 24 hours.
TEST(Daily, RepeatedAndOverlappingLogsCountEachRowOnce) {
  // 432 rows five minutes apart span 36 hours; together the two logs give 48 hours, 576 distinct
  // rows, sharing 03-05 12:00 to 03-06 11:55.
  const std::string older = FixtureLog({2024, 3, 5, 0, 0, 0}, 432);     // to 03-06 11:55
  const std::string current = FixtureLog({2024, 3, 5, 12, 0, 0}, 432);  // to 03-06 23:55
  LogT log;
  // All three texts fold into one LogT whose Days keep what earlier calls added, so the second
  // reading of the current log must add nothing.
  for (const std::string* text : {&older, &current, &current}) ReadLogText(*text, "dust.log", log);
  const std::vector<DayFiguresT> days = log.Days.DailyFigures(ReadingsT::Standard);
  ASSERT_EQ(days.size(), 2u);
  for (const DayFiguresT& day : days) {
    // 288 rows of 300 s fill 86400 s exactly; any row counted twice would push both figures over.
    EXPECT_EQ(day.Rows, 288) << day.Day;
    EXPECT_EQ(day.Covered, 86400) << day.Day;
  }
}

// Logs given out of order still give one line per day, in calendar order.
TEST(Daily, DaysInCalendarOrderWhateverTheInputOrder) {
  // No header and single-space columns; RowsOf still demands that no line is malformed.
  const std::string text =
      "24-03-06 10:00:00 0 10 0 0 0 0 0 0 0 0 0 0\n"
      "24-03-05 10:00:00 0 20 0 0 0 0 0 0 0 0 0 0\n"
      "24-03-06 10:05:00 0 12 0 0 0 0 0 0 0 0 0 0\n";
  // The 03-05 row, read second, still becomes the first day; 03-06 sums 10 + 12 = 22 with a
  // maximum of 12.
  const std::vector<DayFiguresT> days = FoldedDays(RowsOf(text)).DailyFigures(ReadingsT::Standard);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].Day, 5);
  EXPECT_EQ(days[0].Rows, 1);
  EXPECT_EQ(days[1].Day, 6);
  EXPECT_EQ(days[1].Rows, 2);
  EXPECT_EQ(days[1].Pm25Sum, 22u);
  EXPECT_EQ(days[1].Pm25Max, 12u);
}

// Rows closer than five minutes (a restart) cover only the time between them.
TEST(Daily, HoursCoverTimeNotRows) {
  // Rows at 10:00, 10:05 and 10:10 count 300 s each, the first for the five minutes before it;
  // 10:11 adds only the 60 s since 10:10 and 10:16 a full 300, giving 1260 s.
  std::vector<LogRowT> rows = Rows({2024, 3, 5, 10, 0, 0}, 3, {1, 1, 1, 1});
  Append(rows, Rows({2024, 3, 5, 10, 11, 0}, 2, {2, 2, 2, 2}));  // a restart one minute after a row
  const std::vector<DayFiguresT> days = FoldedDays(rows).DailyFigures(ReadingsT::Standard);
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].Rows, 5);
  EXPECT_EQ(days[0].Covered, 3 * 300 + 60 + 300);
}

TEST(Daily, MeanHalvesRoundUp) {
  // The sum 49 over 4 rows is 12.25, which must print as 12.3, so halves round up; 1200 s shows as
  // 0.3 h and the maximum is the 13.
  std::vector<LogRowT> rows = Rows({2024, 3, 5, 10, 0, 0}, 4, {12, 0, 0, 0});
  rows[0].Values[Pm25Std] = 13;  // 49 / 4 = 12.25
  const std::string table =
      DailyTable(FoldedDays(rows).DailyFigures(ReadingsT::Standard), ReadingsT::Standard, DailyFormT::Wide);
  EXPECT_NE(table.find("\n2024-03-05      4    0.3  no             12.3        13 "), std::string::npos)
      << table;
}

// Three complete days and an incomplete one whose high mean must not count.
TEST(PeriodSummary, FiguresOfTheCompleteDays) {
  std::vector<LogRowT> rows;
  // Complete days' means are 10, 30, 20 for PM2.5 and 40, 60, 50 for PM10: means 20 and 50, the
  // highest day as the percentile of three, and two days above 15 and above 45.
  Append(rows, Rows({2024, 3, 5, 0, 0, 0}, 288, {10, 40, 0, 0}));
  Append(rows, Rows({2024, 3, 6, 0, 0, 0}, 288, {30, 60, 0, 0}));
  Append(rows, Rows({2024, 3, 7, 0, 0, 0}, 288, {20, 50, 0, 0}));
  // 03-09 still sets the period's end and counts among days with rows; the absent 03-08 does not
  // count.
  Append(rows, Rows({2024, 3, 9, 0, 0, 0}, 10, {500, 500, 0, 0}));
  const std::vector<DayFiguresT> days = FoldedDays(rows).DailyFigures(ReadingsT::Standard);
  EXPECT_EQ(PeriodSummary(days, ReadingsT::Standard, DailyFormT::Wide),
            "\nperiod 2024-03-05 to 2024-03-09: 4 days with rows, 3 complete (18 h or more)\n"
            "                                   2.5S mean  10.0S mean\n"
            "mean of the complete days               20.0        50.0\n"
            "99th percentile of daily means          30.0        60.0\n"
            "days above WHO 24-h guideline              2           2\n");
  // The narrow form's first line leaves out what its table has already said per day.
  EXPECT_EQ(PeriodSummary(days, ReadingsT::Standard, DailyFormT::Narrow),
            "\nperiod 2024-03-05 to 2024-03-09: 4 days with rows, 3 complete\n"
            "                                   2.5S mean  10.0S mean\n"
            "mean of the complete days               20.0        50.0\n"
            "99th percentile of daily means          30.0        60.0\n"
            "days above WHO 24-h guideline              2           2\n");
  // With no complete day the means and percentile print '-', the counts 0, and "day" is singular.
  EXPECT_EQ(PeriodSummary({days.back()}, ReadingsT::Standard, DailyFormT::Wide),
            "\nperiod 2024-03-09 to 2024-03-09: 1 day with rows, 0 complete (18 h or more)\n"
            "                                   2.5S mean  10.0S mean\n"
            "mean of the complete days                  -           -\n"
            "99th percentile of daily means             -           -\n"
            "days above WHO 24-h guideline              0           0\n");
}

// Over a year the 99th percentile is the fourth-highest day, and the period mean
// meets the annual guideline; a day less and there is no annual comparison.
TEST(PeriodSummary, AYearIsComparedWithTheAnnualGuideline) {
  std::vector<DayFiguresT> days;
  for (int i = 0; i < 365; ++i) {
    const CivilTimeT date =
        CivilFromSeconds(CivilSeconds({2023, 6, 1, 0, 0, 0}) + int64_t{i} * SecondsPerDay);
    // Every day is complete with a PM10 mean of 1, so no PM10 day exceeds 45; only the PM2.5 sums
    // vary.
    DayFiguresT day{date.Year, date.Month, date.Day, 288, 86400, 0, 288, 0, 1};
    day.Pm25Sum = static_cast<uint64_t>(288 * (i + 1));  // means 1..365, in no order that matters
    days.push_back(day);
  }
  // Moving the highest mean to day 10 shows the figures come from the values, not from their
  // positions.
  std::swap(days[10].Pm25Sum, days[364].Pm25Sum);
  const std::string year = PeriodSummary(days, ReadingsT::Standard, DailyFormT::Wide);
  // The four highest means are 365, 364, 363 and 362; the mean of 1..365 is 183; means 16 to 365,
  // 350 days, exceed 15.
  EXPECT_NE(year.find("\n99th percentile of daily means         362.0         1.0\n"), std::string::npos)
      << year;
  EXPECT_NE(year.find("\nmean of the complete days              183.0         1.0\n"), std::string::npos)
      << year;
  EXPECT_NE(year.find("\ndays above WHO 24-h guideline            350           0\n"), std::string::npos)
      << year;
  // The annual comparison sets the period means, 183 and 1, against guidelines of 5 and 15.
  EXPECT_NE(year.find("\nWHO annual guideline                       5          15\n"
                      "period mean above it                     yes          no\n"),
            std::string::npos)
      << year;
  // A year's counts take the wide form's first line to 80 columns; the narrow one stays clear.
  const std::string narrow = PeriodSummary(days, ReadingsT::Standard, DailyFormT::Narrow);
  // 364 days on from 2023-06-01 cross 29 February 2024 and end on 2024-05-30; the narrow line
  // drops the "(18 h or more)" note.
  EXPECT_EQ(narrow.substr(0, narrow.find('\n', 1) + 1),
            "\nperiod 2023-06-01 to 2024-05-30: 365 days with rows, 365 complete\n");
  // From the second line on, the narrow summary equals the wide one.
  EXPECT_EQ(narrow.substr(narrow.find('\n', 1)), year.substr(year.find('\n', 1)));
  days.pop_back();
  EXPECT_EQ(PeriodSummary(days, ReadingsT::Standard, DailyFormT::Wide).find("annual"), std::string::npos);
}

}  // namespace

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/fold/daily_figures.h"
#include "dustplot/views/calendar_script.h"
#include "dustplot/views/chart_data.h"
#include "dustplot/views/profile_script.h"
#include "fixture_log.h"
#include "folded_rows.h"

// What the folded days and hours mean once drawn: a lone hour of the typical day, the AQI of a
// day, and when a day, a week or two weeks count as complete.

namespace {

constexpr int64_t Minute = 60;

// count rows five minutes apart from instant from, on a clock without changes.
std::vector<LogRowT> Rows(int64_t from, int count, uint32_t pm25, uint32_t pm10) {
  std::vector<LogRowT> rows(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    LogRowT& row = rows[static_cast<size_t>(i)];
    row.Instant = from + i * 5 * Minute;
    row.Time = CivilFromSeconds(row.Instant);
    row.Values[Pm25Std] = pm25;
    row.Values[Pm10Std] = pm10;
  }
  return rows;
}

// The plot clause that draws block's column 2, the hour's mean.
std::string MeanClause(const std::string& script, const std::string& block) {
  std::smatch found;
  const std::regex clause("\\" + block + " using 1:2 with [^,\\n]*");
  return std::regex_search(script, found, clause) ? found.str() : "(none)";
}

// An hour whose neighbours have no rows is drawn as a point: a line between points alone shows
// nothing of it.
TEST(TypicalDay, LoneHourIsDrawnAsAPoint) {
  // Tuesday 5 March 2024, 13:00 to 13:55, and nothing else.
  const HourProfileT profile =
      FoldedDays(Rows(CivilSeconds({2024, 3, 5, 13, 0, 0}), 12, 52, 70), ReadingsT::Standard).HourProfile();
  const std::string script = ProfileScript(profile, "", {});
  EXPECT_EQ(Block(script, "$weekdays_pm25"), "13.50 52.00 52 52\n");
  EXPECT_EQ(Block(script, "$weekdays_pm10"), "13.50 70.00 70 70\n");
  EXPECT_NE(script.find("set title \"Weekdays (Mon to Fri), 1 day\""), std::string::npos);
  for (const char* block : {"$weekdays_pm25", "$weekdays_pm10"}) {
    const std::string clause = MeanClause(script, block);
    EXPECT_TRUE(std::regex_search(clause, std::regex(" with (linespoints|points) "))) << clause;
  }
  // The key shows the mean as it is drawn.
  EXPECT_NE(script.find("keyentry with linespoints"), std::string::npos);
}

// A day's AQI is that of its 24-hour means: one five-minute spike among low rows moves the mean
// a little and leaves the day Good, in the daily table and in the calendar.
TEST(DailyAqi, FollowsTheDaysMeansNotItsHighestRow) {
  // Monday 1 January 2024: 287 rows of PM2.5 5 and PM10 10, and one of 500 and 600.
  std::vector<LogRowT> rows = Rows(CivilSeconds({2024, 1, 1, 0, 0, 0}), 288, 5, 10);
  rows[150].Values[Pm25Std] = 500;
  rows[150].Values[Pm10Std] = 600;
  const std::vector<DayFiguresT> days = FoldedDays(rows).DailyFigures(ReadingsT::Standard);
  ASSERT_EQ(days.size(), 1u);
  // Means 1935 / 288 = 6.7 (AQI 37) and 3470 / 288 = 12.0 (AQI 11); the spike alone is Hazardous.
  EXPECT_EQ(DayAqi(days[0]), 37);
  const std::string table = DailyTable(days, ReadingsT::Standard, DailyFormT::Wide);
  EXPECT_NE(table.find("\n2024-01-01    288   24.0  yes             6.7       500       12.0       600  -"),
            std::string::npos)
      << table;
  EXPECT_EQ(table.substr(table.size() - 10), " 37  Good\n") << table;

  ChartOptionsT options;
  options.Scale = ScaleT::Aqi;
  for (const PmT reading : {PmT::Pm25, PmT::Pm10}) {
    options.Compared = reading;
    const std::string cells = Block(CalendarScript({{"", days}}, options), "$cells");
    // The Monday is the first cell of January's first week.
    EXPECT_EQ(cells.substr(0, cells.find('\n')), "0.50 3.40 0x00e400") << cells;
  }
}

// A day counts complete from 18 hours of rows; a week from 7 times that, 126 hours, and two
// weeks from 252: below that their mean is drawn apart from the line, as a part. Hours are
// the time the rows cover, not their number times five minutes.
TEST(Completeness, WeeksNeedSevenTimesADaysHours) {
  constexpr int64_t Week = 7 * DayBucket;
  const struct {
    const char* Name;
    int64_t Width;
    int Rows;
    bool Restart;  // the last row a minute after the one before: the rows cover four minutes less
    bool Part;
  } cases[] = {
      {"a day, 18 h", DayBucket, 216, false, false},
      {"a day, 17 h 55", DayBucket, 215, false, true},
      {"a week, 18 h", Week, 216, false, true},
      {"a week, 125 h 55", Week, 1511, false, true},
      {"a week, 126 h", Week, 1512, false, false},
      {"a week, 126 h of rows after a restart", Week, 1512, true, true},
      {"a week, all of it", Week, 2016, false, false},
      {"two weeks, 126 h", 2 * Week, 1512, false, true},
      {"two weeks, 251 h 55", 2 * Week, 3023, false, true},
      {"two weeks, 252 h", 2 * Week, 3024, false, false},
  };
  for (const auto& c : cases) {
    // From the start of the bucket that holds Monday 4 March 2024, which is a Monday too.
    const int64_t start = BucketStart(CivilSeconds({2024, 3, 4, 0, 0, 0}), c.Width);
    std::vector<LogRowT> rows = Rows(start, c.Rows, 20, 30);
    if (c.Restart) {
      rows.back().Instant = rows[rows.size() - 2].Instant + Minute;
      rows.back().Time = CivilFromSeconds(rows.back().Instant);
    }
    const std::vector<BucketT> buckets = FoldedDays(rows).DayBuckets(c.Width);
    ASSERT_EQ(buckets.size(), 1u) << c.Name;
    EXPECT_EQ(buckets[0].Start, start) << c.Name;
    EXPECT_EQ(buckets[0].Rows, c.Rows) << c.Name;
    const DataT data = MakeBucketData(buckets, c.Width, {Pm25Std}, "", 0);
    EXPECT_EQ(data.Part, c.Part) << c.Name;
    EXPECT_EQ(data.Lone, !c.Part) << c.Name;
    if (c.Width == DayBucket) {
      EXPECT_EQ(IsComplete(FoldedDays(rows).DailyFigures(ReadingsT::Standard).front()), !c.Part) << c.Name;
    }
  }
}

}  // namespace

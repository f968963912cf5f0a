#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/fold/daily_figures.h"
#include "dustplot/read/log_reader.h"
#include "dustplot/read/offset_cache.h"
#include "dustplot/read/segments.h"
#include "dustplot/read/time_line.h"
#include "fixture_log.h"

namespace {

int64_t Utc(const CivilTimeT& time) { return CivilSeconds(time); }

TEST(TimeLine, RepeatedAutumnHourFollowsItsFirstPass) {
  TimeLineT line(Berlin2024);
  EXPECT_EQ(line.Place({2024, 10, 27, 1, 55, 0}), Utc({2024, 10, 26, 23, 55, 0}));
  EXPECT_EQ(line.Place({2024, 10, 27, 2, 0, 0}), Utc({2024, 10, 27, 0, 0, 0}));
  EXPECT_EQ(line.Place({2024, 10, 27, 2, 0, 0}), Utc({2024, 10, 27, 0, 0, 0}))
      << "a repeated row is no second pass";
  EXPECT_EQ(line.Place({2024, 10, 27, 2, 55, 0}), Utc({2024, 10, 27, 0, 55, 0}));
  EXPECT_EQ(line.Place({2024, 10, 27, 2, 0, 0}), Utc({2024, 10, 27, 1, 0, 0}));
  EXPECT_EQ(line.Place({2024, 10, 27, 2, 5, 0}), Utc({2024, 10, 27, 1, 5, 0}));
  EXPECT_EQ(line.Place({2024, 10, 27, 3, 0, 0}), Utc({2024, 10, 27, 2, 0, 0}));

  TimeLineT fresh(Berlin2024);
  EXPECT_EQ(fresh.Place({2024, 10, 27, 2, 30, 0}), Utc({2024, 10, 27, 0, 30, 0}))
      << "a log that starts in it";
}

TEST(TimeLine, SkippedSpringHourIsNoGap) {
  TimeLineT line(Berlin2024);
  EXPECT_EQ(line.Place({2024, 3, 31, 1, 55, 0}), Utc({2024, 3, 31, 0, 55, 0}));
  EXPECT_EQ(line.Place({2024, 3, 31, 3, 0, 0}), Utc({2024, 3, 31, 1, 0, 0}));
  // A clock that had not changed yet prints a time that does not exist.
  EXPECT_EQ(line.Place({2024, 3, 31, 2, 30, 0}), Utc({2024, 3, 31, 1, 30, 0}));
}

// A day of rows through each change of the clocks, as dustlog prints them.
std::string ChangeLog(const CivilTimeT& start, int64_t change, int64_t step) {
  std::string log;
  int64_t wall = CivilSeconds(start);
  bool changed = false;
  for (int i = 0; i < 288; ++i, wall += 300) {
    if (wall == change && !changed) {
      wall += step;
      changed = true;
    }
    const std::string one = FixtureLog(CivilFromSeconds(wall), 1);
    log += one.substr(one.rfind("\r\n", one.size() - 3) + 2);
  }
  return log;
}

TEST(TimeLine, ChangesOfTheClocksGiveOneSeries) {
  ReadOptionsT options;
  options.Zone = Berlin2024;
  const struct {
    const char* Name;
    std::string Log;
    int LastHour;  // printed on the last row, a day after the first
  } cases[] = {
      {"autumn", ChangeLog({2024, 10, 26, 12, 0, 0}, CivilSeconds({2024, 10, 27, 3, 0, 0}), -3600), 10},
      {"spring", ChangeLog({2024, 3, 30, 12, 0, 0}, CivilSeconds({2024, 3, 31, 2, 0, 0}), 3600), 12},
  };
  for (const auto& c : cases) {
    LogT log;
    ReadLogText(c.Log, "dust.log", log, options);
    ASSERT_EQ(log.Rows.size(), 288u) << c.Name;
    EXPECT_EQ(SegmentStarts(log.Rows), std::vector<size_t>{0}) << c.Name;
    for (size_t i = 1; i < log.Rows.size(); ++i)
      ASSERT_EQ(log.Rows[i].Instant - log.Rows[i - 1].Instant, 300) << c.Name << " row " << i;
    const std::vector<DayFiguresT> days = log.Days.DailyFigures(ReadingsT::Standard);
    ASSERT_EQ(days.size(), 2u) << c.Name;
    EXPECT_EQ(days[1].Covered, 12 * 3600) << c.Name;
    EXPECT_EQ(log.Rows.back().Time.Hour, c.LastHour) << c.Name;
  }
}

}  // namespace

// A zone that changes its offset at 02:30:17 UTC, in the middle of an hour, and back at 03:00.
int64_t ZoneOfOddChanges(int64_t instant) {
  const int64_t day = instant - instant % SecondsPerDay;
  const int64_t at = instant - day;
  return at >= 2 * 3600 + 30 * 60 + 17 && at < 3 * 3600 ? 1800 : 3600;
}

// Offsets kept by the hour are those the zone gives, also in an hour with a change in it.
TEST(OffsetCache, GivesTheZonesOffsets) {
  OffsetCacheT cache;
  const int64_t midnight = CivilSeconds({2024, 5, 1, 0, 0, 0});
  int asked = 0;
  const auto ask = [&asked](int64_t instant) {
    ++asked;
    return ZoneOfOddChanges(instant);
  };
  for (int round = 0; round < 2; ++round)
    for (int64_t instant = midnight; instant < midnight + 4 * 3600; instant += 7)
      EXPECT_EQ(cache.Offset(instant, ask), ZoneOfOddChanges(instant)) << instant;
  // Hours without a change are asked for once.
  asked = 0;
  for (int64_t instant = midnight; instant < midnight + 2 * 3600; instant += 7) cache.Offset(instant, ask);
  EXPECT_EQ(asked, 0);
}

/*
 * Tests date parsing, period filtering and segment splitting of log rows. ParseWhen and
 * ContinuesSegment run over case tables, and each failure is labelled with its text or name.
 * KeepPeriod is checked on six rows set around both ends of a day, and SegmentStarts on rows with
 * a gap and a backward jump.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/read/period.h"
#include "dustplot/read/segments.h"

namespace {

constexpr int64_t March5 = 1709596800;  // 2024-03-05 00:00:00 as Unix time

// Instant comes from the civil time through CivilSeconds alone, with no zone offset, so the rows'
// clock times and instants agree.
LogRowT RowAt(int year, int month, int day, int hour, int minute, int second = 0) {
  LogRowT row;
  row.Time = {year, month, day, hour, minute, second};
  row.Instant = CivilSeconds(row.Time);
  return row;
}

struct WhenCaseT {
  const char* Text;
  PeriodEndT End;
  std::optional<int64_t> Seconds;
};

// As End a bare date gives its last second, March5 + 86399, and a minute gives its 59th second;
// with seconds given, Start and End coincide. 2024-02-29 is five days before March 5. The rejected
// texts are a day that does not exist, a one-digit month or second, hour 24, minute or second 60,
// a dot, X or Z, a two-digit year and empty text.
const WhenCaseT WhenCases[] = {
    {"2024-03-05", PeriodEndT::Start, March5},
    {"2024-03-05", PeriodEndT::End, March5 + 86399},
    {"2024-03-05 07:13", PeriodEndT::Start, March5 + 7 * 3600 + 13 * 60},
    {"2024-03-05 07:13", PeriodEndT::End, March5 + 7 * 3600 + 13 * 60 + 59},
    {"2024-02-29", PeriodEndT::Start, March5 - 5 * 86400},
    {"2000-01-01", PeriodEndT::Start, 946684800},
    {"2023-02-29", PeriodEndT::Start, std::nullopt},
    {"2024-3-05", PeriodEndT::Start, std::nullopt},
    {"2024-03-05 24:00", PeriodEndT::Start, std::nullopt},
    {"2024-03-05 07:60", PeriodEndT::Start, std::nullopt},
    {"2024-03-05T07:13", PeriodEndT::Start, March5 + 7 * 3600 + 13 * 60},
    {"2024-03-05T07:13", PeriodEndT::End, March5 + 7 * 3600 + 13 * 60 + 59},
    {"2024-03-05 07:13:09", PeriodEndT::Start, March5 + 7 * 3600 + 13 * 60 + 9},
    {"2024-03-05T07:13:09", PeriodEndT::End, March5 + 7 * 3600 + 13 * 60 + 9},
    {"2024-03-05T07:13:60", PeriodEndT::Start, std::nullopt},
    {"2024-03-05T07:13:5", PeriodEndT::Start, std::nullopt},
    {"2024-03-05 07:13.09", PeriodEndT::Start, std::nullopt},
    {"2024-03-05X07:13", PeriodEndT::Start, std::nullopt},
    {"2024-03-05T07:13Z", PeriodEndT::Start, std::nullopt},
    {"24-03-05", PeriodEndT::Start, std::nullopt},
    {"", PeriodEndT::Start, std::nullopt},
};

TEST(When, ParsesDatesAndMinutes) {
  for (const WhenCaseT& c : WhenCases) {
    EXPECT_EQ(ParseWhen(c.Text, c.End), c.Seconds) << c.Text << (c.End == PeriodEndT::End ? " as end" : "");
  }
}

// Rows one second either side of each bound show both ends are kept: 00:00:00 to 12:00:59 keeps
// midnight and 12:00:59, dropping 23:59:59 the day before and 12:01:00.
TEST(Period, KeepsRowsBetweenBothEndsIncluded) {
  const std::vector<LogRowT> rows = {
      RowAt(2024, 3, 4, 23, 59, 59), RowAt(2024, 3, 5, 0, 0, 0),    RowAt(2024, 3, 5, 12, 0, 59),
      RowAt(2024, 3, 5, 12, 1, 0),   RowAt(2024, 3, 5, 23, 59, 59), RowAt(2024, 3, 6, 0, 0, 0),
  };
  PeriodT period{ParseWhen("2024-03-05", PeriodEndT::Start), ParseWhen("2024-03-05 12:00", PeriodEndT::End)};
  std::vector<LogRowT> kept = rows;
  KeepPeriod(kept, period);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Time.Hour, 0);
  EXPECT_EQ(kept[1].Time.Second, 59);

  // 12:01:00 to 23:59:59 keeps those two rows and drops the next midnight.
  period = {ParseWhen("2024-03-05 12:01", PeriodEndT::Start), ParseWhen("2024-03-05", PeriodEndT::End)};
  kept = rows;
  KeepPeriod(kept, period);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Time.Minute, 1);
  EXPECT_EQ(kept[1].Time.Hour, 23);

  kept = rows;
  // A period with both ends absent keeps every row.
  KeepPeriod(kept, {});
  EXPECT_EQ(kept.size(), rows.size());
}

struct StepCaseT {
  const char* Name;
  LogRowT Previous;
  LogRowT Row;
  bool Continues;
};

// The limit is fifteen minutes: 900 seconds continues and 901 does not; equal times continue and
// one second back does not. Rows carry no zone, so the autumn case is a plain step back and the
// spring one a 65-minute gap.
const StepCaseT StepCases[] = {
    {"five minutes", RowAt(2024, 3, 5, 7, 13, 1), RowAt(2024, 3, 5, 7, 18, 1), true},
    {"same second", RowAt(2024, 3, 5, 7, 13, 1), RowAt(2024, 3, 5, 7, 13, 1), true},
    {"exactly fifteen minutes", RowAt(2024, 3, 5, 7, 0), RowAt(2024, 3, 5, 7, 15), true},
    {"one second more", RowAt(2024, 3, 5, 7, 0), RowAt(2024, 3, 5, 7, 15, 1), false},
    {"one second back", RowAt(2024, 3, 5, 7, 0, 1), RowAt(2024, 3, 5, 7, 0, 0), false},
    {"over midnight", RowAt(2024, 3, 5, 23, 58), RowAt(2024, 3, 6, 0, 3), true},
    {"over a leap day", RowAt(2024, 2, 29, 23, 58), RowAt(2024, 3, 1, 0, 3), true},
    {"over new year", RowAt(2023, 12, 31, 23, 58), RowAt(2024, 1, 1, 0, 3), true},
    {"clock set back an hour", RowAt(2024, 10, 27, 2, 55), RowAt(2024, 10, 27, 2, 0), false},
    {"clock set forward an hour", RowAt(2024, 3, 31, 1, 55), RowAt(2024, 3, 31, 3, 0), false},
    {"a day later", RowAt(2024, 3, 5, 7, 0), RowAt(2024, 3, 6, 7, 0), false},
};

TEST(Segments, GapOrBackwardStepStartsANewOne) {
  for (const StepCaseT& c : StepCases) EXPECT_EQ(ContinuesSegment(c.Previous, c.Row), c.Continues) << c.Name;
}

// Rows 0 and 1 are five minutes apart, row 2 comes 55 minutes later and row 4 a day earlier, so
// starts are 0, 2 and 4; no rows give no starts.
TEST(Segments, StartsAreListedInRowOrder) {
  const std::vector<LogRowT> rows = {
      RowAt(2024, 3, 5, 7, 0), RowAt(2024, 3, 5, 7, 5), RowAt(2024, 3, 5, 8, 0),
      RowAt(2024, 3, 5, 8, 5), RowAt(2024, 3, 4, 8, 5), RowAt(2024, 3, 4, 8, 10),
  };
  EXPECT_EQ(SegmentStarts(rows), (std::vector<size_t>{0, 2, 4}));
  EXPECT_TRUE(SegmentStarts({}).empty());
}

}  // namespace

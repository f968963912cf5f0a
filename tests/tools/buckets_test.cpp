#include <vector>

#include <gtest/gtest.h>

#include "dustplot/fold/buckets.h"

namespace {

LogRowT Row(int day, int hour, int minute, uint32_t pm25, uint32_t pm10) {
  LogRowT row;
  row.Time = {2024, 3, day, hour, minute, 1};
  row.Instant = CivilSeconds(row.Time);
  row.Values[Pm25Std] = pm25;
  row.Values[Pm10Std] = pm10;
  return row;
}

// Rows of two hours in a row, out of order, a lone row a day later, and an empty hour between.
TEST(Buckets, HourlySumsRangesAndMeansAreExact) {
  const std::vector<LogRowT> rows = {
      Row(5, 7, 0, 4, 10),  Row(5, 7, 55, 9, 12), Row(5, 8, 5, 3, 30),
      Row(5, 7, 30, 5, 11), Row(6, 8, 59, 6, 6),  Row(5, 8, 10, 0, 31),
  };
  const std::vector<BucketT> buckets = Buckets(rows, HourBucket, 0);
  ASSERT_EQ(buckets.size(), 3u);
  const int64_t hour7 = CivilSeconds({2024, 3, 5, 7, 0, 0});
  EXPECT_EQ(buckets[0].Start, hour7);
  EXPECT_EQ(buckets[1].Start, hour7 + HourBucket);
  EXPECT_EQ(buckets[2].Start, hour7 + DayBucket + HourBucket);

  EXPECT_EQ(buckets[0].Rows, 3);
  EXPECT_EQ(buckets[0].Sum[Pm25Std], 18u);
  EXPECT_EQ(buckets[0].Min[Pm25Std], 4u);
  EXPECT_EQ(buckets[0].Max[Pm25Std], 9u);
  EXPECT_DOUBLE_EQ(buckets[0].Mean(Pm25Std), 6.0);
  EXPECT_DOUBLE_EQ(buckets[0].Mean(Pm10Std), 11.0);

  EXPECT_EQ(buckets[1].Rows, 2);
  EXPECT_EQ(buckets[1].Min[Pm25Std], 0u) << "a zero is a value, not a missing one";
  EXPECT_EQ(buckets[1].Max[Pm10Std], 31u);
  EXPECT_DOUBLE_EQ(buckets[1].Mean(Pm25Std), 1.5);
  EXPECT_DOUBLE_EQ(buckets[1].Mean(Pm10Std), 30.5);

  EXPECT_EQ(buckets[2].Rows, 1);
  EXPECT_EQ(buckets[2].Min[Pm10Std], 6u);
  EXPECT_EQ(buckets[2].Max[Pm10Std], 6u);
}

TEST(Buckets, DaysStartAtMidnight) {
  const std::vector<LogRowT> rows = {Row(5, 0, 0, 1, 0), Row(5, 23, 59, 3, 0), Row(6, 0, 0, 10, 0)};
  const std::vector<BucketT> buckets = Buckets(rows, DayBucket, 0);
  ASSERT_EQ(buckets.size(), 2u);
  EXPECT_EQ(buckets[0].Start, CivilSeconds({2024, 3, 5, 0, 0, 0}));
  EXPECT_EQ(buckets[0].Rows, 2);
  EXPECT_DOUBLE_EQ(buckets[0].Mean(Pm25Std), 2.0);
  EXPECT_EQ(buckets[1].Sum[Pm25Std], 10u);
}

// Rows go into hours by their place on the time line: the repeated autumn hour is an hour of its
// own; days are still the log's calendar days.
TEST(Buckets, RepeatedHourIsAnHourOfItsOwn) {
  std::vector<LogRowT> rows = {Row(5, 2, 10, 1, 0), Row(5, 2, 50, 3, 0), Row(5, 2, 10, 5, 0),
                               Row(5, 2, 50, 7, 0)};
  rows[2].Instant += HourBucket;  // the second pass of 02:00 to 02:59
  rows[3].Instant += HourBucket;
  const int64_t shift = 2 * HourBucket;  // an axis two hours ahead of the instants
  for (LogRowT& row : rows) row.Instant -= shift;
  const std::vector<BucketT> hours = Buckets(rows, HourBucket, shift);
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours[0].Start, CivilSeconds({2024, 3, 5, 2, 0, 0}));
  EXPECT_DOUBLE_EQ(hours[0].Mean(Pm25Std), 2.0);
  EXPECT_EQ(hours[1].Start, hours[0].Start + HourBucket);
  EXPECT_DOUBLE_EQ(hours[1].Mean(Pm25Std), 6.0);
  const std::vector<BucketT> days = Buckets(rows, DayBucket, shift);
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].Start, CivilSeconds({2024, 3, 5, 0, 0, 0}));
  EXPECT_EQ(days[0].Rows, 4);
}

TEST(Buckets, WidthFollowsRowsSpanAndPixels) {
  constexpr int64_t Day = DayBucket;
  const struct {
    const char* Name;
    size_t Rows;
    int64_t Span;
    int Pixels;
    int64_t Width;
  } cases[] = {
      {"two days on 1060 pixels", 576, 2 * Day, 1060, 0},
      {"as many rows as two per pixel", 2120, 8 * Day, 1060, 0},
      {"a week on a small chart", 2016, 7 * Day, 420, HourBucket},
      {"thirty days", 8640, 30 * Day, 1060, HourBucket},
      {"three months", 26000, 90 * Day, 1060, DayBucket},
      {"a year", 105120, 365 * Day, 1060, DayBucket},
      {"a day a pixel", 305280, 1059 * Day, 1060, DayBucket},
      // Past a daily mean a pixel, weeks: at most one mean on every second pixel.
      {"a day more than pixels", 305568, 1060 * Day, 1060, 7 * Day},
      {"five years", 525600, 1826 * Day, 1060, 7 * Day},
      {"a year on a small chart", 105120, 365 * Day, 420, DayBucket},
      {"two years on a small chart", 210240, 730 * Day, 420, 7 * Day},
      {"twenty years", 2103840, 7305 * Day, 1060, 14 * Day},
  };
  for (const auto& c : cases) EXPECT_EQ(BucketWidth(c.Rows, 0, c.Span, c.Pixels), c.Width) << c.Name;
}

}  // namespace

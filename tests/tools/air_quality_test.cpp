/*
 * Checks the air-quality index functions against the expected values: breakpoint edges and
 * truncation for the US AQI, grid interpolation and the open top for CAQI, NowCast weighting and
 * validity over twelve hourly means, and the coverage rules HourlyMeans uses before an hour
 * counts.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airquality/caqi.h"
#include "airquality/hourly_means.h"
#include "airquality/now_cast.h"
#include "airquality/us_aqi.h"

namespace {

struct IndexCaseT {
  PollutantT Pollutant;
  double Concentration;
  int Index;
};

// The expected values show that PM2.5 is truncated to tenths (9.09 gives 50) and PM10 to whole
// units (54.9 gives 50) before the lookup. A negative value gives 0. For 12.0: 51 + 49 / 26.3 *
// (12.0 - 9.1) = 56.4, which gives 56.
TEST(UsAqi, EachBreakpointEdgeTruncationAndBeyondTheTable) {
  const IndexCaseT cases[] = {
      {PollutantT::Pm25, 0.0, 0},
      {PollutantT::Pm25, 9.0, 50},
      {PollutantT::Pm25, 9.1, 51},
      {PollutantT::Pm25, 9.09, 50},
      {PollutantT::Pm25, 12.0, 56},
      {PollutantT::Pm25, 35.4, 100},
      {PollutantT::Pm25, 35.49, 100},
      {PollutantT::Pm25, 35.5, 101},
      {PollutantT::Pm25, 55.4, 150},
      {PollutantT::Pm25, 55.5, 151},
      {PollutantT::Pm25, 125.4, 200},
      {PollutantT::Pm25, 125.5, 201},
      {PollutantT::Pm25, 225.4, 300},
      {PollutantT::Pm25, 225.5, 301},
      {PollutantT::Pm25, 325.4, 500},
      {PollutantT::Pm25, 425.4, 699},
      {PollutantT::Pm25, -3.0, 0},
      {PollutantT::Pm10, 0.0, 0},
      {PollutantT::Pm10, 54.0, 50},
      {PollutantT::Pm10, 54.9, 50},
      {PollutantT::Pm10, 55.0, 51},
      {PollutantT::Pm10, 154.0, 100},
      {PollutantT::Pm10, 155.0, 101},
      {PollutantT::Pm10, 254.0, 150},
      {PollutantT::Pm10, 255.0, 151},
      {PollutantT::Pm10, 354.0, 200},
      {PollutantT::Pm10, 355.0, 201},
      {PollutantT::Pm10, 424.0, 300},
      {PollutantT::Pm10, 425.0, 301},
      {PollutantT::Pm10, 604.0, 500},
      {PollutantT::Pm25, 4294967295.0, 1000000000},
      {PollutantT::Pm10, 4294967295.0, 1000000000},
  };
  for (const IndexCaseT& c : cases)
    EXPECT_EQ(UsAqi(c.Pollutant, c.Concentration), c.Index)
        << (c.Pollutant == PollutantT::Pm25 ? "PM2.5 " : "PM10 ") << c.Concentration;
}

TEST(UsAqi, CategoriesMeetAtTheirEdges) {
  const std::pair<int, std::string> cases[] = {
      {0, "Good"},
      {50, "Good"},
      {51, "Moderate"},
      {100, "Moderate"},
      {101, "Unhealthy for Sensitive Groups"},
      {150, "Unhealthy for Sensitive Groups"},
      {151, "Unhealthy"},
      {201, "Very Unhealthy"},
      {300, "Very Unhealthy"},
      {301, "Hazardous"},
      {699, "Hazardous"},
  };
  for (const auto& [aqi, name] : cases) EXPECT_EQ(UsAqiCategory(aqi).Name, name) << aqi;
  ASSERT_EQ(UsAqiCategories().size(), 6u);
  // Each category starts one above the previous category's High, so together they leave no gaps
  // and no overlaps.
  for (size_t i = 1; i < UsAqiCategories().size(); ++i)
    EXPECT_EQ(UsAqiCategories()[i].Low, UsAqiCategories()[i - 1].High + 1);
  EXPECT_STREQ(UsAqiCategory(120).Colour, "#ff7e00");
}

// Halfway values round up: PM2.5 7.5 gives 12.5, which becomes 13, and PM10 135 gives 87.5, which
// becomes 88. Past 110, the last segment's slope continues: 165 is 55 past 110, just as 110 is 55
// past 55, so the result is 125.
TEST(Caqi, GridEdgesInterpolationAndTheOpenTop) {
  const IndexCaseT cases[] = {
      {PollutantT::Pm25, 0, 0},     {PollutantT::Pm25, 7.5, 13}, {PollutantT::Pm25, 15, 25},
      {PollutantT::Pm25, 30, 50},   {PollutantT::Pm25, 55, 75},  {PollutantT::Pm25, 110, 100},
      {PollutantT::Pm25, 165, 125}, {PollutantT::Pm10, 25, 25},  {PollutantT::Pm10, 50, 50},
      {PollutantT::Pm10, 90, 75},   {PollutantT::Pm10, 135, 88}, {PollutantT::Pm10, 180, 100},
  };
  for (const IndexCaseT& c : cases) EXPECT_EQ(Caqi(c.Pollutant, c.Concentration), c.Index) << c.Concentration;
  EXPECT_STREQ(CaqiCategory(24), "Very low");
  EXPECT_STREQ(CaqiCategory(100), "High");
  EXPECT_STREQ(CaqiCategory(101), "Very high");
}

using HoursT = std::array<std::optional<double>, NowCastHours>;

TEST(NowCast, TheEpaWorkedExample) {
  // Published oldest first: 50 80 75 90 82 53 64 74 21 10 16 13.
  const HoursT newest_first{13, 16, 10, 21, 74, 64, 53, 82, 90, 75, 80, 50};
  const std::optional<double> pm25 = NowCast(PollutantT::Pm25, newest_first);
  ASSERT_TRUE(pm25);
  EXPECT_DOUBLE_EQ(*pm25, 17.4);
  EXPECT_EQ(UsAqi(PollutantT::Pm25, *pm25), 66);  // 51 + 49 / 26.3 * (17.4 - 9.1)
}

TEST(NowCast, WeightAboveItsBoundMissingHoursAndValidity) {
  // min/max = 0.8: (10 + 0.8 * 8) / 1.8 = 9.11
  const HoursT steady{10, 8};
  EXPECT_DOUBLE_EQ(*NowCast(PollutantT::Pm25, steady), 9.1);
  // PM10 keeps whole units, so the same 9.11 gives 9.
  EXPECT_DOUBLE_EQ(*NowCast(PollutantT::Pm10, steady), 9);
  // A missing hour keeps its place: the one after it weighs 0.8 squared.
  const HoursT gap{10, std::nullopt, 8};
  EXPECT_DOUBLE_EQ(*NowCast(PollutantT::Pm10, gap), 9);  // (10 + 0.64 * 8) / 1.64 = 9.22
  // Zero readings still give a value.
  const HoursT zeros{0, 0, 0};
  EXPECT_DOUBLE_EQ(*NowCast(PollutantT::Pm25, zeros), 0);

  // Taken together, these cases show that a value needs at least two of the three newest hours.
  EXPECT_FALSE(NowCast(PollutantT::Pm25, HoursT{10, std::nullopt, std::nullopt, 10, 10, 10}));
  EXPECT_FALSE(NowCast(PollutantT::Pm25, HoursT{std::nullopt, std::nullopt, 10, 10, 10}));
  EXPECT_TRUE(NowCast(PollutantT::Pm25, HoursT{std::nullopt, 10, 10}));
  EXPECT_FALSE(NowCast(PollutantT::Pm25, HoursT{}));
}

constexpr int64_t Hour = 3600;

// Rows every five minutes from first to last (inclusive), all with the same values.
void AddRows(HourlyMeansT& means, int64_t first, int64_t last, uint32_t pm25, uint32_t pm10) {
  for (int64_t at = first; at <= last; at += 300) AddRow(means, at, pm25, pm10);
}

TEST(HourlyMeans, TwelveHoursOfRowsGiveTheIndicesOfTheirMeans) {
  HourlyMeansT means;
  // The start is rounded down to a whole hour.
  const int64_t start = 1'700'000'000 / Hour * Hour;
  // The last row falls at 11:55 past the start, so 144 rows fill exactly twelve hours.
  AddRows(means, start, start + 12 * Hour - 300, 40, 100);
  const AirQualityT quality = AirQualityAt(means, start + 12 * Hour - 300);
  EXPECT_EQ(quality.Pm25NowCast, 40.0);
  EXPECT_EQ(quality.Pm10NowCast, 100.0);
  // The combined index is the larger of the two pollutants' indices.
  EXPECT_EQ(quality.Aqi, std::max(UsAqi(PollutantT::Pm25, 40), UsAqi(PollutantT::Pm10, 100)));
  EXPECT_EQ(quality.Caqi, std::max(Caqi(PollutantT::Pm25, 40), Caqi(PollutantT::Pm10, 100)));
}

// An hour counts once rows report on 45 minutes of it: each row on the five
// minutes before it, or on less where the row before is closer, the time
// split where an hour ends.
TEST(HourlyMeans, AnHourCountsFromFortyFiveMinutesReportedOn) {
  constexpr int64_t Minute = 60;
  struct RunT {
    int64_t First;  // seconds after 10:00
    int64_t Last;   // inclusive
    int64_t Step;
  };
  enum class CaqiOfT { None, HourBefore, TenOClock };  // the CAQI is of which hour's rows, if any
  struct CaseT {
    const char* Name;
    std::vector<RunT> Runs;
    bool Known;  // the NowCasts and the AQI at the last row
    CaqiOfT Caqi;
  };
  const RunT nineOClock{-Hour, -300, 300};
  const RunT eightOClock{-2 * Hour, -Hour - 300, 300};
  // A row at 10:00 reports on 9:55 to 10:00, so rows from 10:00 to 10:40 give ten o'clock only
  // 10:05 to 10:40. After a gap, a row at 10:03 reports on 9:58 to 10:03, split at the hour, which
  // gives 3 minutes for ten o'clock plus 40 from the rest.
  const CaseT cases[] = {
      {"nine rows from 10:00 report on 40 minutes of it",
       {nineOClock, {0, 40 * Minute, 300}},
       false,
       CaqiOfT::HourBefore},
      {"ten rows, 45 minutes", {nineOClock, {0, 45 * Minute, 300}}, true, CaqiOfT::TenOClock},
      {"after a gap, rows from 10:03 to 10:43 report on 43 minutes",
       {eightOClock, {3 * Minute, 43 * Minute, 300}},
       false,
       CaqiOfT::None},
      {"after a gap, rows from 10:04 to 10:44 report on 44 minutes",
       {eightOClock, {4 * Minute, 44 * Minute, 300}},
       false,
       CaqiOfT::None},
      {"after a gap, rows from 10:03 to 10:48",
       {eightOClock, {3 * Minute, 48 * Minute, 300}},
       true,
       CaqiOfT::TenOClock},
      {"rows a minute apart from 10:00:30 to 10:19:30",
       {nineOClock, {30, 19 * Minute + 30, Minute}},
       false,
       CaqiOfT::HourBefore},
      {"rows a minute apart from 10:00:30 to 10:45:30",
       {nineOClock, {30, 45 * Minute + 30, Minute}},
       true,
       CaqiOfT::TenOClock},
      {"nine o'clock's rows to 9:40 report on 40 minutes of it",
       {eightOClock, {-Hour, -20 * Minute, 300}},
       false,
       CaqiOfT::HourBefore},
      {"the row at 10:04:59 gives nine o'clock the second it lacks of 45 minutes",
       {eightOClock, {-40 * Minute, -5 * Minute, 300}, {-1, 299, 300}},
       true,
       CaqiOfT::HourBefore},
      {"the row at 10:00 reports on 9:55 to 10:00",
       {eightOClock, {-Hour, -20 * Minute, 300}, {0, 0, 300}},
       true,
       CaqiOfT::HourBefore},
  };
  // ten is a whole hour, read as 10:00 in the case names.
  const int64_t ten = 1'700'000'000 / Hour * Hour;
  for (const CaseT& c : cases) {
    SCOPED_TRACE(c.Name);
    HourlyMeansT means;
    int64_t newest = 0;
    for (const RunT& run : c.Runs)
      for (int64_t at = run.First; at <= run.Last; at += run.Step) {
        // Rows before ten hold 10 and 20, and later rows hold 30 and 60, so the expected CAQI
        // shows which hour's rows it came from.
        AddRow(means, ten + at, at < 0 ? 10 : 30, at < 0 ? 20 : 60);
        newest = at;
      }
    const AirQualityT quality = AirQualityAt(means, ten + newest);
    EXPECT_EQ(quality.Pm25NowCast.has_value(), c.Known);
    EXPECT_EQ(quality.Aqi.has_value(), c.Known);
    switch (c.Caqi) {
      case CaqiOfT::None: EXPECT_FALSE(quality.Caqi); break;
      case CaqiOfT::HourBefore:
        EXPECT_EQ(quality.Caqi, std::max(Caqi(PollutantT::Pm25, 10), Caqi(PollutantT::Pm10, 20)));
        break;
      case CaqiOfT::TenOClock:
        EXPECT_EQ(quality.Caqi, std::max(Caqi(PollutantT::Pm25, 30), Caqi(PollutantT::Pm10, 60)));
        break;
    }
  }
}

TEST(HourlyMeans, SparseRowsAndHoursPastTheWindowDoNotCount) {
  const int64_t start = 1'700'000'000 / Hour * Hour;
  HourlyMeansT sparse;
  // Twelve rows an hour apart each cover only five minutes.
  for (int64_t at = start; at < start + 12 * Hour; at += Hour) AddRow(sparse, at, 10, 10);
  EXPECT_FALSE(AirQualityAt(sparse, start + 11 * Hour).Pm25NowCast);

  HourlyMeansT stale;
  AddRows(stale, start, start + 12 * Hour - 300, 10, 10);
  // Two hours later the two newest hours have no rows; the slots still hold old ones.
  const AirQualityT later = AirQualityAt(stale, start + 14 * Hour);
  EXPECT_FALSE(later.Pm25NowCast);
  EXPECT_FALSE(later.Caqi);
}

}  // namespace

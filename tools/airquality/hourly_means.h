#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "airquality/now_cast.h"

// One clock hour's rows.
struct HourSumT {
  int64_t Hour = INT64_MIN;  // instant / 3600
  int64_t Covered = 0;       // seconds of the hour that rows report on
  int64_t Rows = 0;
  uint64_t Pm25Sum = 0;
  uint64_t Pm10Sum = 0;
};

// The last NowCastHours clock hours, folded as rows stream by, so that the
// indices need no more than twelve sums whatever the log's length.
struct HourlyMeansT {
  std::array<HourSumT, NowCastHours> Hours{};
  int64_t LastInstant = 0;
  bool Started = false;
};

// An hour counts towards an index when rows report on this much of it.
constexpr int64_t CountingHourSeconds = int64_t{45} * 60;

// Rows in time order. instant is in seconds on the clock whose hours the
// means follow (a row's place on the log's time line, plus the UTC offset
// where hours should be local ones). A row reports on the five minutes before
// it, or on the time since the row before where that is shorter (the first
// row: five minutes), and each hour is credited with the part of that time
// that falls in it. The row's readings go into the mean of the hour its
// instant falls in.
void AddRow(HourlyMeansT& means, int64_t instant, uint32_t pm25, uint32_t pm10);

struct AirQualityT {
  std::optional<double> Pm25NowCast;  // µg/m³
  std::optional<double> Pm10NowCast;
  std::optional<int> Aqi;   // US, the higher of the PM2.5 and PM10 sub-indices of the NowCasts
  std::optional<int> Caqi;  // European, the higher sub-index of the newest counting hour
};

// The indices at instant, from the hour containing it and the eleven before.
// The hour in progress takes part once it counts; the CAQI falls back to the
// hour before while it does not.
AirQualityT AirQualityAt(const HourlyMeansT& means, int64_t instant);

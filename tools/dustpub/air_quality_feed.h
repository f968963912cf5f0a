#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "airquality/hourly_means.h"
#include "logrow/log_row.h"

// Which readings the indices are taken from: those published as pm2_5 and
// pm10, the standard ones.
constexpr ValueColumn AirQualityPm25 = Pm25Std;
constexpr ValueColumn AirQualityPm10 = Pm10Std;

// The hourly means of the rows read so far, and the air quality at each
// row's time. Only the last twelve hours are kept, whatever the log's length.
class AirQualityFeedT {
public:
  // The host's offset from UTC in force at a row's time, in seconds east.
  using UtcOffsetOfT = std::function<int(const CivilTimeT&)>;
  explicit AirQualityFeedT(UtcOffsetOfT utcOffsetOf) : UtcOffsetOf(std::move(utcOffsetOf)) {}

  // Folds the row in (rows in time order) and gives the air quality at its time.
  AirQualityT Add(const LogRowT& row);

  // Where a row stands on the clock whose hours the means follow.
  int64_t HourClockInstant(const CivilTimeT& time) const;

private:
  UtcOffsetOfT UtcOffsetOf;
  HourlyMeansT Means;
};

// Hours of the local clock, on a line that a change of the clocks does not
// move back: seconds since the epoch, plus the part of the offset from UTC
// that is not whole hours (India's half hour, Nepal's quarter).
int64_t HourClockInstant(const CivilTimeT& time, int utcOffset);

/*
 * Places each row's local time on an hour-aligned clock, folds the row's standard PM2.5 and PM10
 * into hourly means, and returns the air quality at that point.
 */
#include "dustpub/air_quality_feed.h"

#include "dustpub/local_time.h"

namespace {

constexpr int SecondsPerHour = 3600;

}  // namespace

int64_t HourClockInstant(const CivilTimeT& time, int utcOffset) {
  return EpochSeconds(time, utcOffset) + utcOffset % SecondsPerHour;
}

int64_t AirQualityFeedT::HourClockInstant(const CivilTimeT& time) const {
  return ::HourClockInstant(time, UtcOffsetOf(time));
}

AirQualityT AirQualityFeedT::Add(const LogRowT& row) {
  const int64_t instant = HourClockInstant(row.Time);
  AddRow(Means, instant, row.Values[AirQualityPm25], row.Values[AirQualityPm10]);
  return AirQualityAt(Means, instant);
}

#include "logfollow/air_quality_feed.h"

namespace {

constexpr int SecondsPerHour = 3600;

}  // namespace

int64_t HourClockInstant(const CivilTimeT& time, int utcOffset) {
  return EpochSeconds(time, utcOffset) + utcOffset % SecondsPerHour;
}

// The zone's rules are looked up once an hour: clocks change on the hour
// nearly everywhere. An hour that starts and ends with the same offsets has
// them throughout; one that does not is looked up row by row.
const UtcOffsetsT& AirQualityFeedT::OffsetsAt(const CivilTimeT& time) {
  const CivilTimeT start = {time.Year, time.Month, time.Day, time.Hour, 0, 0};
  const int64_t hour = CivilSeconds(start);
  if (hour == KnownHour) return Known;
  const UtcOffsetsT atStart = UtcOffsetsAt(start);
  const bool wholeHour = atStart == UtcOffsetsAt({time.Year, time.Month, time.Day, time.Hour, 59, 59});
  KnownHour = wholeHour ? hour : INT64_MIN;
  Known = wholeHour ? atStart : UtcOffsetsAt(time);
  return Known;
}

RowAirT AirQualityFeedT::Add(const LogRowT& row) {
  const int offset = ChooseUtcOffset(row.Time, OffsetsAt(row.Time), Previous);
  Previous = EpochSeconds(row.Time, offset);
  const int64_t instant = ::HourClockInstant(row.Time, offset);
  AddRow(Means, instant, row.Values[AirQualityPm25], row.Values[AirQualityPm10]);
  return {offset, AirQualityAt(Means, instant)};
}

int64_t AirQualityFeedT::HourClockInstant(const CivilTimeT& time) {
  return ::HourClockInstant(time, OffsetsAt(time).Offsets[0]);
}

int64_t AirQualityFeedT::InstantAfter(const CivilTimeT& time, std::optional<int64_t> previous) {
  return EpochSeconds(time, ChooseUtcOffset(time, OffsetsAt(time), previous));
}

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "airquality/hourly_means.h"
#include "logfollow/local_time.h"
#include "logrow/log_row.h"

// Which readings the indices are taken from: those published as pm2_5 and
// pm10, the standard ones.
constexpr ValueColumn AirQualityPm25 = Pm25Std;
constexpr ValueColumn AirQualityPm10 = Pm10Std;

// Where a row stands in time, and the air quality there.
struct RowAirT {
  int UtcOffset = 0;  // seconds east: the row's local time is this far ahead of UTC
  AirQualityT Air;
};

// Reads the rows' local times as instants, and keeps the hourly means of the
// rows read so far. Only the last twelve hours are kept, whatever the log's
// length.
class AirQualityFeedT {
public:
  // The offsets from UTC a local time may have, by the host's zone rules.
  using UtcOffsetsAtT = std::function<UtcOffsetsT(const CivilTimeT&)>;
  explicit AirQualityFeedT(UtcOffsetsAtT utcOffsetsAt) : UtcOffsetsAt(std::move(utcOffsetsAt)) {}

  // Folds the row in (rows in time order): its time is read as the instant
  // that follows the row before, so that the hour the clocks repeat comes
  // twice, the second pass an hour on from the first.
  RowAirT Add(const LogRowT& row);

  // Where a row stands on the clock whose hours the means follow, read
  // without the row before: a time the clocks repeat as its first pass.
  int64_t HourClockInstant(const CivilTimeT& time);

  // The instant, in seconds since the epoch, that a row's time is read as
  // when it follows a row at previous (none: the first row read), as Add
  // reads it; and that of the last row folded in.
  int64_t InstantAfter(const CivilTimeT& time, std::optional<int64_t> previous);
  std::optional<int64_t> LastInstant() const { return Previous; }

private:
  const UtcOffsetsT& OffsetsAt(const CivilTimeT& time);

  UtcOffsetsAtT UtcOffsetsAt;
  HourlyMeansT Means;
  std::optional<int64_t> Previous;  // the instant of the row before, once one is read
  int64_t KnownHour = INT64_MIN;    // the start of the civil hour that Known holds for all of
  UtcOffsetsT Known;
};

// Hours of the local clock, on a line that a change of the clocks does not
// move back: seconds since the epoch, plus the part of the offset from UTC
// that is not whole hours (India's half hour, Nepal's quarter).
int64_t HourClockInstant(const CivilTimeT& time, int utcOffset);

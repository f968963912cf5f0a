/*
 * Folds rows into the typical day: each row's date picks weekdays or weekends and its hour a slot,
 * where both PM2.5 and PM10 gain a row, its value in the sum and one more of that value in Counts,
 * from which Quantile reads by rank.
 */
#include "dustplot/fold/hour_profile.h"

#include <cmath>

int WeekdayOf(const CivilTimeT& time) {
  const int64_t days = CivilSeconds({time.Year, time.Month, time.Day, 0, 0, 0}) / SecondsPerDay;
  return static_cast<int>(((days + 3) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
}

uint32_t HourFiguresT::Quantile(double share) const {
  // The rank is at least 1, so share 0 gives the smallest value; 10 rows at share 0.25 give rank
  // ceil(2.5) = 3, the third smallest value.
  const auto rank = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(share * static_cast<double>(Rows))));
  int64_t seen = 0;
  for (const auto& [value, count] : Counts) {
    seen += count;
    if (seen >= rank) return value;
  }
  return Counts.empty() ? 0 : Counts.rbegin()->first;
}

void HourProfileT::Add(const LogRowT& row) {
  const bool standard = Readings == ReadingsT::Standard;
  const DayKindT kind = WeekdayOf(row.Time) >= 5 ? Weekends : Weekdays;
  const int columns[2] = {standard ? Pm25Std : Pm25Env, standard ? Pm10Std : Pm10Env};
  for (int reading = 0; reading < 2; ++reading) {
    HourFiguresT& hour = Hours[kind][reading][static_cast<size_t>(row.Time.Hour)];
    const uint32_t value = row.Values[columns[reading]];
    ++hour.Rows;
    hour.Sum += value;
    ++hour.Counts[value];
  }
}

void HourProfileT::CountDay(const CivilTimeT& date) { ++Days[WeekdayOf(date) >= 5 ? Weekends : Weekdays]; }

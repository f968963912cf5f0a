/*
 * Finds the UTC offset at a local time: mktime resolves the time with the zone rules, and
 * localtime_r gives tm_gmtoff back.
 */
#include <ctime>

#include "dustpub/local_time.h"

int UtcOffsetAt(const CivilTimeT& localTime) {
  std::tm fields{};
  fields.tm_year = localTime.Year - 1900;
  fields.tm_mon = localTime.Month - 1;
  fields.tm_mday = localTime.Day;
  fields.tm_hour = localTime.Hour;
  fields.tm_min = localTime.Minute;
  fields.tm_sec = localTime.Second;
  fields.tm_isdst = -1;  // let the zone rules say whether summer time applies
  const std::time_t when = std::mktime(&fields);
  std::tm local{};
  // A time that mktime or localtime_r cannot convert gives an offset of 0.
  if (when == static_cast<std::time_t>(-1) || localtime_r(&when, &local) == nullptr) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

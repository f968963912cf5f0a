#pragma once

#include <string>

#include "airquality/hourly_means.h"
#include "logrow/log_row.h"

// "2026-12-12T19:26:20+01:00": the row's local time with the UTC offset in
// force at that time (seconds east of UTC).
std::string IsoTimeWithOffset(const CivilTimeT& time, int utcOffset);

// {"time":"...","pm1_0":..,...,"aqi":..,"caqi":..}: the state payload, the
// values in column order, then the air quality at the row's time, each null
// while not known: the NowCasts in µg/m³ to the step the index truncates to
// (0.1 for PM2.5, 1 for PM10), the US AQI and the CAQI.
std::string RowJson(const LogRowT& row, int utcOffset, const AirQualityT& air = {});

#pragma once

#include "airquality/us_aqi.h"

// The European Common Air Quality Index of an hourly mean in µg/m³ (the
// hourly grid: 0-25 very low ... above 100 very high), rounded to a whole
// number; above the grid's last breakpoint its top segment is extended.
int Caqi(PollutantT pollutant, double hourly_mean);

// "Very low", "Low", "Medium", "High" or "Very high".
const char* CaqiCategory(int caqi);

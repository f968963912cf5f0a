#pragma once

#include <span>

enum class PollutantT { Pm25, Pm10 };

// The US EPA Air Quality Index of a concentration in µg/m³ (a NowCast or a
// 24-hour mean), with the breakpoints in force since 2024. The concentration
// is first truncated, PM2.5 to 0.1 and PM10 to 1 µg/m³; above the last
// breakpoint the top segment is extended. Rounded to a whole number.
int UsAqi(PollutantT pollutant, double concentration);

struct AqiCategoryT {
  const char* Name;       // "Unhealthy for Sensitive Groups"
  const char* ShortName;  // at most 21 characters, for a table that must fit a console
  const char* Colour;     // the official colour, "#rrggbb"
  int Low;                // the index range the category covers
  int High;
};

// The category of an index; above 500 it stays "Hazardous".
const AqiCategoryT& UsAqiCategory(int aqi);

// The six categories, from "Good" to "Hazardous".
std::span<const AqiCategoryT> UsAqiCategories();

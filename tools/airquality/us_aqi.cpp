/*
 * Maps a PM concentration to a US AQI and an index to its category. The concentration is scaled to
 * the breakpoint table's units and truncated, then interpolated within its segment. The category
 * is the first one whose top the index does not exceed.
 */
#include "airquality/us_aqi.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "airquality/breakpoints.h"

namespace {

// Concentrations in the units they are truncated to: PM2.5 in 0.1 µg/m³, PM10 in 1 µg/m³.
constexpr std::array<BreakpointT, 6> Pm25Tenths{{
    {0, 90, 0, 50},
    {91, 354, 51, 100},
    {355, 554, 101, 150},
    {555, 1254, 151, 200},
    {1255, 2254, 201, 300},
    {2255, 3254, 301, 500},
}};
constexpr std::array<BreakpointT, 6> Pm10Whole{{
    {0, 54, 0, 50},
    {55, 154, 51, 100},
    {155, 254, 101, 150},
    {255, 354, 151, 200},
    {355, 424, 201, 300},
    {425, 604, 301, 500},
}};

// The High bounds ascend, so the first category whose High is not below the index is its own; the
// last High of INT_MAX takes every index from 301 up.
constexpr std::array<AqiCategoryT, 6> Categories{{
    {"Good", "Good", "#00e400", 0, 50},
    {"Moderate", "Moderate", "#ffff00", 51, 100},
    {"Unhealthy for Sensitive Groups", "Unhealthy (sensitive)", "#ff7e00", 101, 150},
    {"Unhealthy", "Unhealthy", "#ff0000", 151, 200},
    {"Very Unhealthy", "Very Unhealthy", "#8f3f97", 201, 300},
    {"Hazardous", "Hazardous", "#7e0023", 301, INT_MAX},
}};

}  // namespace

int UsAqi(PollutantT pollutant, double concentration) {
  const bool pm25 = pollutant == PollutantT::Pm25;
  // For example, 35.45 µg/m³ of PM2.5 gives about 354.5 steps, which truncate to 354, the top of
  // the second segment.
  const double steps = concentration * (pm25 ? 10 : 1);
  const double index =
      Interpolate(pm25 ? std::span<const BreakpointT>(Pm25Tenths) : Pm10Whole, TruncatedSteps(steps));
  // A log may hold values up to 2^32 - 1, whose extended index no int holds.
  return static_cast<int>(std::lround(std::min(index, 1e9)));
}

const AqiCategoryT& UsAqiCategory(int aqi) {
  for (const AqiCategoryT& category : Categories)
    if (aqi <= category.High) return category;
  return Categories.back();
}

std::span<const AqiCategoryT> UsAqiCategories() { return Categories; }

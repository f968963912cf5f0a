/*
 * Maps an hourly PM2.5 or PM10 mean onto the European index by linear interpolation over a fixed
 * four-segment grid, and names the band an index falls in.
 */
#include "airquality/caqi.h"

#include <array>
#include <cmath>

#include "airquality/breakpoints.h"

namespace {

// The grid joins its segments end to end, so concentrations are not truncated.
constexpr std::array<BreakpointT, 4> Pm25Grid{
    {{0, 15, 0, 25}, {15, 30, 25, 50}, {30, 55, 50, 75}, {55, 110, 75, 100}}};
constexpr std::array<BreakpointT, 4> Pm10Grid{
    {{0, 25, 0, 25}, {25, 50, 25, 50}, {50, 90, 50, 75}, {90, 180, 75, 100}}};

}  // namespace

int Caqi(PollutantT pollutant, double hourly_mean) {
  const auto grid = pollutant == PollutantT::Pm25 ? std::span<const BreakpointT>(Pm25Grid) : Pm10Grid;
  // Negative means count as zero; a PM2.5 mean of 20 falls in 15..30 and gives 25 + 5 * 25 / 15 =
  // 33.3, rounded to 33.
  return static_cast<int>(std::lround(Interpolate(grid, hourly_mean > 0 ? hourly_mean : 0)));
}

const char* CaqiCategory(int caqi) {
  if (caqi < 25) return "Very low";
  if (caqi < 50) return "Low";
  if (caqi < 75) return "Medium";
  if (caqi <= 100) return "High";
  return "Very high";
}

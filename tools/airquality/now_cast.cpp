/*
 * Computes a NowCast from twelve hourly means, newest first. It gives nothing unless at least two
 * of the three newest hours hold a mean. Otherwise it takes a weight from the ratio of the least
 * to the greatest mean present, averages with each older hour counting weight times less, and
 * truncates the result as the index does.
 */
#include "airquality/now_cast.h"

#include <algorithm>

#include "airquality/breakpoints.h"

namespace {

constexpr double MinWeight = 0.5;  // the PM weight factor's lower bound
constexpr int RecentHours = 3;
constexpr int RecentHoursNeeded = 2;

}  // namespace

std::optional<double> NowCast(PollutantT pollutant,
                              std::span<const std::optional<double>, NowCastHours> newest_first) {
  if (std::count_if(newest_first.begin(), newest_first.begin() + RecentHours,
                    [](const std::optional<double>& hour) { return hour.has_value(); }) < RecentHoursNeeded)
    return std::nullopt;

  double least = 0;
  double most = 0;
  bool first = true;
  for (const std::optional<double>& hour : newest_first) {
    if (!hour) continue;
    least = first ? *hour : std::min(least, *hour);
    most = first ? *hour : std::max(most, *hour);
    first = false;
  }
  // 1 - (max - min) / max, that is min / max; hours all at zero change nothing.
  const double weight = std::max(most > 0 ? least / most : 1.0, MinWeight);

  double weighted = 0;
  double weights = 0;
  double factor = 1;
  for (const std::optional<double>& hour : newest_first) {
    if (hour) {
      weighted += factor * *hour;
      weights += factor;
    }
    // The factor shrinks for missing hours too, so a gap still ages the hours after it: with
    // weight 0.5 the fourth hour counts 0.125, whatever the third holds.
    factor *= weight;
  }
  const double stepsPerUnit = pollutant == PollutantT::Pm25 ? 10 : 1;
  return TruncatedSteps(weighted / weights * stepsPerUnit) / stepsPerUnit;
}

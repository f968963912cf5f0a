#pragma once

#include <optional>
#include <span>

#include "airquality/us_aqi.h"

constexpr int NowCastHours = 12;

// The EPA NowCast of twelve hourly means in µg/m³, the newest first; an hour
// without enough rows is nullopt. Valid only when at least two of the three
// newest hours are there. Truncated as the index truncates (PM2.5 to 0.1,
// PM10 to 1 µg/m³), so the figure shown is the one the index is taken from.
std::optional<double> NowCast(PollutantT pollutant,
                              std::span<const std::optional<double>, NowCastHours> newest_first);

#pragma once

#include <string>

#include "dustplot/fold/hour_profile.h"
#include "dustplot/views/chart_options.h"

// The typical day over a period: mean PM2.5 and PM10 by hour of the local day with the middle
// half of the rows (25 to 75 %) as a band, weekdays and weekends side by side. period names
// the first and last row, for the title.
std::string ProfileScript(const HourProfileT& profile, const std::string& period,
                          const ChartOptionsT& options);

#pragma once

#include <string>
#include <vector>

#include "dustplot/fold/daily_figures.h"
#include "dustplot/views/chart_options.h"

// The daily figures of one log, named for a comparison (empty for a single log).
struct NamedDaysT {
  std::string Name;
  std::vector<DayFiguresT> Days;  // in calendar order, not empty
};

// A calendar of daily means: for each log and each year its days have, a block of twelve months,
// each a grid of weeks across and weekdays down. A complete day's cell has the colour of its
// mean's category on options.Scale for options.Calendar's reading, and the mean where it fits;
// a day with too few rows is grey, a day without rows blank.
std::string CalendarScript(const std::vector<NamedDaysT>& logs, const ChartOptionsT& options);

// The category a day's mean falls in on the scale: 0 for the best. For the WHO scale, 0 is at
// or below the 24-hour guideline and 1 to 4 at or below the interim targets 4 to 1.
int CalendarCategory(ScaleT scale, PmT reading, double mean);

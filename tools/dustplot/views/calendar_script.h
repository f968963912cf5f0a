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

// A calendar of daily means: for each log a block under its name, of its months from the first
// with a complete day to the last (all its months if none is complete), each a grid of weeks
// across and weekdays down; as many months to a row and blocks side by side as give the
// largest cells. A complete day's cell has the colour of its category on options.Scale for
// options.Compared's reading, and its figure in the one format all fit (CalendarFigures);
// a day with too few rows is grey, a day without rows an outline.
std::string CalendarScript(const std::vector<NamedDaysT>& logs, const ChartOptionsT& options);

// The category a day's mean falls in on the scale: 0 for the best. For the WHO scale, 0 is at
// or below the 24-hour guideline and 1 to 5 above it and each interim target 4 to 1.
int CalendarCategory(ScaleT scale, PmT reading, double mean);

// How a calendar prints its days' figures, the same in every cell so that no figure reads as a
// different kind of number from its neighbours.
enum class FiguresT { Tenths, Whole, None };

// The figures of a calendar of logs in cells of cellPixels: tenths where every complete day's
// mean fits its cell as tenths, else whole numbers where every one fits whole, else none at all.
// On the AQI scale the figure is an index, whole or none.
FiguresT CalendarFigures(ScaleT scale, PmT reading, const std::vector<NamedDaysT>& logs, double cellPixels);

// What a complete day's cell shows, from the sum of its readings over its rows: the category
// and colour of the true mean, and the figure printed in it. On the WHO scale the figure is the
// mean rounded up to a tenth or a whole number, so that it never reads lower than the mean; a
// whole number that would read above a level the colour is not (37.2 as 38 against 37.5) is
// left out. On the AQI scale it is the day's US AQI of the reading.
struct CalendarCellT {
  int Category = 0;
  std::string Colour;      // "#rrggbb"
  std::string Text;        // empty for no figure
  bool LightText = false;  // on a dark colour
};
CalendarCellT CalendarCell(ScaleT scale, PmT reading, uint64_t sum, int64_t rows, FiguresT figures);

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dustplot/fold/day_folds.h"
#include "dustplot/read/packed_rows.h"
#include "dustplot/views/chart_options.h"
#include "dustplot/views/chart_parts.h"
#include "logrow/log_row.h"

// One log of a comparison: its rows and the name its line is labelled with.
struct NamedRowsT {
  std::string Name;
  std::vector<LogRowT> Rows;
};

// The whole gnuplot script, data inline, drawing to standard output. rows is not empty.
// When rows outnumber the plot's pixels, hourly or daily means are drawn with their range.
std::string ChartScript(const std::vector<LogRowT>& rows, const ChartOptionsT& options);
std::string ChartScript(const PackedRowsT& rows, const ChartOptionsT& options);
// The same of a log read: daily or weekly means from its days, and rows as logged or hourly
// means from its rows, which are then all kept (see ReadOptionsT::DrawnRows).
std::string ChartScript(const DayFoldsT& days, const PackedRowsT& rows, const ChartOptionsT& options);

// One line per log for the reading options.Compared, on the same rules. No log is empty.
std::string CompareScript(const std::vector<NamedRowsT>& logs, const ChartOptionsT& options);

// One log of a comparison as read: its name and its days.
struct NamedDaysOfT {
  std::string Name;
  const DayFoldsT* Days;
};

// The same of logs read: daily or weekly means from their days, and rows as logged or hourly
// means from rows, which are then all kept (see ReadOptionsT::DrawnRows).
std::string CompareScript(const std::vector<NamedDaysOfT>& logs, const std::vector<NamedRowsT>& rows,
                          const ChartOptionsT& options);

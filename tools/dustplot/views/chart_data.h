#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dustplot/fold/buckets.h"
#include "logrow/log_row.h"

// Rows made into a time chart's data blocks: as logged, or as hourly or daily buckets with their
// range. Columns of a block: the time, then the twelve values in log order (rows as logged), or
// for each value drawn its bucket's mean, least and greatest value.
constexpr int TimeColumn = 1;
constexpr int ValueColumn1 = 2;
constexpr int BucketColumns = 3;

// One set of rows as the chart draws it: as logged, or as buckets of Width seconds.
struct DataT {
  std::string Suffix;  // of its blocks' names: "$rows" + Suffix, "$lone" + Suffix
  int64_t Width = 0;
  bool Runs = false;  // which blocks hold data: gnuplot warns about an empty one
  bool Lone = false;
  bool Part = false;                           // days with too few rows for a daily mean
  std::array<uint32_t, ValueCount> Highest{};  // the greatest value drawn, band included
  std::array<double, ValueCount> HighestMean{};
  std::array<std::vector<uint32_t>, ValueCount> Tops;  // each bucket's greatest row, per column
  std::array<double, ValueCount> Fewest{};             // the least value above zero drawn; 0 for none
  std::string Blocks;                                  // the script's data blocks
  // Where the line is above the axis's cap, per column: "time cap" lines.
  std::array<std::string, ValueCount> Above;

  // Where each value's columns are in a row of the data: buckets hold only the values drawn.
  std::array<int, ValueCount> Position{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

  int MeanColumn(int column) const {
    return ValueColumn1 + Position[column] * (Width > 0 ? BucketColumns : 1);
  }
  int MinColumn(int column) const { return MeanColumn(column) + 1; }
  int MaxColumn(int column) const { return MeanColumn(column) + 2; }
};

// The time axis runs on the rows' time line, shifted to the first row's wall clock, so the hours
// around a change of the clocks draw as one line.
int64_t AxisTime(const LogRowT& row, int64_t shift);

// Blocks named by suffix, of rows as logged (width 0) or of buckets of width seconds; buckets hold
// only the columns drawn. Where a mean runs above cap (0 for none), the data marks it.
DataT MakeData(const std::vector<LogRowT>& rows, int64_t width, int64_t shift,
               const std::vector<int>& columns, std::string suffix, int cap);
DataT MakeData(const PackedRowsT& rows, int64_t width, int64_t shift, const std::vector<int>& columns,
               std::string suffix, int cap);
// The same of buckets already made, in time order.
DataT MakeBucketData(const std::vector<BucketT>& buckets, int64_t width, const std::vector<int>& columns,
                     std::string suffix, int cap);

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dustplot/read/packed_rows.h"
#include "logrow/log_row.h"

// A chart of more rows than pixels draws one point per hour or per day instead.
constexpr int64_t HourBucket = 3600;  // seconds
constexpr int64_t DayBucket = SecondsPerDay;

// The rows that fall in one bucket: how many, and each column's sum, least and greatest value.
struct BucketT {
  int64_t Start = 0;  // seconds on the chart's time axis, a multiple of the bucket's width
  int64_t Rows = 0;
  int64_t Covered = 0;  // seconds the rows report on, each row the five minutes before it at most
  std::array<uint64_t, ValueCount> Sum{};
  std::array<uint32_t, ValueCount> Min{};
  std::array<uint32_t, ValueCount> Max{};

  double Mean(int column) const { return static_cast<double>(Sum[column]) / static_cast<double>(Rows); }
};

// 0 to draw the rows as logged, else HourBucket, DayBucket or a whole number of weeks: the
// finest that puts at most two points on each pixel of the plot's width, at most one daily
// mean, and at most one weekly mean on every second pixel.
int64_t BucketWidth(size_t rows, int64_t first, int64_t last, int plotPixels);

// The most rows a chart of plotPixels across draws as logged; past that, it draws means.
int64_t RowsDrawnAsLogged(int plotPixels);

// Where the bucket of width seconds that holds at (a time on the chart's axis) starts. Buckets
// of more than a day start on a Monday.
int64_t BucketStart(int64_t at, int64_t width);

// "hourly", "daily", "weekly", "2-week": for the chart's title and key.
std::string BucketName(int64_t width);

// The buckets of width seconds that hold rows, in time order; rows may come in any order, but
// Covered counts gaps only when they come in time order.
// Rows are placed by their Instant plus shift (see AxisShift): the repeated autumn hour is an
// hour of its own and the lost spring hour no gap. A day is the log's calendar day, as in the
// daily figures, and a bucket of several days is made of whole ones; past a change of the
// clocks it stands up to an hour off its place on the axis, less than a pixel at the spans
// daily means are drawn for.
std::vector<BucketT> Buckets(const std::vector<LogRowT>& rows, int64_t width, int64_t shift);
std::vector<BucketT> Buckets(const PackedRowsT& rows, int64_t width, int64_t shift);

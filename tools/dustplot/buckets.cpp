/*
 * Groups log rows into buckets of a fixed width, keeping for each its row count, covered seconds,
 * and the sum, least and greatest of each value. It also decides from the row count and plot width
 * whether rows are drawn as logged, by hour or by day. One template serves both row containers and
 * returns the buckets in order of start.
 */
#include "dustplot/buckets.h"

#include "dustplot/daily_figures.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

constexpr int64_t PointsPerPixel = 2;  // more and a line becomes a smear
constexpr int64_t RowSeconds = int64_t{RowMinutes} * 60;

int64_t FloorTo(int64_t seconds, int64_t width) {
  const int64_t start = seconds / width * width;
  // Division truncates toward zero, so a negative time needs one width less: -10 with width 3600
  // gives 0, corrected to -3600.
  return start > seconds ? start - width : start;
}

template <typename RowsT>
std::vector<BucketT> BucketsOf(const RowsT& rows, int64_t width, int64_t shift) {
  std::map<int64_t, BucketT> buckets;
  BucketT* current = nullptr;       // rows mostly come in time order: most need no look-up
  std::optional<int64_t> previous;  // the instant of the row before
  for (const LogRowT& row : rows) {
    const int64_t at = width == DayBucket ? CivilSeconds(row.Time) : row.Instant + shift;
    const int64_t start = FloorTo(at, width);
    if (current == nullptr || current->Start != start) current = &buckets[start];
    BucketT& bucket = *current;
    if (bucket.Rows == 0) {
      bucket.Start = start;
      bucket.Min = row.Values;
      bucket.Max = row.Values;
    }
    ++bucket.Rows;
    // A row covers the time since the row before, at most RowSeconds and never negative for rows
    // out of order; the first row counts a whole RowSeconds.
    bucket.Covered += previous ? std::clamp(row.Instant - *previous, int64_t{0}, RowSeconds) : RowSeconds;
    previous = row.Instant;
    for (int c = 0; c < ValueCount; ++c) {
      bucket.Sum[c] += row.Values[c];
      bucket.Min[c] = std::min(bucket.Min[c], row.Values[c]);
      bucket.Max[c] = std::max(bucket.Max[c], row.Values[c]);
    }
  }
  std::vector<BucketT> list;
  list.reserve(buckets.size());
  for (const auto& [start, bucket] : buckets) list.push_back(bucket);
  return list;
}

}  // namespace

int64_t BucketWidth(size_t rows, int64_t first, int64_t last, int plotPixels) {
  const int64_t most = PointsPerPixel * std::max(plotPixels, 1);
  if (static_cast<int64_t>(rows) <= most) return 0;
  const int64_t span = last - first;
  // For example, 600 plot pixels allow 1200 points; beyond that, rows spanning fewer than 1200
  // hours go into hourly buckets and longer spans into daily ones.
  return span / HourBucket < most ? HourBucket : DayBucket;
}

std::vector<BucketT> Buckets(const std::vector<LogRowT>& rows, int64_t width, int64_t shift) {
  return BucketsOf(rows, width, shift);
}

std::vector<BucketT> Buckets(const PackedRowsT& rows, int64_t width, int64_t shift) {
  return BucketsOf(rows, width, shift);
}

#include "dustplot/fold/buckets.h"

#include "dustplot/fold/daily_figures.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

constexpr int64_t PointsPerPixel = 2;  // more and a line becomes a smear
constexpr int64_t RowSeconds = int64_t{RowMinutes} * 60;

int64_t FloorTo(int64_t seconds, int64_t width) {
  const int64_t start = seconds / width * width;
  return start > seconds ? start - width : start;
}

constexpr int64_t Week = 7 * DayBucket;
// Buckets of several days start on a Monday: 1970-01-05 was one.
constexpr int64_t WeekOrigin = 4 * DayBucket;

template <typename RowsT>
std::vector<BucketT> BucketsOf(const RowsT& rows, int64_t width, int64_t shift) {
  std::map<int64_t, BucketT> buckets;
  BucketT* current = nullptr;       // rows mostly come in time order: most need no look-up
  std::optional<int64_t> previous;  // the instant of the row before
  for (const LogRowT& row : rows) {
    const int64_t at = width >= DayBucket ? CivilSeconds(row.Time) : row.Instant + shift;
    const int64_t start = BucketStart(at, width);
    if (current == nullptr || current->Start != start) current = &buckets[start];
    BucketT& bucket = *current;
    if (bucket.Rows == 0) {
      bucket.Start = start;
      bucket.Min = row.Values;
      bucket.Max = row.Values;
    }
    ++bucket.Rows;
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

int64_t RowsDrawnAsLogged(int plotPixels) { return PointsPerPixel * std::max(plotPixels, 1); }

int64_t BucketStart(int64_t at, int64_t width) {
  return width > DayBucket ? FloorTo(at - WeekOrigin, width) + WeekOrigin : FloorTo(at, width);
}

int64_t BucketWidth(size_t rows, int64_t first, int64_t last, int plotPixels) {
  const int64_t pixels = std::max(plotPixels, 1);
  const int64_t most = RowsDrawnAsLogged(plotPixels);
  if (static_cast<int64_t>(rows) <= most) return 0;
  const int64_t span = last - first;
  if (span / HourBucket < most) return HourBucket;
  // Daily means up to one a pixel; past that, weeks, at most one a second pixel: more points
  // only blur the line and slow gnuplot down.
  const int64_t days = span / DayBucket + 1;
  if (days <= pixels) return DayBucket;
  const int64_t weeks = (2 * days + 7 * pixels - 1) / (7 * pixels);
  return weeks * Week;
}

std::string BucketName(int64_t width) {
  if (width == HourBucket) return "hourly";
  if (width == DayBucket) return "daily";
  if (width == Week) return "weekly";
  return std::to_string(width / Week) + "-week";
}

std::vector<BucketT> Buckets(const std::vector<LogRowT>& rows, int64_t width, int64_t shift) {
  return BucketsOf(rows, width, shift);
}

std::vector<BucketT> Buckets(const PackedRowsT& rows, int64_t width, int64_t shift) {
  return BucketsOf(rows, width, shift);
}

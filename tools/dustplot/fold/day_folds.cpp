/*
 * Folds rows into per-day totals, keyed by the day of each row's printed time. Each day keeps a
 * sorted list of keys, one per distinct row, built from the row's instant, a checksum of its
 * values and its source. Add sorts each row into one of three kinds. A New row enters the totals,
 * the time range and the hour profile. A NewToSource row counts only toward its source's daily row
 * count. A Repeat row is dropped. After each source, FinishSource recomputes every day's coverage
 * and reports the first crowded day for that source. DayBuckets, DailyFigures and HourProfile read
 * the folds afterwards.
 */
#include "dustplot/fold/day_folds.h"

#include <algorithm>

namespace {

constexpr int64_t RowSeconds = int64_t{RowMinutes} * 60;

// A row's instant lies within a day and a bit of its printed time; counted from two days
// before its day's midnight, it fits 20 bits.
constexpr int64_t KeyOrigin = 2 * SecondsPerDay;
// A key holds the place in bits 44 to 63, the checksum in bits 16 to 43 and the source in bits 0
// to 15.
constexpr int PlaceShift = 44;
constexpr int ChecksumShift = 16;
constexpr uint64_t ChecksumMask = (uint64_t{1} << 28) - 1;
constexpr uint64_t SourceMask = (uint64_t{1} << ChecksumShift) - 1;

// Rows at the same instant whose values give the same 28-bit checksum are treated as the same row.
uint64_t Checksum(const std::array<uint32_t, ValueCount>& values) {
  uint64_t hash = 0x9e3779b97f4a7c15;
  for (uint32_t value : values) {
    hash ^= value;
    hash *= 0xff51afd7ed558ccd;
    hash ^= hash >> 32;
  }
  return hash & ChecksumMask;
}

// Floor division, so times before the epoch still fall on the right day: wall −1 gives 0 − 1 = day
// −1.
int64_t DayOf(int64_t wall) { return wall / SecondsPerDay - (wall % SecondsPerDay < 0 ? 1 : 0); }

void AddToBucket(const std::array<uint32_t, ValueCount>& values, BucketT& bucket) {
  if (bucket.Rows == 0) {
    bucket.Min = values;
    bucket.Max = values;
  }
  ++bucket.Rows;
  for (int c = 0; c < ValueCount; ++c) {
    bucket.Sum[c] += values[c];
    bucket.Min[c] = std::min(bucket.Min[c], values[c]);
    bucket.Max[c] = std::max(bucket.Max[c], values[c]);
  }
}

void MergeBucket(const BucketT& day, BucketT& bucket) {
  bucket.Rows += day.Rows;
  bucket.Covered += day.Covered;
  for (int c = 0; c < ValueCount; ++c) {
    bucket.Sum[c] += day.Sum[c];
    bucket.Min[c] = std::min(bucket.Min[c], day.Min[c]);
    bucket.Max[c] = std::max(bucket.Max[c], day.Max[c]);
  }
}

}  // namespace

DayFoldsT::DayFoldsT(std::optional<ReadingsT> profile) {
  if (!profile) return;
  Profile.emplace();
  Profile->Readings = *profile;
}

RowNewsT DayFoldsT::Add(const LogRowT& row) {
  const int64_t wall = CivilSeconds(row.Time);
  const int64_t day = DayOf(wall);
  // Consecutive rows on the same day reuse the cached fold and skip the look-up.
  if (Current == nullptr || CurrentDay != day) {
    auto [at, fresh] = Days.try_emplace(day);
    if (fresh) {
      at->second.Totals.Start = day * SecondsPerDay;
      at->second.Keys.reserve(MaxSensorRowsPerDay);  // a day's keys in one piece, seldom moved
    }
    Current = &at->second;
    CurrentDay = day;
  }
  DayFoldT& fold = *Current;
  // The place is the number of seconds since two days before the day's midnight, which fits in the
  // 20 bits above PlaceShift.
  const auto place = static_cast<uint64_t>(row.Instant - (fold.Totals.Start - KeyOrigin));
  const uint64_t probe = (place << PlaceShift) | (Checksum(row.Values) << ChecksumShift);
  const uint64_t source = row.Source & SourceMask;
  RowNewsT news = RowNewsT::New;
  // Rows in time order are appended at the end, so the keys stay sorted. Rows out of order take a
  // binary search.
  if (fold.Keys.empty() || fold.Keys.back() < probe) {
    fold.Keys.push_back(probe | source);
  } else {
    const auto at = std::lower_bound(fold.Keys.begin(), fold.Keys.end(), probe);
    // The comparison ignores the source bits, so a match means the same instant and the same
    // checksum.
    if (at != fold.Keys.end() && (*at & ~SourceMask) == probe) {
      // The same source means a repeat in its own log. Another source means the row is already
      // counted in the totals.
      news = (*at & SourceMask) == source ? RowNewsT::Repeat : RowNewsT::NewToSource;
      *at = probe | source;  // so that this source's own repeats are known
    } else {
      fold.Keys.insert(at, probe | source);
    }
  }
  if (news == RowNewsT::Repeat) return news;
  // SourceRows counts the rows on this day from the source that last added one. It restarts from 0
  // when another source's row arrives.
  if (fold.Source != row.Source || fold.SourceRows == 0) {
    fold.Source = row.Source;
    fold.SourceRows = 0;
  }
  ++fold.SourceRows;
  if (news == RowNewsT::NewToSource) return news;

  AddToBucket(row.Values, fold.Totals);
  // First and Last track the earliest and latest instants among new rows, together with their
  // printed times.
  if (RowCount == 0 || row.Instant < First) {
    First = row.Instant;
    FirstWall = row.Time;
  }
  if (RowCount == 0 || row.Instant > Last) {
    Last = row.Instant;
    LastWall = row.Time;
  }
  ++RowCount;
  if (Profile) Profile->Add(row);
  return news;
}

std::optional<CrowdedDayT> DayFoldsT::FinishSource(uint32_t source) {
  // A row covers the five minutes before it, less what the row before it on the time line covers.
  std::optional<int64_t> previous;
  std::optional<CrowdedDayT> crowded;
  // previous carries across days, so a day's first row is measured against the last row of the day
  // before. Rows at 0, 300 and 1200 s give 300+300+300. A row 60 s after another adds 60.
  for (auto& [day, fold] : Days) {
    fold.Totals.Covered = 0;
    for (uint64_t key : fold.Keys) {
      const int64_t instant = fold.Totals.Start - KeyOrigin + static_cast<int64_t>(key >> PlaceShift);
      fold.Totals.Covered += previous ? std::clamp(instant - *previous, int64_t{0}, RowSeconds) : RowSeconds;
      previous = instant;
    }
    // Only the first crowded day is reported, and only when this source was the last one to add
    // rows on that day.
    if (!crowded && fold.Source == source && fold.SourceRows > MaxSensorRowsPerDay)
      crowded = CrowdedDayT{{}, CivilFromSeconds(fold.Totals.Start), fold.SourceRows};
  }
  return crowded;
}

std::vector<BucketT> DayFoldsT::DayBuckets(int64_t width) const {
  std::vector<BucketT> list;
  for (const auto& [day, fold] : Days) {
    // Days are visited in order, so consecutive days that share a bucket start merge into one
    // bucket.
    const int64_t start = BucketStart(fold.Totals.Start, width);
    if (!list.empty() && list.back().Start == start) {
      MergeBucket(fold.Totals, list.back());
      continue;
    }
    list.push_back(fold.Totals);
    list.back().Start = start;
  }
  return list;
}

std::vector<DayFiguresT> DayFoldsT::DailyFigures(ReadingsT readings) const {
  // The readings choose which columns of the totals are reported.
  const int pm25 = readings == ReadingsT::Standard ? Pm25Std : Pm25Env;
  const int pm10 = readings == ReadingsT::Standard ? Pm10Std : Pm10Env;
  std::vector<DayFiguresT> list;
  list.reserve(Days.size());
  for (const auto& [day, fold] : Days) {
    const BucketT& totals = fold.Totals;
    const CivilTimeT date = CivilFromSeconds(totals.Start);
    list.push_back({date.Year, date.Month, date.Day, totals.Rows, totals.Covered, totals.Sum[pm25],
                    totals.Sum[pm10], totals.Max[pm25], totals.Max[pm10]});
  }
  return list;
}

HourProfileT DayFoldsT::HourProfile() const {
  // Every day that has rows is counted, on top of any profile gathered by Add.
  HourProfileT profile = Profile.value_or(HourProfileT{});
  for (const auto& [day, fold] : Days) profile.CountDay(CivilFromSeconds(fold.Totals.Start));
  return profile;
}

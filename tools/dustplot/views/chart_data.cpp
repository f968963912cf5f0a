#include "dustplot/views/chart_data.h"

#include <algorithm>

#include "dustplot/fold/daily_figures.h"
#include "dustplot/read/segments.h"
#include "dustplot/views/chart_parts.h"

// The time axis runs on the rows' time line, shifted to the first row's wall clock, so the hours
// around a change of the clocks draw as one line.
int64_t AxisTime(const LogRowT& row, int64_t shift) { return row.Instant + shift; }

namespace {

void NoteDrawn(int column, uint32_t highest, double shown, DataT& data) {
  data.Highest[column] = std::max(data.Highest[column], highest);
  data.HighestMean[column] = std::max(data.HighestMean[column], shown);
  double& fewest = data.Fewest[column];
  if (shown > 0 && (fewest == 0 || shown < fewest)) fewest = shown;
}

// Where the line runs above the axis's cap: a mark at the top edge. A band above it needs
// none, since it is seen to meet the edge.
void NoteAbove(int64_t at, int column, double shown, int cap, DataT& data) {
  if (cap > 0 && column < Count03 && shown > cap)
    data.Above[column] += TimeText(at) + " " + std::to_string(cap) + "\n";
}

void AppendRow(const LogRowT& row, int64_t shift, std::string& out) {
  out += TimeText(AxisTime(row, shift));
  for (uint32_t value : row.Values) {
    out += ' ';
    AppendNumber(value, out);
  }
  out += '\n';
}

void AppendBucket(const BucketT& bucket, int64_t at, const std::vector<int>& columns, std::string& out) {
  out += TimeText(at);
  for (int c : columns) {
    out += ' ';
    AppendNumber(bucket.Mean(c), out);
    out += ' ';
    AppendNumber(bucket.Min[c], out);
    out += ' ';
    AppendNumber(bucket.Max[c], out);
  }
  out += '\n';
}

// A blank line between runs: gnuplot never joins points, nor fills a band, across it.
// Runs of one point get their own block, drawn as dots since a line needs two.
void FinishBlocks(const std::string& runs, const std::string& lone, const std::string& part, DataT& data) {
  data.Runs = !runs.empty();
  data.Lone = !lone.empty();
  data.Part = !part.empty();
  if (data.Runs) data.Blocks += "$rows" + data.Suffix + " << EOD\n" + runs + "EOD\n";
  if (data.Lone) data.Blocks += "$lone" + data.Suffix + " << EOD\n" + lone + "EOD\n";
  if (data.Part) data.Blocks += "$part" + data.Suffix + " << EOD\n" + part + "EOD\n";
  for (int c = 0; c < ValueCount; ++c) {
    if (data.Above[c].empty()) continue;
    data.Blocks += "$above" + data.Suffix + "_" + std::to_string(c) + " << EOD\n" + data.Above[c] + "EOD\n";
  }
}

template <typename RowsT>
DataT RowData(const RowsT& rows, int64_t shift, std::string suffix, int cap) {
  DataT data;
  data.Suffix = std::move(suffix);
  const std::vector<size_t> starts = SegmentStarts(rows);
  std::string runs;
  std::string lone;
  for (size_t s = 0; s < starts.size(); ++s) {
    const size_t end = s + 1 < starts.size() ? starts[s + 1] : rows.size();
    std::string& out = end - starts[s] == 1 ? lone : runs;
    for (size_t i = starts[s]; i < end; ++i) {
      const LogRowT row = rows[i];
      AppendRow(row, shift, out);
      for (int c = 0; c < ValueCount; ++c) {
        NoteDrawn(c, row.Values[c], row.Values[c], data);
        NoteAbove(AxisTime(row, shift), c, row.Values[c], cap, data);
      }
    }
    if (&out == &runs) runs += '\n';
  }
  FinishBlocks(runs, lone, "", data);
  return data;
}

// A day whose rows cover too little of it has no daily mean to join into the line: a day
// with one row would read as a day of clean air. A bucket of several days needs as large a
// share of its days.
bool IsPartDay(const BucketT& bucket, int64_t width) {
  return width >= DayBucket && bucket.Covered < CompleteDaySeconds * (width / DayBucket);
}

// Each point at its bucket's middle; a bucket with no rows is a gap, and so is a part day,
// which is drawn as a point of its own.
DataT BucketData(const std::vector<BucketT>& buckets, int64_t width, const std::vector<int>& columns,
                 std::string suffix, int cap) {
  DataT data;
  data.Suffix = std::move(suffix);
  data.Width = width;
  for (size_t i = 0; i < columns.size(); ++i) data.Position[columns[i]] = static_cast<int>(i);
  std::string runs;
  std::string lone;
  std::string part;
  for (size_t start = 0; start < buckets.size();) {
    const bool partDay = IsPartDay(buckets[start], width);
    size_t end = start + 1;
    while (!partDay && end < buckets.size() && !IsPartDay(buckets[end], width) &&
           buckets[end].Start == buckets[end - 1].Start + width)
      ++end;
    std::string& out = partDay ? part : end - start == 1 ? lone : runs;
    for (size_t i = start; i < end; ++i) {
      const int64_t middle = buckets[i].Start + width / 2;
      AppendBucket(buckets[i], middle, columns, out);
      for (int c : columns) {
        NoteDrawn(c, buckets[i].Max[c], buckets[i].Mean(c), data);
        NoteAbove(middle, c, buckets[i].Mean(c), cap, data);
        data.Tops[c].push_back(buckets[i].Max[c]);
      }
    }
    if (&out == &runs) runs += '\n';
    start = end;
  }
  FinishBlocks(runs, lone, part, data);
  return data;
}

// columns: the values drawn, which are all a bucket's data holds.
template <typename RowsT>
DataT MakeDataOf(const RowsT& rows, int64_t width, int64_t shift, const std::vector<int>& columns,
                 std::string suffix, int cap) {
  if (width > 0) return BucketData(Buckets(rows, width, shift), width, columns, std::move(suffix), cap);
  return RowData(rows, shift, std::move(suffix), cap);
}

}  // namespace

DataT MakeData(const std::vector<LogRowT>& rows, int64_t width, int64_t shift,
               const std::vector<int>& columns, std::string suffix, int cap) {
  return MakeDataOf(rows, width, shift, columns, std::move(suffix), cap);
}

DataT MakeData(const PackedRowsT& rows, int64_t width, int64_t shift, const std::vector<int>& columns,
               std::string suffix, int cap) {
  return MakeDataOf(rows, width, shift, columns, std::move(suffix), cap);
}

DataT MakeBucketData(const std::vector<BucketT>& buckets, int64_t width, const std::vector<int>& columns,
                     std::string suffix, int cap) {
  return BucketData(buckets, width, columns, std::move(suffix), cap);
}

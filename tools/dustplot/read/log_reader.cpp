#include "dustplot/read/log_reader.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Rows in time order; equal times by their values, so that equal rows lie side by side
// (the first read first, and kept).
struct RowOrderT {
  const PackedRowsT& Rows;
  bool SeparateSources;
  int Compare(const PackedRowT& a, const PackedRowT& b) const {
    const uint32_t sourceA = SeparateSources ? a.SourceIndex() : 0;
    const uint32_t sourceB = SeparateSources ? b.SourceIndex() : 0;
    if (sourceA != sourceB) return sourceA < sourceB ? -1 : 1;
    if (a.Instant != b.Instant) return a.Instant < b.Instant ? -1 : 1;
    return Rows.CompareValues(a, b);
  }
  bool operator()(const PackedRowT& a, const PackedRowT& b) const { return Compare(a, b) < 0; }
  bool Same(const PackedRowT& a, const PackedRowT& b) const { return Compare(a, b) == 0; }
};

}  // namespace

SourceReaderT::SourceReaderT(LogT& log, std::string source, const ReadOptionsT& options)
    : Log(log),
      Source(std::move(source)),
      Options(options),
      TimeLine(options.Zone),
      FirstRow(log.Rows.size()) {
  if (Options.SeparateSources) Log.SourceDays.emplace_back();
}

DayFoldsT& SourceReaderT::Days() { return Options.SeparateSources ? Log.SourceDays.back() : Log.Days; }

bool SourceReaderT::PastDrawnRows() {
  if (Options.DrawnRows == 0 || Days().Rows() <= Options.DrawnRows) return false;
  // A comparison draws all its series on one rule, over the span of them all.
  int64_t first = Days().FirstInstant();
  int64_t last = Days().LastInstant();
  for (const DayFoldsT& days : Log.SourceDays) {
    if (days.Rows() == 0) continue;
    first = std::min(first, days.FirstInstant());
    last = std::max(last, days.LastInstant());
  }
  return (last - first) / HourBucket >= Options.DrawnRows;
}

void SourceReaderT::Take(std::string_view bytes) {
  SplitLines(Splitter, bytes, [this](const LineT& line) { TakeLine(line); });
}

void SourceReaderT::TakeLine(const LineT& line) {
  LogRowT row;
  switch (ParseLogLine(line, row)) {
    case LineKindT::Row: {
      // Placed before the period is applied: the repeated hour is told apart by the rows before it.
      row.Instant = TimeLine.Place(row.Time);
      row.Source = Log.Sources;
      ++Log.RowsSeen;
      if (!InPeriod(row, Options.Period)) break;
      // Rows a series already has are dropped here, and the rest put in order by Finish.
      if (Days().Add(row) != RowNewsT::New || Log.RowsDropped) break;
      Log.Rows.Add(row);
      if (PastDrawnRows()) {
        Log.Rows = {};
        Log.RowsDropped = true;
      }
      break;
    }
    case LineKindT::Malformed:
      if (++MalformedCount <= MaxNotedLines) Log.Malformed.push_back({Source, line.Number});
      break;
    case LineKindT::Other: break;
  }
}

void SourceReaderT::Finish() {
  if (MalformedCount > MaxNotedLines) Log.Unnoted.push_back({Source, MalformedCount - MaxNotedLines});
  if (std::optional<CrowdedDayT> crowded = Days().FinishSource(Log.Sources)) {
    crowded->Source = Source;
    Log.Crowded.push_back(*crowded);
  }
  ++Log.Sources;
  if (Log.RowsDropped) return;
  std::deque<PackedRowT>& rows = Log.Rows.Packed();
  const RowOrderT order{Log.Rows, Options.SeparateSources};
  const auto fresh = rows.begin() + static_cast<std::ptrdiff_t>(FirstRow);
  // A log is mostly in order already: a sort's buffer of half its rows is spared then.
  if (!std::is_sorted(fresh, rows.end(), order)) std::stable_sort(fresh, rows.end(), order);
  if (fresh != rows.begin() && fresh != rows.end() && order(*fresh, *(fresh - 1)))
    std::inplace_merge(rows.begin(), fresh, rows.end(), order);
  const auto same = [&order](const PackedRowT& a, const PackedRowT& b) { return order.Same(a, b); };
  rows.erase(std::unique(rows.begin(), rows.end(), same), rows.end());
  Log.Rows.DropUnusedWide();
}

void ReadLogText(std::string_view text, const std::string& source, LogT& log, const ReadOptionsT& options) {
  SourceReaderT reader(log, source, options);
  reader.Take(text);
  reader.Finish();
}

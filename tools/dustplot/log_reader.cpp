#include "dustplot/log_reader.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

namespace {

// Rows in time order; equal times by their values, so that equal rows lie side by side
// (the first read first, and kept).
struct RowOrderT {
  bool SeparateSources;
  auto Key(const LogRowT& row) const {
    return std::tie(SeparateSources ? row.Source : NoSource, row.Instant, row.Values);
  }
  bool operator()(const LogRowT& a, const LogRowT& b) const { return Key(a) < Key(b); }
  static constexpr uint32_t NoSource = 0;
};

bool SameDay(const CivilTimeT& a, const CivilTimeT& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day;
}

// The first day among a source's rows, in time order, that holds more distinct rows than one
// sensor writes.
template <typename SameT>
std::optional<CrowdedDayT> FirstCrowdedDay(std::vector<LogRowT>::const_iterator from,
                                           std::vector<LogRowT>::const_iterator to, SameT same) {
  while (from != to) {
    long long count = 0;
    auto row = from;
    for (; row != to && SameDay(row->Time, from->Time); ++row)
      if (row == from || !same(*(row - 1), *row)) ++count;
    if (count > MaxSensorRowsPerDay) return CrowdedDayT{{}, from->Time, count};
    from = row;
  }
  return std::nullopt;
}

}  // namespace

SourceReaderT::SourceReaderT(LogT& log, std::string source, const ReadOptionsT& options)
    : Log(log),
      Source(std::move(source)),
      Options(options),
      TimeLine(options.Zone),
      FirstRow(log.Rows.size()) {}

void SourceReaderT::Take(std::string_view bytes) {
  SplitLines(Splitter, bytes, [this](const LineT& line) { TakeLine(line); });
}

void SourceReaderT::TakeLine(const LineT& line) {
  LogRowT row;
  switch (ParseLogLine(line, row)) {
    case LineKindT::Row:
      // Placed before the period is applied: the repeated hour is told apart by the rows before it.
      row.Instant = TimeLine.Place(row.Time);
      row.Source = Log.Sources;
      ++Log.RowsSeen;
      if (InPeriod(row, Options.Period)) Log.Rows.push_back(row);
      break;
    case LineKindT::Malformed:
      if (++MalformedCount <= MaxNotedLines) Log.Malformed.push_back({Source, line.Number});
      break;
    case LineKindT::Other: break;
  }
}

void SourceReaderT::Finish() {
  if (MalformedCount > MaxNotedLines) Log.Unnoted.push_back({Source, MalformedCount - MaxNotedLines});
  ++Log.Sources;
  const RowOrderT order{Options.SeparateSources};
  const auto fresh = Log.Rows.begin() + static_cast<std::ptrdiff_t>(FirstRow);
  std::stable_sort(fresh, Log.Rows.end(), order);
  const auto same = [&order](const LogRowT& a, const LogRowT& b) { return order.Key(a) == order.Key(b); };
  if (std::optional<CrowdedDayT> crowded = FirstCrowdedDay(fresh, Log.Rows.end(), same)) {
    crowded->Source = Source;
    Log.Crowded.push_back(*crowded);
  }
  std::inplace_merge(Log.Rows.begin(), fresh, Log.Rows.end(), order);
  Log.Rows.erase(std::unique(Log.Rows.begin(), Log.Rows.end(), same), Log.Rows.end());
}

void ReadLogText(std::string_view text, const std::string& source, LogT& log, const ReadOptionsT& options) {
  SourceReaderT reader(log, source, options);
  reader.Take(text);
  reader.Finish();
}

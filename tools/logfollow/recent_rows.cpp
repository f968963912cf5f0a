#include "logfollow/recent_rows.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

// The twelve hours of the NowCast, the one a row in progress opens, and the
// row before them, whose time sets how much of the first hour a row covers.
// Reading back, a time the clocks repeat is taken as its first pass, up to
// an hour early: this leaves more than an hour to spare, as the oldest hour
// needed starts eleven hours before the newest row's hour.
constexpr int64_t LookBack = int64_t{NowCastHours + 1} * 3600;  // seconds
// A row ends within this many bytes after where it starts, in any encoding.
constexpr uint64_t RowReach = 2 * MaxLineBytes;

// Calls onRow with each row whose line starts after from and ends by to,
// until it returns false. The line from falls in is skipped, as it may be
// cut, unless from is the start of the file.
template <typename OnRow>
void ForEachRow(const ReadAtT& readAt, uint64_t from, uint64_t to, TextEncodingT encoding, size_t chunk,
                OnRow&& onRow) {
  LineSplitterT splitter;
  splitter.Offset = from;
  if (from > 0) splitter.Encoding = encoding == TextEncodingT::Unknown ? TextEncodingT::Utf8 : encoding;
  bool skip = from > 0;
  bool going = true;
  std::string buffer(chunk, '\0');
  LogRowT row;
  for (uint64_t at = from; at < to && going;) {
    const size_t got = readAt(at, buffer.data(), static_cast<size_t>(std::min<uint64_t>(chunk, to - at)));
    if (got == 0) break;
    at += got;
    SplitLines(splitter, std::string_view(buffer.data(), got), [&](const LineT& line) {
      if (!going) return;
      if (skip) {
        skip = false;
        return;
      }
      if (ParseLogLine(line, row) == LineKindT::Row) going = onRow(row);
    });
  }
}

// Where to fold part from: reading back from its end until a row lies the
// look-back before the newest row, which is found on the way when newest
// is not known yet. True when one does; false when part's start is reached
// first.
bool FindRecentStart(const LogPartT& part, TextEncodingT encoding, AirQualityFeedT& feed, size_t chunk,
                     std::optional<int64_t>& newest, uint64_t& start) {
  start = part.End;
  while (start > 0) {
    const uint64_t scannedFrom = start;
    // An even step: in UTF-16 a line ends at an even offset, so this stays
    // at the start of a unit.
    start = start > chunk ? start - chunk : 0;
    std::optional<int64_t> first;
    if (!newest) {
      // The newest row is the last one here, unless a later chunk had one.
      ForEachRow(part.ReadAt, start, std::min(part.End, scannedFrom + RowReach), encoding, chunk,
                 [&](const LogRowT& row) {
                   const int64_t instant = feed.HourClockInstant(row.Time);
                   if (!first) first = instant;
                   newest = instant;
                   return true;
                 });
    } else {
      ForEachRow(part.ReadAt, start, part.End, encoding, chunk, [&](const LogRowT& row) {
        first = feed.HourClockInstant(row.Time);
        return false;
      });
    }
    if (first && *first <= *newest - LookBack) return true;
  }
  return false;
}

}  // namespace

void FoldRecentRows(const ReadAtT& readAt, uint64_t end, TextEncodingT encoding, AirQualityFeedT& feed,
                    size_t chunk) {
  FoldRecentRows(std::vector<LogPartT>{{readAt, end}}, encoding, feed, chunk);
}

void FoldRecentRows(const std::vector<LogPartT>& parts, TextEncodingT encoding, AirQualityFeedT& feed,
                    size_t chunk) {
  std::optional<int64_t> newest;
  std::vector<uint64_t> starts;
  for (const LogPartT& part : parts) {
    uint64_t start = 0;
    const bool reached = FindRecentStart(part, encoding, feed, chunk, newest, start);
    starts.push_back(start);
    if (reached) break;
  }
  // Oldest first, as the feed takes rows in time order, each time read as
  // following the row before across the files too, so that a repeated hour
  // reads as it did when its rows went out.
  for (size_t at = starts.size(); at-- > 0;) {
    std::optional<int64_t> newerFirst;
    if (at > 0) {
      // The newer file's first row follows this one's last, once this one's
      // rows are read in order.
      std::optional<int64_t> last = feed.LastInstant();
      ForEachRow(parts[at].ReadAt, starts[at], parts[at].End, encoding, chunk, [&](const LogRowT& row) {
        last = feed.InstantAfter(row.Time, last);
        return true;
      });
      ForEachRow(parts[at - 1].ReadAt, starts[at - 1], parts[at - 1].End, encoding, chunk,
                 [&](const LogRowT& row) {
                   newerFirst = feed.InstantAfter(row.Time, last);
                   return false;
                 });
    }
    ForEachRow(parts[at].ReadAt, starts[at], parts[at].End, encoding, chunk, [&](const LogRowT& row) {
      if (newerFirst && feed.InstantAfter(row.Time, feed.LastInstant()) >= *newerFirst) return false;
      feed.Add(row);
      return true;
    });
  }
}

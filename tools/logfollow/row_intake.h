#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logfollow/air_quality_feed.h"
#include "logfollow/pending_rows.h"
#include "logrow/line_splitter.h"
#include "logrow/log_row.h"

// Turns the log's bytes into rows waiting to be published: complete lines
// only, so a row being written is taken once its line end has arrived.
class RowIntakeT {
public:
  // Every row read, the history's too, goes through feed, if given, so
  // that each row goes out with its offset from UTC and the air quality at
  // its time; without one, times are read as UTC.
  RowIntakeT(std::string sourceName, PendingRowsT& pending, AirQualityFeedT* feed = nullptr)
      : Source(std::move(sourceName)), Pending(pending), Feed(feed) {}

  // Continues a log from a saved position (the end of a line). Only once
  // the pending rows are empty: they belong to the file read before.
  void ResumeAt(uint64_t offset, long long lines, TextEncodingT encoding);
  // A new file under the log's name, read from its first byte.
  void StartOver();
  // Of the complete lines that end within the first end bytes, only the
  // newest row is published: what a reader finds in a log it has never seen.
  void NewestRowOnlyUntil(uint64_t end);

  // Takes the next bytes. Lines that start like a row but are not one are
  // noted in messages, one "SOURCE:LINE: not a dustlog row" line each.
  // Returns how many rows were dropped because the pending rows were full.
  uint64_t Take(std::string_view bytes, std::string& messages);

  // The end of the last complete line, and its number: where to resume.
  uint64_t LineEnd() const { return LastLineEnd; }
  long long LineNumber() const { return LastLineNumber; }
  TextEncodingT Encoding() const { return Splitter.Encoding; }
  uint64_t BytesTaken() const { return Splitter.Offset; }
  // Still reading the history before the newest row: no position to save yet.
  bool InHistory() const { return Held.has_value() || Splitter.Offset < SkipUntil; }

  // The newest row taken, for the metrics file.
  const std::optional<LogRowT>& Latest() const { return Newest; }
  const AirQualityT& LatestAir() const { return NewestAir.Air; }
  int LatestUtcOffset() const { return NewestAir.UtcOffset; }
  uint64_t RowsTaken() const { return Taken; }

private:
  std::string Source;
  PendingRowsT& Pending;
  AirQualityFeedT* Feed;
  LineSplitterT Splitter;
  uint64_t LastLineEnd = 0;
  long long LastLineNumber = 0;
  uint64_t SkipUntil = 0;           // lines ending at or before this are history
  std::optional<PendingRowT> Held;  // the newest row of the history, published once it is read
  std::optional<LogRowT> Newest;
  RowAirT NewestAir;
  uint64_t Taken = 0;
};

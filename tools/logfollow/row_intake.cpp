/*
 * Splits incoming bytes into complete lines, parses rows and queues them in the shared pending
 * rows. Lines ending by SkipUntil are history, and only their newest row is kept. ResumeAt or
 * StartOver resets the position before Take is fed bytes.
 */
#include "logfollow/row_intake.h"

void RowIntakeT::ResumeAt(uint64_t offset, long long lines, TextEncodingT encoding) {
  // Discards any partial line from before, then places the splitter at the resume position.
  Splitter = LineSplitterT{};
  Splitter.Offset = offset;
  Splitter.Lines = lines;
  Splitter.Encoding = encoding;
  LastLineEnd = offset;
  LastLineNumber = lines;
  SkipUntil = 0;
  Held.reset();
  Pending.StartAt(offset, lines);
}

void RowIntakeT::StartOver() { ResumeAt(0, 0, TextEncodingT::Unknown); }

void RowIntakeT::NewestRowOnlyUntil(uint64_t end) { SkipUntil = end; }

uint64_t RowIntakeT::Take(std::string_view bytes, std::string& messages) {
  uint64_t dropped = 0;
  const auto push = [&](const PendingRowT& row) {
    if (Pending.Push(row.Row, row.EndOffset, row.Line, {row.UtcOffset, row.Air})) ++dropped;
    Newest = row.Row;
    NewestAir = {row.UtcOffset, row.Air};
    ++Taken;
  };
  LogRowT row;
  SplitLines(Splitter, bytes, [&](const LineT& line) {
    LastLineEnd = line.EndOffset;
    LastLineNumber = line.Number;
    // With SkipUntil 1000, a line ending at 1000 is history and one ending at 1001 is not.
    const bool history = line.EndOffset <= SkipUntil;
    // The first line past the history releases the held row ahead of its own, so order is kept.
    if (!history && Held) {
      push(*Held);
      Held.reset();
    }
    switch (ParseLogLine(line, row)) {
      case LineKindT::Row: {
        const RowAirT air = Feed ? Feed->Add(row) : RowAirT{};
        const PendingRowT taken{row, line.EndOffset, line.Number, 0, false, false, air.Air, air.UtcOffset};
        if (history)
          Held = taken;
        else
          push(taken);
        break;
      }
      case LineKindT::Malformed:
        if (!history) messages += NotARowNote(Source, line.Number);
        break;
      case LineKindT::Other: break;
    }
  });
  // The whole history read: its newest row goes out now, not with the next line.
  if (Held && Splitter.Offset >= SkipUntil) {
    push(*Held);
    Held.reset();
  }
  return dropped;
}

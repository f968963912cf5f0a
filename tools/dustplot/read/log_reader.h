#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dustplot/fold/day_folds.h"
#include "dustplot/read/packed_rows.h"
#include "dustplot/read/period.h"
#include "dustplot/read/time_line.h"
#include "logrow/log_row.h"

struct MalformedLineT {
  std::string Source;  // the file name as given, or "(standard input)"
  long long Line = 0;  // 1-based
};

// Malformed lines past the first MaxNotedLines of a source: counted, not listed.
struct UnnotedLinesT {
  std::string Source;
  long long Count = 0;
};

constexpr long long MaxNotedLines = 10;  // per source: a file of another kind must not flood the terminal

// The rows of every source read so far, in time order, each row once: folded into days, and kept
// as rows until there are more than a chart draws as logged (see ReadOptionsT::DrawnRows).
struct LogT {
  DayFoldsT Days;                     // of all sources as one series
  std::vector<DayFoldsT> SourceDays;  // with separate sources: each source's own, in order
  PackedRowsT Rows;
  bool RowsDropped = false;  // Rows no longer kept: only Days has them
  std::vector<MalformedLineT> Malformed;
  std::vector<UnnotedLinesT> Unnoted;
  std::vector<CrowdedDayT> Crowded;  // the first such day of each source that has one
  uint32_t Sources = 0;              // read so far
  long long RowsSeen = 0;            // also those outside the period
};

struct ReadOptionsT {
  PeriodT Period;  // rows outside it are never stored
  UtcOffsetT Zone = NoOffset;
  // Each source a series of its own: rows repeat only within one. Otherwise all
  // sources make one series, and the same row in two overlapping logs is one row.
  bool SeparateSources = false;
  // The most rows a chart draws as logged (two a pixel of its width). Once the rows (of one
  // series, with separate sources) are more and span as many hours, a chart draws daily means
  // or longer, and the rows are no longer kept; 0 keeps them all (for the CSV).
  int64_t DrawnRows = 0;
};

// Reads one source as its bytes arrive, in any form the line splitter reads; a
// last line without its end is a row still being written and is left out.
// Memory grows with the rows kept and the days folded, never with the bytes read.
class SourceReaderT {
public:
  SourceReaderT(LogT& log, std::string source, const ReadOptionsT& options);
  void Take(std::string_view bytes);
  // Merges the source's rows into the log's.
  void Finish();

private:
  void TakeLine(const LineT& line);
  // The days of the series this source's rows go to.
  DayFoldsT& Days();
  // Whether a chart of the rows read so far draws them by days or longer.
  bool PastDrawnRows();

  LogT& Log;
  std::string Source;
  const ReadOptionsT Options;
  LineSplitterT Splitter;
  TimeLineT TimeLine;
  size_t FirstRow;  // where this source's rows start in Log.Rows
  long long MalformedCount = 0;
};

// Reads one source's whole text.
void ReadLogText(std::string_view text, const std::string& source, LogT& log,
                 const ReadOptionsT& options = {});

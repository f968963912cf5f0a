#include "dustplot/log_reader.h"

void ReadLogText(std::string_view text, const std::string& source, LogT& log) {
  constexpr size_t RowBytes = 91;  // a row and its CR LF
  log.Rows.reserve(log.Rows.size() + text.size() / RowBytes + 1);
  LineSplitterT splitter;
  LogRowT row;
  SplitLines(splitter, text, [&](const LineT& line) {
    switch (ParseLogLine(line, row)) {
      case LineKindT::Row: log.Rows.push_back(row); break;
      case LineKindT::Malformed: log.Malformed.push_back({source, line.Number}); break;
      case LineKindT::Other: break;
    }
  });
}

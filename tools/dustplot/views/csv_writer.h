#pragma once

#include <string>
#include <vector>

#include "dustplot/read/packed_rows.h"
#include "logrow/log_row.h"

enum class CsvTimesT {
  Local,  // as the log printed them, without a zone
  Utc,    // the rows' instants, ending in Z
};

// CSV after RFC 4180 with LF line ends: a header line, then one line per row,
// the time in ISO 8601 and the values as logged.
void AppendCsvHeader(std::string& out);
void AppendCsvRow(const LogRowT& row, CsvTimesT times, std::string& out);
void AppendCsv(const std::vector<LogRowT>& rows, std::string& out, CsvTimesT times = CsvTimesT::Local);
void AppendCsv(const PackedRowsT& rows, std::string& out, CsvTimesT times = CsvTimesT::Local);

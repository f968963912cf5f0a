/*
 * Appends log rows to a caller's string as CSV. AppendCsv writes the fixed header and then each
 * row, taking rows from either a vector or packed rows. AppendCsvRow builds one line in a stack
 * buffer and appends it in a single call, so a caller can also write the header once and then
 * stream rows one at a time.
 */
#include "dustplot/views/csv_writer.h"

#include <charconv>

namespace {

constexpr const char* CsvHeader =
    "time,pm1_0_std,pm2_5_std,pm10_std,pm1_0_env,pm2_5_env,pm10_env,"
    "gt0_3um,gt0_5um,gt1_0um,gt2_5um,gt5_0um,gt10um\n";

// Fixed-width fields written by hand: a year of rows goes through here.
char* TwoDigits(char* at, int value) {
  // Only the last two digits are written: the tens come from value / 10 % 10, so 7 gives "07" and
  // 123 gives "23".
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
  return at + 2;
}

char* IsoStamp(char* at, const CivilTimeT& time) {
  // The year goes out as two pairs: 2024 gives "20" from 2024 / 100 and then "24" from 2024 % 100.
  at = TwoDigits(at, time.Year / 100);
  at = TwoDigits(at, time.Year % 100);
  *at++ = '-';
  at = TwoDigits(at, time.Month);
  *at++ = '-';
  at = TwoDigits(at, time.Day);
  *at++ = 'T';
  at = TwoDigits(at, time.Hour);
  *at++ = ':';
  at = TwoDigits(at, time.Minute);
  *at++ = ':';
  return TwoDigits(at, time.Second);
}

}  // namespace

void AppendCsvHeader(std::string& out) { out += CsvHeader; }

void AppendCsvRow(const LogRowT& row, CsvTimesT times, std::string& out) {
  constexpr size_t MaxLine = 19 + 1 + ValueCount * 11 + 1;  // stamp, Z, ",4294967295" each, LF
  char line[MaxLine];
  // Utc converts the row's instant to civil time and marks it with Z, while Local prints the time
  // as the log printed it.
  char* at = IsoStamp(line, times == CsvTimesT::Utc ? CivilFromSeconds(row.Instant) : row.Time);
  if (times == CsvTimesT::Utc) *at++ = 'Z';
  for (uint32_t value : row.Values) {
    *at++ = ',';
    // MaxLine leaves room for the longest uint32_t on every value, so to_chars always fits before
    // the buffer end.
    at = std::to_chars(at, line + MaxLine, value).ptr;
  }
  *at++ = '\n';
  out.append(line, static_cast<size_t>(at - line));
}

void AppendCsv(const std::vector<LogRowT>& rows, std::string& out, CsvTimesT times) {
  AppendCsvHeader(out);
  for (const LogRowT& row : rows) AppendCsvRow(row, times, out);
}

void AppendCsv(const PackedRowsT& rows, std::string& out, CsvTimesT times) {
  AppendCsvHeader(out);
  for (const LogRowT& row : rows) AppendCsvRow(row, times, out);
}

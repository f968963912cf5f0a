#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "logrow/civil_time.h"
#include "logrow/line_splitter.h"

constexpr int ValueCount = 12;  // measurement columns of a dustlog row

// Column positions, in the order dustlog prints them.
enum ValueColumn : int {
  Pm1Std,
  Pm25Std,
  Pm10Std,
  Pm1Env,
  Pm25Env,
  Pm10Env,
  Count03,  // particles above 0.3 um in 0.1 L of air
  Count05,
  Count10,
  Count25,
  Count50,
  Count100,
};

struct LogRowT {
  CivilTimeT Time;  // as printed
  std::array<uint32_t, ValueCount> Values{};
  // Left alone by the line grammar; a reader that merges several logs sets them:
  int64_t Instant = 0;  // the row's place on a continuous time line, seconds since 1970 UTC
  uint32_t Source = 0;  // which of the reader's inputs the row came from, 0 for the first
};

enum class LineKindT {
  Other,      // anything else dustlog writes: skipped without a word
  Row,        // a table row
  Malformed,  // starts with a row's date but is not a row
};

// Classifies one line, given without its line end; fills row for a Row.
// A row is "yy-mm-dd hh?nn?ss" (? any one non-digit: the locale's time
// separator) and twelve whitespace-separated non-negative integers.
LineKindT ParseLogLine(std::string_view line, LogRowT& row);

// The same for a line from the splitter: a cut line is never a row.
LineKindT ParseLogLine(const LineT& line, LogRowT& row);

// "SOURCE:LINE: not a dustlog row" and its line end: the note both companions
// give for a Malformed line, so that scripts reading either see one form. The source's
// control characters show as '?': a file name must not drive the terminal.
std::string NotARowNote(const std::string& source, long long line);

/*
 * Builds dustlog-style log text with a repeating heading and rows five minutes apart, gives one
 * zone's UTC offset for 2024 from two fixed switch instants, and cuts a named inline data block
 * out of a chart script.
 */
#include "fixture_log.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int RowSeconds = 300;

}  // namespace

std::string FixtureLog(const CivilTimeT& start, int rows) {
  std::string log = "\r\ndustlog: dustlog. Compiled: 2024/03/01 12:00:00.\r\n\r\n";
  const int64_t first = CivilSeconds(start);
  for (int i = 0; i < rows; ++i) {
    // The header and a 90-dash rule go before rows 0, 10, 20 and so on.
    if (i % 10 == 0) {
      log += "--date-- --time--  1.0S  2.5S 10.0S  1.0E  2.5E 10.0E  0.3P  0.5P  1.0P  2.5P  5.0P 10.0P\r\n";
      log += std::string(90, '-') + "\r\n";
    }
    const CivilTimeT t = CivilFromSeconds(first + int64_t{i} * RowSeconds);
    const double hour = t.Hour + t.Minute / 60.0;
    // Example: the first row at 23:00 gives sin(23/24·2π) ≈ −0.26, so 8 − 1.55 + 0 truncates to
    // pm25 6, then pm1 4 and pm10 9.
    const int pm25 = static_cast<int>(8 + 6 * std::sin(hour / 24 * 2 * M_PI) + i % 3);
    const int pm1 = pm25 * 7 / 10;
    const int pm10 = pm25 * 3 / 2 + i % 2;
    char line[160];
    std::snprintf(line, sizeof line,
                  "%02d-%02d-%02d %02d:%02d:%02d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d\r\n",
                  t.Year % 100, t.Month, t.Day, t.Hour, t.Minute, t.Second, pm1, pm25, pm10, pm1 * 4 / 5,
                  pm25 * 4 / 5, pm10 * 3 / 4, pm25 * 140, pm25 * 42, pm25 * 7, pm10 / 3, pm10 / 9,
                  i % 4 == 0 ? 1 : 0);
    log += line;
  }
  return log;
}

int64_t Berlin2024(int64_t instant) {
  const int64_t summerFrom = CivilSeconds({2024, 3, 31, 1, 0, 0});
  const int64_t summerTo = CivilSeconds({2024, 10, 27, 1, 0, 0});
  // Returns 7200 seconds from summerFrom up to but not including summerTo, and 3600 at every other
  // instant.
  return instant >= summerFrom && instant < summerTo ? 7200 : 3600;
}

std::string Block(const std::string& script, const std::string& name) {
  const size_t start = script.find(name + " << EOD\n");
  if (start == std::string::npos) return "(none)";
  // 8 is the length of " << EOD\n", so body is the first character after the opening line; if no
  // closing "EOD\n" follows, npos − body makes substr run to the script's end.
  const size_t body = start + name.size() + 8;
  return script.substr(body, script.find("EOD\n", body) - body);
}

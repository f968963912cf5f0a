/*
 * Turns --from and --to texts into wall-clock seconds and filters rows by them. ParseWhen checks
 * each field at a fixed position for the three accepted lengths and rejects invalid dates and
 * out-of-range hours, minutes or seconds. InPeriod compares a row's printed time, not its instant,
 * with the bounds.
 */
#include "dustplot/read/period.h"

namespace {

constexpr size_t DateLength = 10;    // "YYYY-MM-DD"
constexpr size_t MinuteLength = 16;  // "YYYY-MM-DD HH:MM"
constexpr size_t SecondLength = 19;  // "YYYY-MM-DD HH:MM:SS"

// Callers first check the text's length, so every position read here exists; any non-digit fails.
bool DigitsAt(std::string_view text, size_t at, size_t count, int& value) {
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<int64_t> ParseWhen(std::string_view text, PeriodEndT end) {
  if (text.size() != DateLength && text.size() != MinuteLength && text.size() != SecondLength)
    return std::nullopt;
  CivilTimeT time;
  if (!DigitsAt(text, 0, 4, time.Year) || text[4] != '-' || !DigitsAt(text, 5, 2, time.Month) ||
      text[7] != '-' || !DigitsAt(text, 8, 2, time.Day) || !IsValidDate(time.Year, time.Month, time.Day))
    return std::nullopt;
  if (text.size() == DateLength) {
    // As an end, "2024-03-05" gives that midnight plus 86399 seconds, which is 23:59:59.
    if (end == PeriodEndT::End) return CivilSeconds(time) + SecondsPerDay - 1;
    return CivilSeconds(time);
  }
  if ((text[10] != ' ' && text[10] != 'T') || !DigitsAt(text, 11, 2, time.Hour) || text[13] != ':' ||
      !DigitsAt(text, 14, 2, time.Minute) || time.Hour > 23 || time.Minute > 59)
    return std::nullopt;
  // A minute as an end reaches its 59th second.
  if (text.size() == MinuteLength) return CivilSeconds(time) + (end == PeriodEndT::End ? 59 : 0);
  if (text[16] != ':' || !DigitsAt(text, 17, 2, time.Second) || time.Second > 59) return std::nullopt;
  return CivilSeconds(time);
}

bool InPeriod(const LogRowT& row, const PeriodT& period) {
  const int64_t at = CivilSeconds(row.Time);
  // A bound that is absent limits nothing on its side.
  return !(period.From && at < *period.From) && !(period.To && at > *period.To);
}

void KeepPeriod(std::vector<LogRowT>& rows, const PeriodT& period) {
  std::erase_if(rows, [&period](const LogRowT& row) { return !InPeriod(row, period); });
}

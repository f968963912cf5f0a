/*
 * Formats a log row as the JSON state payload by appending to one string: the local time with its
 * UTC offset, each value under its column key, then the two NowCasts and the two indices, with
 * absent ones as null.
 */
#include "dustpub/row_json.h"

#include <charconv>
#include <cstdlib>
#include <optional>

#include "dustpub/topic_names.h"

namespace {

constexpr int SecondsPerMinute = 60;
constexpr int MinutesPerHour = 60;

// Digits by hand: a replay formats a year of rows, and snprintf was a
// tenth of dustpub's work per row.
void AppendDigits(std::string& out, int value, int width) {
  // Fills the buffer from its right end with the low width digits, so 7 at width 2 gives "07";
  // width is at most 4, and callers pass a non-negative value that fits.
  char digits[4];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<size_t>(width));
}

void AppendTwoDigits(std::string& out, int value) { AppendDigits(out, value, 2); }

void AppendKey(std::string& out, std::string_view key) {
  out += ",\"";
  out += key;
  out += "\":";
}

// The NowCasts come truncated to their step: printing to that step rounds
// away only the binary fraction's error.
void AppendConcentration(std::string& out, const std::optional<double>& value, int decimals) {
  if (!value) {
    out += "null";
    return;
  }
  char digits[32];
  // Fixed notation to decimals places rounds, so 12.349999 at one decimal prints "12.3" and 35.0
  // at none prints "35".
  const char* end =
      std::to_chars(digits, digits + sizeof digits, *value, std::chars_format::fixed, decimals).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

void AppendIndex(std::string& out, const std::optional<int>& value) {
  out += value ? std::to_string(*value) : "null";
}

}  // namespace

std::string IsoTimeWithOffset(const CivilTimeT& time, int utcOffset) {
  constexpr int LastFourDigitYear = 9999;
  std::string text;
  if (time.Year < 0 || time.Year > LastFourDigitYear) {
    text = IsoText(time);
  } else {
    // 25 is the length of "YYYY-MM-DDTHH:MM:SS+HH:MM".
    text.reserve(25);
    AppendDigits(text, time.Year, 4);
    text += '-';
    AppendTwoDigits(text, time.Month);
    text += '-';
    AppendTwoDigits(text, time.Day);
    text += 'T';
    AppendTwoDigits(text, time.Hour);
    text += ':';
    AppendTwoDigits(text, time.Minute);
    text += ':';
    AppendTwoDigits(text, time.Second);
  }
  // The offset is written as the hours and minutes of its magnitude, with its sign in front:
  // -12600 seconds is 210 minutes, giving "-03:30", and zero gives "+00:00".
  const int minutes = std::abs(utcOffset) / SecondsPerMinute;
  text += utcOffset < 0 ? '-' : '+';
  AppendTwoDigits(text, minutes / MinutesPerHour);
  text += ':';
  AppendTwoDigits(text, minutes % MinutesPerHour);
  return text;
}

std::string RowJson(const LogRowT& row, int utcOffset, const AirQualityT& air) {
  std::string json;
  json.reserve(320);
  json += "{\"time\":\"";
  json += IsoTimeWithOffset(row.Time, utcOffset);
  json += '"';
  for (int column = 0; column < ValueCount; ++column) {
    AppendKey(json, ValueKey(static_cast<ValueColumn>(column)));
    char digits[16];
    const char* end =
        std::to_chars(digits, digits + sizeof digits, row.Values[static_cast<size_t>(column)]).ptr;
    json.append(digits, static_cast<size_t>(end - digits));
  }
  AppendKey(json, AirQualityKey(Pm25NowCastField));
  AppendConcentration(json, air.Pm25NowCast, 1);
  AppendKey(json, AirQualityKey(Pm10NowCastField));
  AppendConcentration(json, air.Pm10NowCast, 0);
  AppendKey(json, AirQualityKey(UsAqiField));
  AppendIndex(json, air.Aqi);
  AppendKey(json, AirQualityKey(CaqiField));
  AppendIndex(json, air.Caqi);
  json += '}';
  return json;
}

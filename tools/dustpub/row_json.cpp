#include "dustpub/row_json.h"

#include <charconv>
#include <cstdlib>

#include "dustpub/topic_names.h"

namespace {

constexpr int SecondsPerMinute = 60;
constexpr int MinutesPerHour = 60;

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string IsoTimeWithOffset(const CivilTimeT& time, int utcOffset) {
  std::string text = IsoText(time);
  const int minutes = std::abs(utcOffset) / SecondsPerMinute;
  text += utcOffset < 0 ? '-' : '+';
  AppendTwoDigits(text, minutes / MinutesPerHour);
  text += ':';
  AppendTwoDigits(text, minutes % MinutesPerHour);
  return text;
}

std::string RowJson(const LogRowT& row, int utcOffset) {
  std::string json;
  json.reserve(320);
  json += "{\"time\":\"";
  json += IsoTimeWithOffset(row.Time, utcOffset);
  json += '"';
  for (int column = 0; column < ValueCount; ++column) {
    json += ",\"";
    json += ValueKey(static_cast<ValueColumn>(column));
    json += "\":";
    char digits[16];
    const char* end =
        std::to_chars(digits, digits + sizeof digits, row.Values[static_cast<size_t>(column)]).ptr;
    json.append(digits, static_cast<size_t>(end - digits));
  }
  json += '}';
  return json;
}

/*
 * Holds the fixed keys of a row's values and air quality fields, builds the sensor id and the
 * state, availability and discovery topics by plain concatenation, and checks sensor ids and topic
 * prefixes. StateKey maps one index range onto both key tables, and TopicPrefixProblem returns the
 * first problem it finds.
 */
#include "dustpub/topic_names.h"

#include <array>
#include <optional>

#include "logrow/printable_text.h"

namespace {

// Sized by ValueCount, so one key too many fails to compile; at() in ValueKey throws
// std::out_of_range for a column outside the table.
constexpr std::array<std::string_view, ValueCount> Keys = {
    "pm1_0",   "pm2_5",   "pm10",    "pm1_0_env", "pm2_5_env", "pm10_env",
    "gt0_3um", "gt0_5um", "gt1_0um", "gt2_5um",   "gt5_0um",   "gt10um",
};

constexpr std::array<std::string_view, AirQualityCount> AirQualityKeys = {
    "pm2_5_nowcast",
    "pm10_nowcast",
    "aqi",
    "caqi",
};

bool IsIdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A topic is at most 65535 bytes; the levels dustpub adds need room.
constexpr size_t MaxTopicPrefix = 65535 - 256;

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string_view ValueKey(ValueColumn column) { return Keys.at(static_cast<size_t>(column)); }

std::string_view AirQualityKey(AirQualityField field) {
  return AirQualityKeys.at(static_cast<size_t>(field));
}

// An index of ValueCount or more picks an air quality key, so ValueCount itself gives
// "pm2_5_nowcast".
std::string_view StateKey(int index) {
  return index < ValueCount ? ValueKey(static_cast<ValueColumn>(index))
                            : AirQualityKey(static_cast<AirQualityField>(index - ValueCount));
}

std::string DefaultSensorId(std::string_view hostName, std::string_view logPath) {
  // Host "pi.local" with "/var/log/dust.log" gives "pi_local-dust"; a base of just ".log" is kept,
  // giving "pi_local-_log", and each non-ASCII byte becomes its own '_'.
  std::string_view base = logPath == "-" ? std::string_view("stdin") : BaseName(logPath);
  if (base.size() > 4 && base.ends_with(".log")) base.remove_suffix(4);
  std::string id = std::string(hostName.empty() ? "dustlog" : hostName) + "-" + std::string(base);
  for (char& c : id)
    if (!IsIdChar(c)) c = '_';
  return id;
}

bool IsValidSensorId(std::string_view id) {
  if (id.empty()) return false;
  for (const char c : id)
    if (!IsIdChar(c)) return false;
  return true;
}

std::string TopicPrefixProblem(std::string_view prefix) {
  if (prefix.empty()) return "expected a topic, not nothing";
  if (prefix.find_first_of("+#") != std::string_view::npos)
    return "'+' and '#' are wildcards, for subscribing only";
  if (prefix.back() == '/') return "a trailing '/' would make an empty topic level";
  if (prefix.front() == '$') return "topics starting with '$' are the broker's own";
  if (prefix.size() > MaxTopicPrefix) return "too long for a topic";
  for (size_t at = 0; at < prefix.size();) {
    const std::optional<char32_t> code = NextCodePoint(prefix, at);
    if (!code) return "not valid UTF-8";
    // Refused are the C0 controls, DEL and the C1 range, U+FDD0 to U+FDEF, and every code point
    // whose low 16 bits are FFFE or FFFF, which the mask 0xfffe catches together.
    if (*code < 0x20 || (*code >= 0x7f && *code < 0xa0) || (*code >= 0xfdd0 && *code <= 0xfdef) ||
        (*code & 0xfffe) == 0xfffe)
      return "a control character or non-character, which brokers refuse";
  }
  return "";
}

bool IsValidTopicPrefix(std::string_view prefix) { return TopicPrefixProblem(prefix).empty(); }

std::string StateTopic(std::string_view prefix) { return std::string(prefix) + "/state"; }

std::string AvailabilityTopic(std::string_view prefix) { return std::string(prefix) + "/availability"; }

std::string HomeAssistantSlug(std::string_view text) {
  std::string slug;
  bool gap = false;
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    const bool capital = c >= 'A' && c <= 'Z';
    if (!letter && !capital) {
      gap = true;
      continue;
    }
    // '_' goes in only between kept characters, so "Dust Sensor--1 " gives "dust_sensor_1", with
    // nothing for the leading or trailing runs.
    if (gap && !slug.empty()) slug += '_';
    gap = false;
    slug += capital ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return slug;
}

std::string DiscoveryTopic(std::string_view discoveryPrefix, std::string_view sensorId,
                           std::string_view key) {
  // With prefix "ha", id "pi-dust" and key "pm2_5" this is "ha/sensor/pi-dust/pm2_5/config".
  return std::string(discoveryPrefix) + "/sensor/" + std::string(sensorId) + "/" + std::string(key) +
         "/config";
}

std::string HomeAssistantStatusTopic(std::string_view discoveryPrefix) {
  return std::string(discoveryPrefix) + "/status";
}

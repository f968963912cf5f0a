/*
 * Builds the Home Assistant MQTT discovery JSON for one state key. The entity's fields come from
 * the Columns table, and its topics and identity from DiscoveryInfoT; nested device and origin
 * objects follow. AppendMember writes "key":"value" with a trailing comma. Each object is closed
 * by overwriting its last comma with '}', so every object needs at least one member.
 */
#include "dustpub/discovery.h"

#include <array>
#include <string_view>

#include "dustpub/json_text.h"
#include "dustpub/topic_names.h"

namespace {

// As Home Assistant spells its units: the Greek small letter mu (U+03BC),
// not the micro sign.
constexpr std::string_view MassUnit = "\u03bcg/m\u00b3";
constexpr std::string_view OriginName = "dustpub";
constexpr std::string_view CountUnit = "particles/0.1 L";

struct ColumnTextT {
  std::string_view Name;
  std::string_view DeviceClass;  // empty: none
  std::string_view Unit;         // empty: none
  bool Enabled;                  // shown without the user turning it on
};

// One entry per state key, indexed by the stateKey number. The standard mass readings, NowCasts
// and indices are enabled by default; environment readings and particle counts start disabled.
constexpr std::array<ColumnTextT, StateKeyCount> Columns = {{
    {"PM1.0", "pm1", MassUnit, true},
    {"PM2.5", "pm25", MassUnit, true},
    {"PM10", "pm10", MassUnit, true},
    {"PM1.0 (environment)", "pm1", MassUnit, false},
    {"PM2.5 (environment)", "pm25", MassUnit, false},
    {"PM10 (environment)", "pm10", MassUnit, false},
    {"Particles above 0.3 \u03bcm", "", CountUnit, false},
    {"Particles above 0.5 \u03bcm", "", CountUnit, false},
    {"Particles above 1.0 \u03bcm", "", CountUnit, false},
    {"Particles above 2.5 \u03bcm", "", CountUnit, false},
    {"Particles above 5.0 \u03bcm", "", CountUnit, false},
    {"Particles above 10 \u03bcm", "", CountUnit, false},
    {"PM2.5 NowCast", "pm25", MassUnit, true},
    {"PM10 NowCast", "pm10", MassUnit, true},
    {"Air quality index (US)", "aqi", "", true},
    {"Air quality index (CAQI)", "aqi", "", true},
}};

void AppendMember(std::string& out, std::string_view key, std::string_view value) {
  AppendJsonString(out, key);
  out += ':';
  AppendJsonString(out, value);
  out += ',';
}

}  // namespace

std::string DiscoveryPayload(const DiscoveryInfoT& info, int stateKey) {
  // at() throws std::out_of_range for a stateKey outside the table.
  const ColumnTextT& text = Columns.at(static_cast<size_t>(stateKey));
  const std::string key(StateKey(stateKey));
  std::string json = "{";
  AppendMember(json, "name", text.Name);
  AppendMember(json, "unique_id", info.SensorId + "_" + key);
  AppendMember(json, "default_entity_id", "sensor." + HomeAssistantSlug(info.SensorId + "_" + key));
  AppendMember(json, "state_topic", info.StateTopic);
  // Picks this key's member out of the JSON state payload, as in "{{ value_json.KEY }}".
  AppendMember(json, "value_template", "{{ value_json." + key + " }}");
  AppendMember(json, "availability_topic", info.AvailabilityTopic);
  AppendMember(json, "state_class", "measurement");
  if (!text.DeviceClass.empty()) AppendMember(json, "device_class", text.DeviceClass);
  if (!text.Unit.empty()) AppendMember(json, "unit_of_measurement", text.Unit);
  // Numbers and booleans are written bare here, because AppendMember would quote them.
  json += "\"expire_after\":" + std::to_string(info.ExpireAfter) + ",";
  json += std::string("\"enabled_by_default\":") + (text.Enabled ? "true" : "false") + ",";
  json += "\"device\":{";
  AppendMember(json, "name", "Dust sensor " + info.SensorId);
  json += "\"identifiers\":[";
  AppendJsonString(json, "dustlog_" + info.SensorId);
  json += "],";
  AppendMember(json, "model", "dustlog");
  AppendMember(json, "sw_version", info.SwVersion);
  // Overwrites the comma after the device's sw_version with '}', which closes the device object.
  json.back() = '}';
  // What Home Assistant shows as the integration that made the entity.
  json += ",\"origin\":{";
  AppendMember(json, "name", OriginName);
  AppendMember(json, "sw_version", info.SwVersion);
  if (!info.SupportUrl.empty()) AppendMember(json, "support_url", info.SupportUrl);
  // Closes origin the same way; the final '}' then closes the outer object.
  json.back() = '}';
  json += '}';
  return json;
}

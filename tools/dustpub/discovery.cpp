#include "dustpub/discovery.h"

#include <array>
#include <string_view>

#include "dustpub/json_text.h"
#include "dustpub/topic_names.h"

namespace {

constexpr std::string_view MassUnit = "µg/m³";
constexpr std::string_view CountUnit = "particles/0.1 L";

struct ColumnTextT {
  std::string_view Name;
  std::string_view DeviceClass;  // empty: none
  std::string_view Unit;
  bool Enabled;  // shown without the user turning it on
};

constexpr std::array<ColumnTextT, ValueCount> Columns = {{
    {"PM1.0", "pm1", MassUnit, true},
    {"PM2.5", "pm25", MassUnit, true},
    {"PM10", "pm10", MassUnit, true},
    {"PM1.0 (environment)", "pm1", MassUnit, false},
    {"PM2.5 (environment)", "pm25", MassUnit, false},
    {"PM10 (environment)", "pm10", MassUnit, false},
    {"Particles above 0.3 µm", "", CountUnit, false},
    {"Particles above 0.5 µm", "", CountUnit, false},
    {"Particles above 1.0 µm", "", CountUnit, false},
    {"Particles above 2.5 µm", "", CountUnit, false},
    {"Particles above 5.0 µm", "", CountUnit, false},
    {"Particles above 10 µm", "", CountUnit, false},
}};

void AppendMember(std::string& out, std::string_view key, std::string_view value) {
  AppendJsonString(out, key);
  out += ':';
  AppendJsonString(out, value);
  out += ',';
}

}  // namespace

std::string DiscoveryPayload(const DiscoveryInfoT& info, ValueColumn column) {
  const ColumnTextT& text = Columns.at(static_cast<size_t>(column));
  const std::string key(ValueKey(column));
  std::string json = "{";
  AppendMember(json, "name", text.Name);
  AppendMember(json, "unique_id", info.SensorId + "_" + key);
  AppendMember(json, "object_id", info.SensorId + "_" + key);
  AppendMember(json, "state_topic", info.StateTopic);
  AppendMember(json, "value_template", "{{ value_json." + key + " }}");
  AppendMember(json, "availability_topic", info.AvailabilityTopic);
  AppendMember(json, "state_class", "measurement");
  if (!text.DeviceClass.empty()) AppendMember(json, "device_class", text.DeviceClass);
  AppendMember(json, "unit_of_measurement", text.Unit);
  json += "\"expire_after\":" + std::to_string(info.ExpireAfter) + ",";
  json += std::string("\"enabled_by_default\":") + (text.Enabled ? "true" : "false") + ",";
  json += "\"device\":{";
  AppendMember(json, "name", "Dust sensor " + info.SensorId);
  json += "\"identifiers\":[";
  AppendJsonString(json, "dustlog_" + info.SensorId);
  json += "],";
  AppendMember(json, "model", "dustlog");
  AppendJsonString(json, "sw_version");
  json += ':';
  AppendJsonString(json, info.SwVersion);
  json += "}}";
  return json;
}

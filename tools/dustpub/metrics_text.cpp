/*
 * Renders one log row and its air quality indices in Prometheus' text format. Three gauge families
 * are always written, and a fourth is added when either index is known. Each sample carries the
 * sensor label; mass samples add size and reading labels, and count samples add a size label.
 * Values are taken from row.Values at consecutive offsets from Pm1Std, Pm1Env and Count03, so
 * those fields must lie in the order of the size tables.
 */
#include "dustpub/metrics_text.h"

#include <array>

namespace {

// The position in each table is the offset from the group's first value: the environment reading
// at "2.5" is Values[Pm1Env + 1].
constexpr std::array<std::string_view, 3> MassSizes = {"1.0", "2.5", "10"};  // um
constexpr std::array<std::string_view, 6> CountSizes = {"0.3", "0.5", "1.0", "2.5", "5.0", "10"};

// Writes one line such as name{sensor="s",size="10"} 42.
void AppendSample(std::string& out, std::string_view name, std::string_view labels, uint64_t value) {
  out += name;
  out += '{';
  out += labels;
  out += "} ";
  out += std::to_string(value);
  out += '\n';
}

}  // namespace

std::string MetricsText(const LogRowT& row, int64_t epochSeconds, std::string_view sensorId,
                        const AirQualityT& air) {
  const std::string sensor = "sensor=\"" + std::string(sensorId) + "\"";
  std::string out;
  out +=
      "# HELP dustlog_pm_mass_concentration Particulate matter in ug/m3, latest 300-second average, "
      "by particle size (um) and reading (standard or environment).\n";
  out += "# TYPE dustlog_pm_mass_concentration gauge\n";
  for (const std::string_view reading : {"standard", "environment"}) {
    const int first = reading == "standard" ? Pm1Std : Pm1Env;
    for (size_t i = 0; i < MassSizes.size(); ++i)
      AppendSample(
          out, "dustlog_pm_mass_concentration",
          sensor + ",size=\"" + std::string(MassSizes[i]) + "\",reading=\"" + std::string(reading) + "\"",
          row.Values[static_cast<size_t>(first) + i]);
  }
  out +=
      "# HELP dustlog_particles_per_deciliter Particles above the size (um) in 0.1 L of air, latest "
      "300-second average.\n";
  out += "# TYPE dustlog_particles_per_deciliter gauge\n";
  for (size_t i = 0; i < CountSizes.size(); ++i)
    AppendSample(out, "dustlog_particles_per_deciliter",
                 sensor + ",size=\"" + std::string(CountSizes[i]) + "\"",
                 row.Values[static_cast<size_t>(Count03) + i]);
  out += "# HELP dustlog_row_timestamp_seconds Time of the latest row, in seconds since the epoch.\n";
  out += "# TYPE dustlog_row_timestamp_seconds gauge\n";
  out += "dustlog_row_timestamp_seconds{" + sensor + "} " + std::to_string(epochSeconds) + "\n";
  // With neither index known, the index family is left out entirely, HELP and TYPE lines included.
  if (!air.Aqi && !air.Caqi) return out;
  out +=
      "# HELP dustlog_air_quality_index Air quality index at the latest row: the US AQI of the PM2.5 and "
      "PM10 NowCasts (scale us) and the European CAQI of the last hour (scale caqi).\n";
  out += "# TYPE dustlog_air_quality_index gauge\n";
  if (air.Aqi)
    AppendSample(out, "dustlog_air_quality_index", sensor + ",scale=\"us\"", static_cast<uint64_t>(*air.Aqi));
  if (air.Caqi)
    AppendSample(out, "dustlog_air_quality_index", sensor + ",scale=\"caqi\"",
                 static_cast<uint64_t>(*air.Caqi));
  return out;
}

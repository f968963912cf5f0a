#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "airquality/hourly_means.h"
#include "logrow/log_row.h"

// The latest row as gauges in Prometheus' text format, each family with its
// HELP and TYPE lines; the sensor id is a label so that several sensors'
// files sit side by side in one textfile directory. An index not yet known
// has no sample: Prometheus reads a missing sample as "no data".
std::string MetricsText(const LogRowT& row, int64_t epochSeconds, std::string_view sensorId,
                        const AirQualityT& air = {});

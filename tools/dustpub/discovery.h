#pragma once

#include <string>

#include "logrow/log_row.h"

// What Home Assistant needs to know to show the sensor as one device.
struct DiscoveryInfoT {
  std::string DiscoveryPrefix;  // "homeassistant"
  std::string SensorId;
  std::string StateTopic;
  std::string AvailabilityTopic;
  std::string SwVersion;
  int ExpireAfter = 0;  // seconds without a row before the values show as unavailable
};

constexpr int ReportCycle = 300;      // seconds between dustlog's rows
constexpr int ExpireAfterCycles = 3;  // rows missed before Home Assistant says unavailable

// The retained configuration of one of the twelve sensors.
std::string DiscoveryPayload(const DiscoveryInfoT& info, ValueColumn column);

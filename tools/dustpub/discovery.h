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
  std::string SupportUrl;  // where users get help, in the origin; empty for none
  int ExpireAfter = 0;     // seconds without a row before the values show as unavailable
};

constexpr int ReportCycle = 300;      // seconds between dustlog's rows
constexpr int ExpireAfterCycles = 3;  // rows missed before Home Assistant says unavailable

// The retained configuration of the sensor for one number of the state JSON
// (StateKey): the twelve values, the NowCasts and the two indices.
std::string DiscoveryPayload(const DiscoveryInfoT& info, int stateKey);

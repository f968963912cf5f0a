#pragma once

#include <string>
#include <string_view>

#include "logrow/log_row.h"

// The names a row's values go by in JSON, in topics and in Home Assistant,
// stable across versions: dashboards and databases are built on them.
std::string_view ValueKey(ValueColumn column);

// The sensor's default name: the host name and the log's base name without
// ".log", in the characters a topic level and an entity id both accept.
std::string DefaultSensorId(std::string_view hostName, std::string_view logPath);

// True when id can be a topic level and part of a Home Assistant object id.
bool IsValidSensorId(std::string_view id);

// True when prefix can start a topic that dustpub publishes to.
bool IsValidTopicPrefix(std::string_view prefix);

std::string StateTopic(std::string_view prefix);
std::string AvailabilityTopic(std::string_view prefix);
std::string DiscoveryTopic(std::string_view discoveryPrefix, std::string_view sensorId, ValueColumn column);
// Where Home Assistant says "online" when it starts.
std::string HomeAssistantStatusTopic(std::string_view discoveryPrefix);

#pragma once

#include <string>
#include <string_view>

#include "logrow/log_row.h"

// The names a row's values go by in JSON, in topics and in Home Assistant,
// stable across versions: dashboards and databases are built on them.
std::string_view ValueKey(ValueColumn column);

// The air quality that follows a row's values in its JSON.
enum AirQualityField : int { Pm25NowCastField, Pm10NowCastField, UsAqiField, CaqiField };
constexpr int AirQualityCount = 4;
std::string_view AirQualityKey(AirQualityField field);

// Every number of the state JSON by position: the twelve values in column
// order, then the air quality.
constexpr int StateKeyCount = ValueCount + AirQualityCount;
std::string_view StateKey(int index);

// The sensor's default name: the host name and the log's base name without
// ".log", in the characters a topic level and an entity id both accept.
std::string DefaultSensorId(std::string_view hostName, std::string_view logPath);

// True when id can be a topic level and, as HomeAssistantSlug makes it, part of an entity id.
bool IsValidSensorId(std::string_view id);

// Why prefix cannot start a topic that dustpub publishes to (what the
// broker would refuse, every time it is tried again), or "" when it can.
std::string TopicPrefixProblem(std::string_view prefix);
bool IsValidTopicPrefix(std::string_view prefix);

// Text as Home Assistant makes it part of an entity id: lower case, each run
// of other characters one '_', none at either end.
std::string HomeAssistantSlug(std::string_view text);

std::string StateTopic(std::string_view prefix);
std::string AvailabilityTopic(std::string_view prefix);
std::string DiscoveryTopic(std::string_view discoveryPrefix, std::string_view sensorId, std::string_view key);
// Where Home Assistant says "online" when it starts.
std::string HomeAssistantStatusTopic(std::string_view discoveryPrefix);

#pragma once

#include <cstdint>
#include <string>

// The zone whose clocks the logs were written by: a name from the time-zone database
// ("Europe/Berlin", "UTC"), or empty for the local zone. False when no such zone is installed.
bool TimeZoneKnown(const std::string& name);
bool SelectTimeZone(const std::string& name);

// The selected zone's offset from UTC at an instant (seconds since 1970 UTC), in seconds.
int64_t SelectedZoneOffset(int64_t instant);

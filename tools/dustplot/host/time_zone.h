#pragma once

#include <cstdint>
#include <string>

// The zone whose clocks the logs were written by: a name from the time-zone database
// ("Europe/Berlin", "UTC"), or empty for the local zone. False when no such zone is installed.
bool TimeZoneKnown(const std::string& name);
bool SelectTimeZone(const std::string& name);

// What --tz says of a name it does not know.
extern const char* const ErMsgUnknownZone;

// The selected zone's offset from UTC at an instant (seconds since 1970 UTC), in seconds.
int64_t SelectedZoneOffset(int64_t instant);

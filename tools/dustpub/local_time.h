#pragma once

#include <cstdint>

#include "logrow/civil_time.h"

// The host's offset from UTC, in seconds east, in force at a local time as
// dustlog prints it. A time that a clock change skips or repeats takes the
// offset the C library chooses for it.
int UtcOffsetAt(const CivilTimeT& localTime);

// Seconds since the epoch of a local time, given its offset.
inline int64_t EpochSeconds(const CivilTimeT& localTime, int utcOffset) {
  return CivilSeconds(localTime) - utcOffset;
}

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "logrow/civil_time.h"

// The offsets from UTC, in seconds east, that a local time as dustlog prints
// it may have: one, or two where the clocks go back and the time comes
// twice, the first pass's (the earlier instant) first. A time the clocks skip
// has the offset in force before the change, as a clock that has not yet
// gone forward shows it.
struct UtcOffsetsT {
  std::array<int, 2> Offsets{};  // the second is 0 unless there are two
  int Count = 1;
  bool operator==(const UtcOffsetsT&) const = default;
};

// The host's zone rules for a local time.
UtcOffsetsT UtcOffsetsAt(const CivilTimeT& localTime);

// Seconds since the epoch of a local time, given its offset.
inline int64_t EpochSeconds(const CivilTimeT& localTime, int utcOffset) {
  return CivilSeconds(localTime) - utcOffset;
}

// dustlog's rows are in time order, but a clock set right may step back a
// little: a row this much before the one before it is still read as later.
constexpr int64_t ClockStepBack = int64_t{10} * 60;  // seconds

// The offset of a row's local time, given the instant of the row before it
// (none for the first row read): of the offsets the time may have, the first
// whose instant is not before the row before less ClockStepBack; where none
// is, the first. So the second pass of a repeated hour, which follows the
// first, reads as the later instants.
int ChooseUtcOffset(const CivilTimeT& localTime, const UtcOffsetsT& offsets, std::optional<int64_t> previous);

/*
 * Reads a row's local time as the earliest candidate instant that is at most ClockStepBack before
 * the previous row's.
 */
#include "logfollow/local_time.h"

int ChooseUtcOffset(const CivilTimeT& localTime, const UtcOffsetsT& offsets,
                    std::optional<int64_t> previous) {
  if (previous)
    for (int i = 0; i < offsets.Count; ++i)
      if (EpochSeconds(localTime, offsets.Offsets[i]) >= *previous - ClockStepBack) return offsets.Offsets[i];
  return offsets.Offsets[0];
}

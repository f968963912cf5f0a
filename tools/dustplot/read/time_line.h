#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "logrow/civil_time.h"
#include "logrow/log_row.h"

// How far a zone's clocks are ahead of UTC at an instant (seconds since 1970 UTC), in seconds.
using UtcOffsetT = int64_t (*)(int64_t instant);

// A zone that never changes: the wall clock is UTC.
int64_t NoOffset(int64_t instant);

// The instants (seconds since 1970 UTC) at which a zone's clocks show a wall-clock time (seconds
// since 1970 on that clock), earliest first: two in the hour repeated when summer time ends,
// none in the hour skipped when it starts.
struct ShownAtT {
  int Count = 0;
  std::array<int64_t, 2> At{};
};
ShownAtT InstantsShowing(int64_t wall, UtcOffsetT offset);

// Places one log's wall-clock times, in the log's order, on a continuous time line. A time the
// clocks show twice (the hour repeated when summer time ends) is its first pass until the log
// has gone past that; a time the clocks skip (the hour lost when it starts) lies where the
// clocks would have shown it without the change. Neither is then a gap nor a step back.
class TimeLineT {
public:
  explicit TimeLineT(UtcOffsetT offset) : Offset(offset) {}
  int64_t Place(const CivilTimeT& time);

private:
  UtcOffsetT Offset;
  std::optional<int64_t> Previous;
};

// Seconds to add to a row's instant to read it on the first row's wall clock: a time axis
// that runs on through a change of the clocks and reads as printed up to it.
int64_t AxisShift(const std::vector<LogRowT>& rows);

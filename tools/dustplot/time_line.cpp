/*
 * Places wall-clock times on a continuous UTC line. The offsets a day before and after a time
 * reveal any change of the clocks, and Previous decides which pass of a repeated hour a row
 * belongs to.
 */
#include "dustplot/time_line.h"

#include <algorithm>

int64_t NoOffset(int64_t /*instant*/) { return 0; }

int64_t TimeLineT::Place(const CivilTimeT& time) {
  const int64_t wall = CivilSeconds(time);
  // Offsets differ by less than a day, and zones change them at most once in two days.
  const int64_t before = Offset(wall - SecondsPerDay);
  const int64_t after = Offset(wall + SecondsPerDay);
  int64_t placed = wall - before;
  // When the offsets differ, the time may show at two instants, at one, or at none; none is a
  // skipped hour and keeps wall minus before.
  if (before != after) {
    const int64_t early = wall - std::max(before, after);
    const int64_t late = wall - std::min(before, after);
    const bool earlyShown = early + Offset(early) == wall;
    const bool lateShown = late + Offset(late) == wall;
    if (earlyShown && lateShown)
      placed = Previous && *Previous > early ? late : early;
    else if (earlyShown)
      placed = early;
    else if (lateShown)
      placed = late;
  }
  Previous = placed;
  return placed;
}

int64_t AxisShift(const std::vector<LogRowT>& rows) {
  return rows.empty() ? 0 : CivilSeconds(rows.front().Time) - rows.front().Instant;
}

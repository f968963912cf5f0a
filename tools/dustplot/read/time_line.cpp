#include "dustplot/read/time_line.h"

#include <algorithm>

int64_t NoOffset(int64_t /*instant*/) { return 0; }

ShownAtT InstantsShowing(int64_t wall, UtcOffsetT offset) {
  // Offsets differ by less than a day, and zones change them at most once in two days.
  const int64_t before = offset(wall - SecondsPerDay);
  const int64_t after = offset(wall + SecondsPerDay);
  if (before == after) return {1, {wall - before, wall - before}};
  ShownAtT shown;
  for (int64_t at : {wall - std::max(before, after), wall - std::min(before, after)})
    if (at + offset(at) == wall) shown.At[shown.Count++] = at;
  return shown;
}

int64_t TimeLineT::Place(const CivilTimeT& time) {
  const int64_t wall = CivilSeconds(time);
  const ShownAtT shown = InstantsShowing(wall, Offset);
  int64_t placed = shown.At[0];
  if (shown.Count == 0)
    placed = wall - Offset(wall - SecondsPerDay);  // a skipped time: as if the clocks had not changed
  else if (shown.Count == 2 && Previous && *Previous > shown.At[0])
    placed = shown.At[1];
  Previous = placed;
  return placed;
}

int64_t AxisShift(const std::vector<LogRowT>& rows) {
  return rows.empty() ? 0 : CivilSeconds(rows.front().Time) - rows.front().Instant;
}

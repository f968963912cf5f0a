#pragma once

#include <optional>
#include <vector>

#include "dustplot/fold/day_folds.h"

// Rows folded into days as the reader folds one log: each row once, then the source finished so
// that the days know the time they cover. With a reading, the typical day's hours are folded too.
inline DayFoldsT FoldedDays(const std::vector<LogRowT>& rows,
                            std::optional<ReadingsT> profile = std::nullopt) {
  DayFoldsT days(profile);
  for (const LogRowT& row : rows) days.Add(row);
  days.FinishSource(0);
  return days;
}

/*
 * Decides where a plotted line breaks: a backward step or a pause longer than MaxRowGap.
 */
#include "dustplot/read/segments.h"

bool ContinuesSegment(const LogRowT& previous, const LogRowT& row) {
  const int64_t step = row.Instant - previous.Instant;
  return step >= 0 && step <= MaxRowGap;
}

std::vector<size_t> SegmentStarts(const std::vector<LogRowT>& rows) {
  return SegmentStarts<std::vector<LogRowT>>(rows);
}

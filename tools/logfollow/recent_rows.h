#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "logfollow/air_quality_feed.h"
#include "logrow/line_splitter.h"

// Reads up to size bytes of the log from offset; fewer only at its end.
using ReadAtT = std::function<size_t(uint64_t offset, char* buffer, size_t size)>;

// Folds into feed the rows of the hours before end that the indices look
// back on, found by reading back from end (a line end): a reader resuming at
// a saved position has its indices with its first new row. Reads one chunk
// at a time, going back only as far as those hours, so neither memory nor
// the reading grows with the log. The chunk is even, so that stepping back
// from a line end keeps to the start of a UTF-16 unit.
constexpr size_t RecentRowsChunk = 64 * size_t{1024};
void FoldRecentRows(const ReadAtT& readAt, uint64_t end, TextEncodingT encoding, AirQualityFeedT& feed,
                    size_t chunk = RecentRowsChunk);

// A file of the log and where its rows end: the log, or the one a rotation
// left before it.
struct LogPartT {
  ReadAtT ReadAt;
  uint64_t End = 0;
};

// The same over files, newest first: a log rotated a few hours ago does not
// reach back as far as the indices look, so the rotated file is read back
// too, and only for as long as the newer ones do not reach far enough. Of an
// older file only the rows before the newer one's first are taken, so that
// a copy that overlaps the log is not folded twice. All in one encoding.
void FoldRecentRows(const std::vector<LogPartT>& parts, TextEncodingT encoding, AirQualityFeedT& feed,
                    size_t chunk = RecentRowsChunk);

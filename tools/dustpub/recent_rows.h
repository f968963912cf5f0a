#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "dustpub/air_quality_feed.h"
#include "logrow/line_splitter.h"

// Reads up to size bytes of the log from offset; fewer only at its end.
using ReadAtT = std::function<size_t(uint64_t offset, char* buffer, size_t size)>;

// Folds into feed the rows of the hours before end that the indices look
// back on, found by reading back from end (a line end): dustpub resuming at
// a saved position has its indices with its first new row. Reads one chunk
// at a time, going back only as far as those hours, so neither memory nor
// the reading grows with the log. The chunk is even, so that stepping back
// from a line end keeps to the start of a UTF-16 unit.
constexpr size_t RecentRowsChunk = 64 * size_t{1024};
void FoldRecentRows(const ReadAtT& readAt, uint64_t end, TextEncodingT encoding, AirQualityFeedT& feed,
                    size_t chunk = RecentRowsChunk);

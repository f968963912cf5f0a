#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dustpub/state_record.h"
#include "logfollow/log_follower.h"

// A file found under the log's name or the rotated one, as dustpub starts,
// measured against the saved position.
struct FoundLogT {
  bool Exists = false;
  FileIdT Id;
  uint64_t Size = 0;
  uint64_t Before = 0;     // BytesFingerprint of its bytes before the saved offset
  bool RowBefore = false;  // a row ends before the saved offset (HasRow of its start)
};

// How much of a log's start is searched for a row: far more than dustlog's
// banner and header take, in UTF-16 too.
constexpr size_t RowSearchSpan = 4096;

// Whether a row ends within start, a log's first bytes up to the saved
// offset (at most RowSearchSpan of them).
bool HasRow(std::string_view start);

// Where dustpub goes on from, with a position saved.
enum class StartPointT {
  SavedPosition,  // the log, from the saved offset
  RotatedFirst,   // the rotated log from the saved offset, then the log from its start
  LogChanged,     // the log from its start: the same file, but not the bytes published
  LogNew,         // the log from its start: rotated or cut since, and no file holds the position
  WaitForLog,     // no log yet: whatever comes under its name is new
};

// Whether a file holds the saved position: it reaches that far and the bytes
// before it are the ones published. That holds for a copy too (the rotated
// log of a copy-and-truncate); only a position with no row before it, at
// offset 0 or behind dustlog's banner and header, which every log begins
// with, wants the file itself, unless the file is the rotated log. A record
// of an older dustpub, without a fingerprint, is held by the file itself only.
bool HoldsSavedPosition(const StateRecordT& saved, const FoundLogT& file, bool rotated = false);

// The log, when it holds the position; else the rotated log, when that
// does (rotated while dustpub was stopped, by renaming or by copying); else
// the log from its start.
StartPointT ChooseStartPoint(const StateRecordT& saved, const FoundLogT& log, const FoundLogT& rotated);

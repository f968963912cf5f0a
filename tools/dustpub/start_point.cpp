#include "dustpub/start_point.h"

#include "logrow/line_splitter.h"
#include "logrow/log_row.h"

bool HasRow(std::string_view start) {
  LineSplitterT splitter;
  bool found = false;
  LogRowT row;
  SplitLines(splitter, start, [&](const LineT& line) {
    if (!found) found = ParseLogLine(line, row) == LineKindT::Row;
  });
  return found;
}

bool HoldsSavedPosition(const StateRecordT& saved, const FoundLogT& file, bool rotated) {
  if (!file.Exists || file.Size < saved.Offset) return false;
  const bool itself = file.Id == FileIdT{saved.Device, saved.Inode};
  if (!saved.Fingerprint) return itself;
  // The rotated log's copy is taken before any row too: at worst an older one
  // that began alike is sent again, its rows with their own times; refused,
  // the rows dustlog wrote after its banner would be lost.
  return file.Before == *saved.Fingerprint && (itself || file.RowBefore || (rotated && saved.Offset > 0));
}

StartPointT ChooseStartPoint(const StateRecordT& saved, const FoundLogT& log, const FoundLogT& rotated) {
  if (HoldsSavedPosition(saved, log)) return StartPointT::SavedPosition;
  if (HoldsSavedPosition(saved, rotated, true)) return StartPointT::RotatedFirst;
  if (!log.Exists) return StartPointT::WaitForLog;
  const bool itself = log.Id == FileIdT{saved.Device, saved.Inode};
  return itself && log.Size >= saved.Offset ? StartPointT::LogChanged : StartPointT::LogNew;
}

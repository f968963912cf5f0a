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

bool HoldsSavedPosition(const StateRecordT& saved, const FoundLogT& file) {
  if (!file.Exists || file.Size < saved.Offset) return false;
  const bool itself = file.Id == FileIdT{saved.Device, saved.Inode};
  if (!saved.Fingerprint) return itself;
  return file.Before == *saved.Fingerprint && (itself || file.RowBefore);
}

StartPointT ChooseStartPoint(const StateRecordT& saved, const FoundLogT& log, const FoundLogT& rotated) {
  if (HoldsSavedPosition(saved, log)) return StartPointT::SavedPosition;
  if (HoldsSavedPosition(saved, rotated)) return StartPointT::RotatedFirst;
  if (!log.Exists) return StartPointT::WaitForLog;
  const bool itself = log.Id == FileIdT{saved.Device, saved.Inode};
  return itself && log.Size >= saved.Offset ? StartPointT::LogChanged : StartPointT::LogNew;
}

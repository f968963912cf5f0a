#include "dustpub/start_point.h"

bool HoldsSavedPosition(const StateRecordT& saved, const FoundLogT& file) {
  if (!file.Exists || file.Size < saved.Offset) return false;
  const bool itself = file.Id == FileIdT{saved.Device, saved.Inode};
  if (!saved.Fingerprint) return itself;
  return file.Before == *saved.Fingerprint && (itself || saved.Offset > 0);
}

StartPointT ChooseStartPoint(const StateRecordT& saved, const FoundLogT& log, const FoundLogT& rotated) {
  if (HoldsSavedPosition(saved, log)) return StartPointT::SavedPosition;
  if (HoldsSavedPosition(saved, rotated)) return StartPointT::RotatedFirst;
  if (!log.Exists) return StartPointT::WaitForLog;
  const bool itself = log.Id == FileIdT{saved.Device, saved.Inode};
  return itself && log.Size >= saved.Offset ? StartPointT::LogChanged : StartPointT::LogNew;
}

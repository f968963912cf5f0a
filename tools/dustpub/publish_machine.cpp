#include "dustpub/publish_machine.h"

#include <algorithm>
#include <utility>

PublishMachineT::PublishMachineT(PubRunT run, PubTimeT now, AirQualityFeedT::UtcOffsetsAtT utcOffsetsAt)
    : Run(std::move(run)),
      FromStdin(Run.Log == "-"),
      Now(now),
      Pending(FromStdin ? StdinQueue : LogQueue),
      Air(std::move(utcOffsetsAt)),
      Intake(FromStdin ? "(standard input)" : Run.Log, Pending, &Air),
      DownSince(now),
      LastSave(now) {}

void PublishMachineT::Say(const std::string& line) { Out.Say += "dustpub: " + line + "\n"; }

// A damaged or removed position falls back to the one saved before it;
// with neither, a damaged one makes the log new to us and false is
// returned: it is published from its start, as rows sent twice carry their
// own time and rows skipped are lost.
bool PublishMachineT::LoadState(const std::optional<std::string>& state,
                                const std::optional<std::string>& backup) {
  const std::string backupName = Run.State + ".bak";
  std::optional<StateRecordT> record = state ? ParseStateRecord(*state) : std::nullopt;
  if (!record && backup) {
    record = ParseStateRecord(*backup);
    if (record)
      Say(Run.State + (state ? ": not a saved position" : ": missing") + "; using the one before it, " +
          backupName);
  }
  if (!record && !state) return true;  // never saved: a log never seen
  if (!record) {
    Say(Run.State + ": not a saved position, and no usable " + backupName + "; publishing " + Run.Log +
        " from its start");
    Damaged = true;
    return false;
  }
  Saved = *record;
  HaveSaved = true;
  return true;
}

bool PublishMachineT::WantsRotated(const FoundLogT& log) const {
  return HaveSaved && !HoldsSavedPosition(Saved, log);
}

// Resumes where the saved position says, in the log or in the rotated one;
// a log never seen gives its newest row only, unless all its rows are asked
// for. A damaged position counts as none, and its log as new.
LogStartT PublishMachineT::StartLog(bool opened, uint64_t size, const FoundLogT& log,
                                    const FoundLogT& rotated) {
  LogStartT start;
  LogOpen = opened;
  Id = log.Id;
  if (HaveSaved) {
    bool resume = false;
    // Read from its start: the saved position, which names another file or
    // other bytes, goes at once. Rewritten to the same length, the log would
    // otherwise end where the position says and keep it, and be published
    // again at every start.
    switch (ChooseStartPoint(Saved, log, rotated)) {
      case StartPointT::RotatedFirst:
        Say(Run.Log + ".1: the log was rotated; publishing the rest of this file first");
        start.RotatedFirst = true;
        LogOpen = true;
        Id = rotated.Id;
        resume = true;
        break;
      case StartPointT::SavedPosition: resume = true; break;
      case StartPointT::LogChanged:
        // Cut and written again, or copied over, while dustpub was stopped:
        // the rows before the position are not the ones published.
        Say(Run.Log + ": changed before the saved position; publishing it from its start");
        break;
      case StartPointT::LogNew:
        // Cut, or rotated more than once, while dustpub was stopped: the file
        // is new to us.
        Say(Run.Log + ": rotated or truncated since the saved position; publishing it from its start");
        break;
      case StartPointT::WaitForLog: break;
    }
    if (resume) {
      Intake.ResumeAt(Saved.Offset, Saved.Lines, Saved.Encoding);
      start.Resume = Saved.Offset;
    } else {
      Intake.StartOver();
      SaveState(true);
    }
  } else if (opened && !Run.FromStart && !Damaged) {
    Intake.NewestRowOnlyUntil(size);
  }
  if (!LogOpen) {
    if (Run.ExitAtEnd) {
      start.MissingIsFatal = true;
      return start;
    }
    Say(Run.Log + ": waiting for the log to appear");
    return start;  // a log that appears later is new: all its rows are published
  }
  FollowedOne = true;
  return start;
}

void PublishMachineT::Tick(PubTimeT now) { Now = now; }

bool PublishMachineT::WantsLogBytes() const { return !Stopping && LogOpen && Pending.Size() < LogWindow; }

void PublishMachineT::BytesRead(std::string_view bytes) {
  const uint64_t before = Intake.RowsTaken();
  Dropped += Intake.Take(bytes, Out.Notes);
  if (Intake.RowsTaken() != before) RowsSinceTextfile = true;
}

// A new file is started only once the old one's rows are all acknowledged
// (MayLookPastEnd), so the saved position always names one file.
void PublishMachineT::LogAtEnd(AtEndT found, bool open, FileIdT id) {
  LogOpen = open;
  Id = id;
  if (found == AtEndT::Wait) {
    if (Run.ExitAtEnd) Ended = true;
    return;
  }
  Say(Run.Log + (found == AtEndT::Truncated ? ": truncated; reading it from the start"
                                            : ": replaced by a new file; reading that from the start"));
  Intake.StartOver();
  SaveState(true);
}

// The log removed while followed, or not there at the start: whatever
// comes under the name now is a new file, read from its first byte.
void PublishMachineT::LogOpened(FileIdT id) {
  LogOpen = true;
  Id = id;
  if (FollowedOne) Say(Run.Log + ": replaced by a new file; reading that from the start");
  FollowedOne = true;
  Intake.StartOver();
  SaveState(true);
}

void PublishMachineT::LogMissing() {
  LogOpen = false;
  if (Run.ExitAtEnd) Ended = true;
}

bool PublishMachineT::ShouldConnect() const { return Link == LinkT::None && Now >= NextAttempt && !Stopping; }

void PublishMachineT::Connected(PubTimeT now) {
  Link = LinkT::Up;
  UpSince = now;
  if (!LastProblem.empty()) Say("connected to broker " + Run.BrokerName);
  LastProblem.clear();
  Out.Announce = true;
  Pending.Resend();
  ReportDropped();
}

void PublishMachineT::ConnectionLost(const std::string& problem, bool protocolRefused, PubTimeT now) {
  // MQTT 5 says why a session ends; a broker that knows only 3.1.1 is
  // spoken to in that from now on.
  if (Mqtt5 && protocolRefused) {
    Link = LinkT::None;
    Mqtt5 = false;
    NextAttempt = now;
    return;
  }
  // Only a connection that lasted starts the pauses again from the
  // shortest: one that the broker keeps ending (another client with this
  // id, a broker that drops us) is not tried again every second.
  const bool wasUp = Link == LinkT::Up;
  if (wasUp && now - UpSince >= LongestRetry) RetryPause = FirstRetry;
  if (wasUp) DownSince = now;
  Link = LinkT::None;
  if (problem != LastProblem) {
    Say(problem + "; trying again, at least once a minute");
    LastProblem = problem;
  }
  NextAttempt = now + RetryPause;
  RetryPause = std::min(RetryPause * 2, LongestRetry);
}

PendingRowT* PublishMachineT::NextToSend() {
  if (Link != LinkT::Up || Pending.InFlight() >= MaxInFlight) return nullptr;
  return Pending.NextUnsent();
}

void PublishMachineT::BrokerMessage(std::string_view payload) {
  if (payload == "online") Out.Discovery = true;  // Home Assistant has restarted
}

// A one-shot replay waits for the broker only so long: then it ends with a
// status that says the rows were not all published.
bool PublishMachineT::GivingUp() const {
  return Run.ExitAtEnd && Link != LinkT::Up && Now - DownSince >= std::chrono::seconds(Run.GiveUpAfter);
}

std::optional<int> PublishMachineT::Settle() {
  SaveState(false);
  if (Stopping || (Ended && Pending.Empty())) return 0;
  if (GivingUp()) {
    Say("broker " + Run.BrokerName + ": not connected for " + std::to_string(Run.GiveUpAfter) +
        " seconds; giving up");
    return 1;
  }
  return std::nullopt;
}

void PublishMachineT::Stop() {
  SaveState(true);
  ReportDropped();
}

std::optional<PubTimeT> PublishMachineT::WakeBy() const {
  std::optional<PubTimeT> by;
  if (Link == LinkT::None) by = NextAttempt;
  if (Run.ExitAtEnd && Link != LinkT::Up) {
    const PubTimeT giveUp = DownSince + std::chrono::seconds(Run.GiveUpAfter);
    by = by ? std::min(*by, giveUp) : giveUp;
  }
  return by;
}

void PublishMachineT::SaveState(bool force) {
  if (FromStdin || !LogOpen || Intake.InHistory()) return;
  StateRecordT record;
  record.Device = Id.Device;
  record.Inode = Id.Inode;
  record.Encoding = Intake.Encoding();
  if (Pending.Empty()) {
    record.Offset = Intake.LineEnd();
    record.Lines = Intake.LineNumber();
  } else {
    record.Offset = Pending.AckedOffset();
    record.Lines = Pending.AckedLines();
  }
  const bool changed = !HaveSaved || record.Offset != Saved.Offset || record.Inode != Saved.Inode ||
                       record.Device != Saved.Device || record.Encoding != Saved.Encoding;
  if (!changed || (!force && !Pending.Empty() && Now - LastSave < SaveInterval)) return;
  // Before any row of this file is acknowledged there is nothing of it to keep.
  if (!Pending.Empty() && Pending.AckedOffset() == 0 && record.Offset == 0 && HaveSaved &&
      record.Inode == Saved.Inode)
    return;
  Out.Save = record;
  Saved = record;
  HaveSaved = true;
  LastSave = Now;
}

void PublishMachineT::ReportDropped() {
  if (Dropped == 0) return;
  Say("standard input: the queue was full; dropped the " + std::to_string(Dropped) + " oldest rows");
  Dropped = 0;
}

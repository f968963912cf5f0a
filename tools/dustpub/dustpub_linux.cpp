// The program's loop: one poll() over the log's watch (or standard input),
// the broker's socket and the stop signals.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "dustpub/air_quality_feed.h"
#include "dustpub/discovery.h"
#include "dustpub/dustpub.h"
#include "dustpub/file_safety.h"
#include "dustpub/local_time.h"
#include "dustpub/log_follower.h"
#include "dustpub/metrics_text.h"
#include "dustpub/mqtt_client.h"
#include "dustpub/pending_rows.h"
#include "dustpub/pub_errors.h"
#include "dustpub/recent_rows.h"
#include "dustpub/replace_file.h"
#include "dustpub/row_intake.h"
#include "dustpub/row_json.h"
#include "dustpub/start_point.h"
#include "dustpub/state_lock.h"
#include "dustpub/state_record.h"
#include "dustpub/topic_names.h"

#ifndef DUSTLOG_VERSION
#error "DUSTLOG_VERSION is the project version, set by the build"
#endif
#ifndef DUSTPUB_SUPPORT_URL
#error "DUSTPUB_SUPPORT_URL is set by the build, empty for none"
#endif

namespace {

using ClockT = std::chrono::steady_clock;

// A log keeps its rows, so only this many are read ahead of the broker's
// acknowledgements; standard input keeps up to StdinQueue rows (about five
// weeks of them) while the broker is away.
constexpr size_t LogWindow = 1000;
constexpr size_t StdinQueue = 10000;
constexpr size_t ReadChunk = 64 * size_t{1024};
// libmosquitto walks its list of unacknowledged messages on every publish and
// every PUBACK: a thousand in flight made a replay spend most of its time
// there. This many keep the connection busy at a fraction of the cost.
constexpr size_t MaxInFlight = 64;
// Reading stops at the window, but a chunk read then still has its rows:
// room for them, so that no row of a log is ever dropped.
constexpr size_t ShortestRow = 41;  // bytes: the time stamp and twelve one-digit values
constexpr size_t LogQueue = LogWindow + ReadChunk / ShortestRow + 1;
// Saving the position costs an fsync (tens of milliseconds on an SD card):
// during a replay it is saved at most this often, and whenever all rows
// read are acknowledged.
constexpr std::chrono::seconds SaveInterval{1};
constexpr std::chrono::seconds FirstRetry{1};
constexpr std::chrono::seconds LongestRetry{60};
constexpr int KeepAlive = 60;  // seconds
constexpr const char* Online = "online";
constexpr const char* Offline = "offline";

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// What a file under the log's name or the rotated one holds at the saved offset.
template <typename FileT>
FoundLogT Found(const FileT& file, uint64_t offset) {
  return {true, file.Id(), file.Size(), BytesFingerprint(file.BytesBefore(offset, FingerprintSpan))};
}

class PublisherT {
public:
  explicit PublisherT(const DustpubOptionsT& options);
  ~PublisherT();
  PublisherT(const PublisherT&) = delete;
  PublisherT& operator=(const PublisherT&) = delete;
  int Run();

private:
  void StartLog();
  bool ResumeLog(bool opened);
  bool LoadSavedState();
  void ReadLog();
  bool OpenNewLog();
  void ReadStdin();
  void TryConnect(ClockT::time_point now);
  bool GivingUp(ClockT::time_point now) const;
  void ConnectionLost(const ECannotConnect& lost, ClockT::time_point now);
  void OnEvents();
  void PublishDiscovery();
  void SendRows();
  void SaveState(bool force, ClockT::time_point now = ClockT::now());
  void WriteTextfile();
  void ReportDropped();
  void Say(const std::string& line) { std::fprintf(stderr, "dustpub: %s\n", line.c_str()); }
  void Stop();

  const DustpubOptionsT& Options;
  const bool FromStdin;
  const std::string RotatedLog;  // where a rotation puts the log: LOG.1
  MqttSettingsT Settings;
  DiscoveryInfoT Discovery;
  std::string StateTopicName;
  PendingRowsT Pending;
  AirQualityFeedT Air;
  RowIntakeT Intake;
  std::unique_ptr<StateLockT> Lock;
  std::unique_ptr<LogFollowerT> Follower;
  std::unique_ptr<MqttClientT> Mqtt;
  bool Up = false;
  ClockT::time_point UpSince{};
  ClockT::time_point DownSince = ClockT::now();  // not connected since then, while not Up
  bool InputEnded = false;
  bool FollowedOne = false;  // a log was open before: the next is a replacement
  bool StopAsked = false;
  ClockT::time_point NextAttempt{};
  std::chrono::seconds RetryPause = FirstRetry;
  std::string LastProblem;  // said once until it changes
  int SignalFd = -1;
  StateRecordT Saved;
  bool HaveSaved = false;
  ClockT::time_point LastSave = ClockT::now();
  uint64_t Dropped = 0;
  bool TextfileDue = false;
  std::string Messages;
  std::string Buffer = std::string(ReadChunk, '\0');
};

PublisherT::PublisherT(const DustpubOptionsT& options)
    : Options(options),
      FromStdin(options.Log == "-"),
      RotatedLog(options.Log + ".1"),
      Pending(FromStdin ? StdinQueue : LogQueue),
      Air(UtcOffsetsAt),
      Intake(FromStdin ? "(standard input)" : options.Log, Pending, &Air) {
  Settings.Broker = options.Broker;
  Settings.ClientId = "dustpub-" + options.Sensor;
  Settings.Username = options.Username;
  if (!options.PasswordFile.empty()) {
    CheckSecretFile(options.PasswordFile);
    std::string text;
    if (!ReadSmallFile(options.PasswordFile, text)) throw EPubFileError(options.PasswordFile, ENOENT);
    Settings.Password = FirstLine(text);
    if (Settings.Password.empty()) throw EPubFailure(options.PasswordFile + ": " + ErMsgEmptyPassword);
  }
  const std::string cleartext = CleartextCredentialsWarning(options.Broker, !options.Username.empty());
  if (!cleartext.empty()) Say(cleartext);
  Settings.CaFile = options.CaFile;
  Settings.Cert = options.Cert;
  Settings.Key = options.Key;
  if (!options.Key.empty()) CheckSecretFile(options.Key);
  Settings.WillTopic = AvailabilityTopic(options.Topic);
  Settings.WillPayload = Offline;
  Settings.KeepAlive = KeepAlive;
  StateTopicName = StateTopic(options.Topic);
  Discovery = {options.HomeAssistant,
               options.Sensor,
               StateTopicName,
               Settings.WillTopic,
               DUSTLOG_VERSION,
               DUSTPUB_SUPPORT_URL,
               ExpireAfterCycles * ReportCycle};

  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  SignalFd = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  if (SignalFd < 0) throw EPubFailure(std::string("signalfd: ") + std::strerror(errno));
  // A broken connection is an error from send(), not a signal.
  std::signal(SIGPIPE, SIG_IGN);
}

PublisherT::~PublisherT() { close(SignalFd); }

// Resumes where the saved position says, in the log or in the rotated one;
// a log never seen gives its newest row only, unless all its rows are asked
// for.
void PublisherT::StartLog() {
  MakeParentDirectories(Options.State);
  CheckOwnDirectory({Options.State, Options.State + ".lock", Options.State + ".bak"});
  CheckNoInputOverwritten(
      {Options.State, Options.State + ".lock", Options.State + ".bak", Options.Textfile},
      {Options.Log, Options.Log + ".1", Options.PasswordFile, Options.Key, Options.Cert, Options.CaFile});
  Lock = std::make_unique<StateLockT>(Options.State);
  // Rows published without a position kept would all go out again at the next start.
  CheckReplaceable(Options.State);
  const bool damaged = !LoadSavedState();
  Follower = std::make_unique<LogFollowerT>(Options.Log);
  const bool opened = Follower->Open();
  if (HaveSaved) {
    // Read from its start: the saved position, which names another file or
    // other bytes, goes at once. Rewritten to the same length, the log would
    // otherwise end where the position says and keep it, and be published
    // again at every start.
    if (!ResumeLog(opened)) {
      Intake.StartOver();
      SaveState(true);
    }
  } else if (opened && !Options.FromStart && !damaged) {
    Intake.NewestRowOnlyUntil(Follower->Size());
  }
  if (!Follower->IsOpen()) {
    if (Options.ExitAtEnd) throw EPubFileError(Options.Log, ENOENT);
    Say(Options.Log + ": waiting for the log to appear");
    return;  // a log that appears later is new: all its rows are published
  }
  FollowedOne = true;
}

// With a position saved: true when reading goes on from it, in the log or
// first in the rotated log; false when the log, if there is one yet, is
// read from its start.
bool PublisherT::ResumeLog(bool opened) {
  LogFileT rotated(RotatedLog);
  const FoundLogT log = opened ? Found(*Follower, Saved.Offset) : FoundLogT{};
  // The rotated log matters only when the log does not hold the position.
  const bool lookAtRotated = !HoldsSavedPosition(Saved, log);
  if (lookAtRotated && !rotated.IsOpen() && rotated.Error() != ENOENT)
    throw EPubFileError(RotatedLog, rotated.Error());
  const FoundLogT older = lookAtRotated && rotated.IsOpen() ? Found(rotated, Saved.Offset) : FoundLogT{};
  switch (ChooseStartPoint(Saved, log, older)) {
    case StartPointT::RotatedFirst:
      Say(RotatedLog + ": the log was rotated; publishing the rest of this file first");
      Follower->OpenOlder(rotated);
      break;
    case StartPointT::SavedPosition: break;
    case StartPointT::LogChanged:
      // Cut and written again, or copied over, while dustpub was stopped:
      // the rows before the position are not the ones published.
      Say(Options.Log + ": changed before the saved position; publishing it from its start");
      return false;
    case StartPointT::LogNew:
      // Cut, or rotated more than once, while dustpub was stopped: the file
      // is new to us.
      Say(Options.Log + ": rotated or truncated since the saved position; publishing it from its start");
      return false;
    case StartPointT::WaitForLog: return false;
  }
  Follower->SeekTo(Saved.Offset);
  Intake.ResumeAt(Saved.Offset, Saved.Lines, Saved.Encoding);
  // The hours the indices look back on, from the rows published before: in
  // the rotated log too, when the log was begun less than that ago.
  std::vector<LogPartT> parts = {
      {[this](uint64_t at, char* buffer, size_t size) { return Follower->ReadAt(at, buffer, size); },
       Saved.Offset}};
  if (rotated.IsOpen())
    parts.push_back(
        {[&rotated](uint64_t at, char* buffer, size_t size) { return rotated.ReadAt(at, buffer, size); },
         rotated.Size()});
  FoldRecentRows(parts, Saved.Encoding, Air);
  return true;
}

// A damaged position falls back to the one saved before it; with neither,
// the log is new to us and false is returned: it is published from its
// start, as rows sent twice carry their own time and rows skipped are lost.
bool PublisherT::LoadSavedState() {
  const std::string backup = Options.State + ".bak";
  std::string text;
  const bool present = ReadSmallFile(Options.State, text, true);
  std::optional<StateRecordT> record = present ? ParseStateRecord(text) : std::nullopt;
  // A position deleted by hand or lost is not a first start while the one before it is there.
  if (!record && ReadSmallFile(backup, text, true)) {
    record = ParseStateRecord(text);
    if (record)
      Say(Options.State + (present ? ": not a saved position" : ": missing") + "; using the one before it, " +
          backup);
  }
  if (!record && !present) return true;  // never saved: a log never seen
  if (!record) {
    Say(Options.State + ": not a saved position, and no usable " + backup + "; publishing " + Options.Log +
        " from its start");
    return false;
  }
  Saved = *record;
  HaveSaved = true;
  return true;
}

void PublisherT::ReadLog() {
  while (Pending.Size() < LogWindow) {
    const size_t got = Follower->Read(Buffer.data(), Buffer.size());
    if (got > 0) {
      Dropped += Intake.Take(std::string_view(Buffer.data(), got), Messages);
      continue;
    }
    // A new file is started only once the old one's rows are all
    // acknowledged, so the saved position always names one file.
    if (!Pending.Empty()) return;
    const AtEndT atEnd = Follower->CheckAtEnd();
    if (atEnd == AtEndT::Wait) {
      if (Options.ExitAtEnd) InputEnded = true;
      return;
    }
    Say(Options.Log + (atEnd == AtEndT::Truncated ? ": truncated; reading it from the start"
                                                  : ": replaced by a new file; reading that from the start"));
    Intake.StartOver();
    SaveState(true);
  }
}

// The log removed while followed, or not there at the start: whatever
// comes under the name now is a new file, read from its first byte.
bool PublisherT::OpenNewLog() {
  if (!Follower->Open()) return false;
  if (FollowedOne) Say(Options.Log + ": replaced by a new file; reading that from the start");
  FollowedOne = true;
  Intake.StartOver();
  SaveState(true);
  return true;
}

void PublisherT::ReadStdin() {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, Buffer.data(), Buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got < 0) throw EPubFileError("standard input", errno);
    if (got == 0) {
      InputEnded = true;
      return;
    }
    Dropped += Intake.Take(std::string_view(Buffer.data(), static_cast<size_t>(got)), Messages);
  }
}

void PublisherT::TryConnect(ClockT::time_point now) {
  try {
    Mqtt = std::make_unique<MqttClientT>(Settings);
    Mqtt->Connect();
  } catch (const ECannotConnect& failure) {
    ConnectionLost(failure, now);
  }
}

// A one-shot replay waits for the broker only so long: then it ends with a
// status that says the rows were not all published.
bool PublisherT::GivingUp(ClockT::time_point now) const {
  return Options.ExitAtEnd && !Up && now - DownSince >= std::chrono::seconds(Options.GiveUpAfter);
}

void PublisherT::ConnectionLost(const ECannotConnect& lost, ClockT::time_point now) {
  Mqtt.reset();
  // MQTT 5 says why a session ends; a broker that knows only 3.1.1 is
  // spoken to in that from now on.
  if (Settings.Mqtt5 && dynamic_cast<const EProtocolRefused*>(&lost) != nullptr) {
    Settings.Mqtt5 = false;
    NextAttempt = now;
    return;
  }
  // Only a connection that lasted starts the pauses again from the
  // shortest: one that the broker keeps ending (another client with this
  // id, a broker that drops us) is not tried again every second.
  if (Up && now - UpSince >= LongestRetry) RetryPause = FirstRetry;
  if (Up) DownSince = now;
  Up = false;
  const std::string problem = lost.what();
  if (problem != LastProblem) {
    Say(problem + "; trying again, at least once a minute");
    LastProblem = problem;
  }
  NextAttempt = now + RetryPause;
  RetryPause = std::min(RetryPause * 2, LongestRetry);
}

void PublisherT::PublishDiscovery() {
  if (Options.HomeAssistant.empty()) return;
  for (int key = 0; key < StateKeyCount; ++key)
    Mqtt->Publish(DiscoveryTopic(Options.HomeAssistant, Options.Sensor, StateKey(key)),
                  DiscoveryPayload(Discovery, key), true);
}

void PublisherT::OnEvents() {
  MqttEventsT& events = Mqtt->Events();
  if (events.ConnAcked) {
    events.ConnAcked = false;
    Up = true;
    UpSince = ClockT::now();
    if (!LastProblem.empty()) Say("connected to broker " + BrokerName(Settings.Broker));
    LastProblem.clear();
    Mqtt->Publish(Settings.WillTopic, Online, true);
    if (!Options.HomeAssistant.empty()) Mqtt->Subscribe(HomeAssistantStatusTopic(Options.HomeAssistant));
    PublishDiscovery();
    Pending.Resend();
    ReportDropped();
  }
  for (const int mid : events.Acks) Pending.Ack(mid);
  events.Acks.clear();
  for (const auto& [topic, payload] : events.Messages)
    if (payload == Online) PublishDiscovery();  // Home Assistant has restarted
  events.Messages.clear();
}

void PublisherT::SendRows() {
  if (!Up) return;
  while (Pending.InFlight() < MaxInFlight) {
    PendingRowT* row = Pending.NextUnsent();
    if (row == nullptr) return;
    const int mid = Mqtt->Publish(StateTopicName, RowJson(row->Row, row->UtcOffset, row->Air), true);
    Pending.MarkSent(*row, mid);
  }
}

void PublisherT::SaveState(bool force, ClockT::time_point now) {
  if (FromStdin || !Follower || !Follower->IsOpen() || Intake.InHistory()) return;
  StateRecordT record;
  const FileIdT id = Follower->Id();
  record.Device = id.Device;
  record.Inode = id.Inode;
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
  if (!changed || (!force && !Pending.Empty() && now - LastSave < SaveInterval)) return;
  // Before any row of this file is acknowledged there is nothing of it to keep.
  if (!Pending.Empty() && Pending.AckedOffset() == 0 && record.Offset == 0 && HaveSaved &&
      record.Inode == Saved.Inode)
    return;
  record.Fingerprint = BytesFingerprint(Follower->BytesBefore(record.Offset, FingerprintSpan));
  // The position before stays beside the new one, should the new one be damaged.
  if (HaveSaved) ReplaceFile(Options.State + ".bak", FormatStateRecord(Saved), true);
  ReplaceFile(Options.State, FormatStateRecord(record), true);
  Saved = record;
  HaveSaved = true;
  LastSave = now;
}

void PublisherT::WriteTextfile() {
  if (Options.Textfile.empty() || !TextfileDue || !Intake.Latest()) return;
  const LogRowT& row = *Intake.Latest();
  ReplaceFile(
      Options.Textfile,
      MetricsText(row, EpochSeconds(row.Time, Intake.LatestUtcOffset()), Options.Sensor, Intake.LatestAir()),
      false);
  TextfileDue = false;
}

void PublisherT::ReportDropped() {
  if (Dropped == 0) return;
  Say("standard input: the queue was full; dropped the " + std::to_string(Dropped) + " oldest rows");
  Dropped = 0;
}

void PublisherT::Stop() {
  if (Up) {
    try {
      Mqtt->Publish(Settings.WillTopic, Offline, true);
      Mqtt->Disconnect();
    } catch (const ECannotConnect&) {
      // Gone already: the broker sends the will instead.
    }
  }
  SaveState(true);
  ReportDropped();
}

int PublisherT::Run() {
  if (!Options.Textfile.empty()) CheckOwnDirectory({Options.Textfile});
  if (FromStdin) {
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  } else {
    StartLog();
  }
  for (;;) {
    const ClockT::time_point now = ClockT::now();
    const uint64_t rowsBefore = Intake.RowsTaken();
    if (!FromStdin && !StopAsked) {
      if (Follower->IsOpen() || OpenNewLog())
        ReadLog();
      else if (Options.ExitAtEnd)
        InputEnded = true;
    }
    if (!Messages.empty()) {
      std::fputs(Messages.c_str(), stderr);
      Messages.clear();
    }
    if (Intake.RowsTaken() != rowsBefore) TextfileDue = true;
    if (!Mqtt && now >= NextAttempt && !StopAsked) TryConnect(now);
    try {
      SendRows();
    } catch (const ECannotConnect& lost) {
      ConnectionLost(lost, now);
    }
    SaveState(false, now);
    if (StopAsked || (InputEnded && Pending.Empty())) break;
    if (GivingUp(now)) {
      Say("broker " + BrokerName(Settings.Broker) + ": not connected for " +
          std::to_string(Options.GiveUpAfter) + " seconds; giving up");
      Stop();
      return 1;
    }
    WriteTextfile();

    pollfd fds[3] = {{SignalFd, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    if (FromStdin && !InputEnded) fds[1].fd = STDIN_FILENO;
    if (!FromStdin) fds[1].fd = Follower->WatchFd();
    if (Mqtt) {
      fds[2].fd = Mqtt->Socket();
      if (Mqtt->WantWrite()) fds[2].events |= POLLOUT;
    }
    int timeout = KeepAlive * 1000;
    const auto waitUntil = [&](ClockT::time_point then) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(then - ClockT::now());
      timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(wait.count(), timeout)));
    };
    if (!Mqtt) waitUntil(NextAttempt);
    if (Options.ExitAtEnd && !Up) waitUntil(DownSince + std::chrono::seconds(Options.GiveUpAfter));
    if (poll(fds, 3, timeout) < 0 && errno != EINTR)
      throw EPubFailure(std::string("poll: ") + std::strerror(errno));

    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      while (read(SignalFd, &info, sizeof info) == sizeof info) StopAsked = true;
    }
    if (fds[1].revents != 0) {
      if (FromStdin)
        ReadStdin();
      else
        Follower->TakeEvents();
    }
    if (Mqtt) {
      try {
        if (fds[2].revents & (POLLIN | POLLERR | POLLHUP)) Mqtt->HandleReadable();
        if (Mqtt && (fds[2].revents & POLLOUT)) Mqtt->HandleWritable();
        Mqtt->HandleTimers();
        OnEvents();
      } catch (const ECannotConnect& lost) {
        ConnectionLost(lost, ClockT::now());
      }
    }
  }
  WriteTextfile();
  Stop();
  return 0;
}

}  // namespace

int RunDustpub(const DustpubOptionsT& options) {
  try {
    PublisherT publisher(options);
    return publisher.Run();
  } catch (const EPubFailure& failure) {
    std::fprintf(stderr, "dustpub: %s\n", failure.what());
    return 1;
  }
}

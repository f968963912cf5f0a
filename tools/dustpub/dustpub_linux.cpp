// The program's loop: one poll() over the log's watch (or standard input),
// the broker's socket and the stop signals.

#include <algorithm>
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

#include "dustpub/discovery.h"
#include "dustpub/dustpub.h"
#include "dustpub/file_safety.h"
#include "dustpub/metrics_text.h"
#include "dustpub/mqtt_client.h"
#include "dustpub/pub_errors.h"
#include "dustpub/publish_machine.h"
#include "dustpub/replace_file.h"
#include "dustpub/row_json.h"
#include "dustpub/start_point.h"
#include "dustpub/state_lock.h"
#include "dustpub/state_record.h"
#include "dustpub/topic_names.h"
#include "logfollow/air_quality_feed.h"
#include "logfollow/local_time.h"
#include "logfollow/log_file_error.h"
#include "logfollow/log_follower.h"
#include "logfollow/recent_rows.h"

#ifndef DUSTLOG_VERSION
#error "DUSTLOG_VERSION is the project version, set by the build"
#endif
#ifndef DUSTPUB_SUPPORT_URL
#error "DUSTPUB_SUPPORT_URL is set by the build, empty for none"
#endif

namespace {

// Sent to the broker as the keep-alive interval, and in milliseconds it is the longest single
// poll() wait, so the client's timers run at least that often.
constexpr int KeepAlive = 60;  // seconds
// Retained on the availability topic once connected. Offline is also the will, which the broker
// publishes when the connection ends without a DISCONNECT.
constexpr const char* Online = "online";
constexpr const char* Offline = "offline";

// Keeps the text before the first newline and drops a trailing carriage return, so "pw\r\nrest"
// gives "pw". Text with no newline is kept whole, because find gives npos and substr then takes
// all of it.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// What a file under the log's name or the rotated one holds at the saved offset.
template <typename FileT>
FoundLogT Found(const FileT& file, uint64_t offset) {
  // Passing head as both the end and the length limits the row search to the start of the file: at
  // most RowSearchSpan bytes, and never past the saved offset.
  const uint64_t head = std::min<uint64_t>(offset, RowSearchSpan);
  return {true, file.Id(), file.Size(), BytesFingerprint(file.BytesBefore(offset, FingerprintSpan)),
          HasRow(file.BytesBefore(head, head))};
}

// A position is dustpub's own: one of another user may have been put there for it to read.
std::optional<std::string> ReadIfThere(const std::string& path) {
  // A file that ReadSmallFile does not read gives an empty optional, which LoadState receives as
  // no record.
  std::string text;
  if (!ReadSmallFile(path, text, true)) return std::nullopt;
  return text;
}

// The files, the broker's connection and the signals; every decision on
// them is the machine's.
class PublisherT {
public:
  explicit PublisherT(const DustpubOptionsT& options);
  ~PublisherT();
  PublisherT(const PublisherT&) = delete;
  PublisherT& operator=(const PublisherT&) = delete;
  int Run();

private:
  void StartLog();
  void ReadLog();
  void ReadStdin();
  void TryConnect(PubTimeT now);
  void ConnectionLost(const ECannotConnect& lost, PubTimeT now);
  void OnEvents();
  void PublishDiscovery();
  void SendRows(PubTimeT now);
  void Perform();
  void WriteTextfile();
  int Stop(int status);

  // Held by reference, so the options must outlive the publisher, as they do in RunDustpub.
  const DustpubOptionsT& Options;
  const bool FromStdin;
  const std::string RotatedLog;  // where a rotation puts the log: LOG.1
  MqttSettingsT Settings;
  DiscoveryInfoT Discovery;
  std::string StateTopicName;
  PublishMachineT Machine;
  // Made in StartLog before any state file is read or written, and held until the publisher is
  // destroyed. None is taken when the log is standard input.
  std::unique_ptr<StateLockT> Lock;
  std::unique_ptr<LogFollowerT> Follower;
  // Null while not connected. Each TryConnect makes a new client and ConnectionLost drops it.
  std::unique_ptr<MqttClientT> Mqtt;
  std::optional<StateRecordT> Written;  // what the state file holds: the backup at the next save
  int SignalFd = -1;
  std::string Buffer = std::string(ReadChunk, '\0');
};

PubRunT RunOf(const DustpubOptionsT& options) {
  return {options.Log,       options.State,     BrokerName(options.Broker),
          options.FromStart, options.ExitAtEnd, options.GiveUpAfter};
}

// Everything that can refuse to start is checked here, before the loop: the password is read once
// into Settings, and the stop signals are routed to SignalFd.
PublisherT::PublisherT(const DustpubOptionsT& options)
    : Options(options),
      FromStdin(options.Log == "-"),
      RotatedLog(options.Log + ".1"),
      Machine(RunOf(options), PubClockT::now(), UtcOffsetsAt) {
  Settings.Broker = options.Broker;
  Settings.ClientId = "dustpub-" + options.Sensor;
  Settings.Username = options.Username;
  if (!options.PasswordFile.empty()) {
    CheckSecretFile(options.PasswordFile);
    std::string text;
    if (!ReadSmallFile(options.PasswordFile, text)) throw EPubFileError(options.PasswordFile, ENOENT);
    Settings.Password = FirstLine(text);
    // An empty file, or one whose first line is empty, is refused.
    if (Settings.Password.empty()) throw EPubFailure(options.PasswordFile + ": " + ErMsgEmptyPassword);
  }
  const std::string cleartext = CleartextCredentialsWarning(options.Broker, !options.Username.empty());
  if (!cleartext.empty()) std::fprintf(stderr, "dustpub: %s\n", cleartext.c_str());
  Settings.CaFile = options.CaFile;
  Settings.Cert = options.Cert;
  Settings.Key = options.Key;
  if (!options.Key.empty()) CheckSecretFile(options.Key);
  // The will and the availability topic are the same topic, so Offline reaches it whether dustpub
  // stops or dies.
  Settings.WillTopic = AvailabilityTopic(options.Topic);
  Settings.WillPayload = Offline;
  Settings.KeepAlive = KeepAlive;
  StateTopicName = StateTopic(options.Topic);
  // ExpireAfter is 3 cycles of 300 seconds, which is 900 seconds.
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
  // The signals are blocked before signalfd is made, so they wait in SignalFd instead of ending
  // the process, and poll() in Run wakes on them.
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  SignalFd = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  if (SignalFd < 0) throw EPubFailure(std::string("signalfd: ") + std::strerror(errno));
  // A broken connection is an error from send(), not a signal.
  std::signal(SIGPIPE, SIG_IGN);
}

PublisherT::~PublisherT() { close(SignalFd); }

// Says what the machine has to say and writes the position it chose.
void PublisherT::Perform() {
  // Each action is cleared once it is carried out, so a later Perform neither prints nor saves it
  // again.
  PubActionsT& out = Machine.Actions();
  if (!out.Say.empty()) {
    std::fputs(out.Say.c_str(), stderr);
    out.Say.clear();
  }
  if (out.Save) {
    StateRecordT record = *out.Save;
    out.Save.reset();
    // The fingerprint is filled in here, from up to FingerprintSpan bytes before the record's
    // offset, as the follower reads them.
    record.Fingerprint = BytesFingerprint(Follower->BytesBefore(record.Offset, FingerprintSpan));
    // The position before stays beside the new one, should the new one be damaged.
    if (Written) ReplaceFile(Options.State + ".bak", FormatStateRecord(*Written), true);
    ReplaceFile(Options.State, FormatStateRecord(record), true);
    Written = record;
  }
}

// The steps run in this order: file checks, the lock, the saved position, and only then the log,
// whose resume point is chosen against that position.
void PublisherT::StartLog() {
  MakeParentDirectories(Options.State);
  CheckOwnDirectory({Options.State, Options.State + ".lock", Options.State + ".bak"});
  CheckNoInputOverwritten(
      {Options.State, Options.State + ".lock", Options.State + ".bak", Options.Textfile},
      {Options.Log, Options.Log + ".1", Options.PasswordFile, Options.Key, Options.Cert, Options.CaFile});
  Lock = std::make_unique<StateLockT>(Options.State);
  // Rows published without a position kept would all go out again at the next start.
  CheckReplaceable(Options.State);
  const std::optional<std::string> state = ReadIfThere(Options.State);
  // Written is set only when a position was loaded, so the first save writes that position to
  // .bak.
  if (Machine.LoadState(state, ReadIfThere(Options.State + ".bak")) && Machine.SavedPosition())
    Written = *Machine.SavedPosition();
  Perform();
  Follower = std::make_unique<LogFollowerT>(Options.Log);
  const bool opened = Follower->Open();
  const uint64_t savedOffset = Machine.SavedPosition() ? Machine.SavedPosition()->Offset : 0;
  // A log that was not opened is described by a default FoundLogT. The saved offset is 0 when no
  // position was loaded.
  const FoundLogT log = opened ? Found(*Follower, savedOffset) : FoundLogT{};
  LogFileT rotated(RotatedLog);
  FoundLogT older;
  if (Machine.WantsRotated(log)) {
    // The rotated log is looked at only when the machine asks for it. ENOENT is accepted; any
    // other failure to open it stops the start.
    if (!rotated.IsOpen() && rotated.Error() != ENOENT) throw EPubFileError(RotatedLog, rotated.Error());
    if (rotated.IsOpen()) older = Found(rotated, savedOffset);
  }
  const LogStartT start = Machine.StartLog(opened, opened ? Follower->Size() : 0, log, older);
  if (start.RotatedFirst) Follower->OpenOlder(rotated);
  if (start.Resume) {
    Follower->SeekTo(*start.Resume);
    // The hours the indices look back on, from the rows published before: in
    // the rotated log too, when the log was begun less than that ago.
    std::vector<LogPartT> parts = {
        {[this](uint64_t at, char* buffer, size_t size) { return Follower->ReadAt(at, buffer, size); },
         *start.Resume}};
    // The rotated file's part spans the whole file. rotated is captured by reference, and
    // FoldRecentRows is called before it goes out of scope.
    if (rotated.IsOpen())
      parts.push_back(
          {[&rotated](uint64_t at, char* buffer, size_t size) { return rotated.ReadAt(at, buffer, size); },
           rotated.Size()});
    FoldRecentRows(parts, Machine.SavedPosition()->Encoding, Machine.Feed());
  }
  Perform();
  // Thrown only after Perform, so the machine's message and any save go out first.
  if (start.MissingIsFatal) throw EPubFileError(Options.Log, ENOENT);
}

// Reads in chunks while the machine wants bytes. At the end of the data it asks the follower what
// that end means, and it reads on unless told to wait.
void PublisherT::ReadLog() {
  while (Machine.WantsLogBytes()) {
    const size_t got = Follower->Read(Buffer.data(), Buffer.size());
    if (got > 0) {
      Machine.BytesRead(std::string_view(Buffer.data(), got));
      continue;
    }
    if (!Machine.MayLookPastEnd()) return;
    const AtEndT atEnd = Follower->CheckAtEnd();
    Machine.LogAtEnd(atEnd, Follower->IsOpen(), Follower->Id());
    Perform();
    if (atEnd == AtEndT::Wait) return;
  }
}

// Drains the non-blocking standard input: EINTR retries, EAGAIN leaves the rest for poll(), and a
// read of 0 bytes is the end of input.
void PublisherT::ReadStdin() {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, Buffer.data(), Buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got < 0) throw EPubFileError("standard input", errno);
    if (got == 0) {
      Machine.InputEnded();
      return;
    }
    Machine.BytesRead(std::string_view(Buffer.data(), static_cast<size_t>(got)));
  }
}

void PublisherT::TryConnect(PubTimeT now) {
  try {
    Settings.Mqtt5 = Machine.UseMqtt5();
    Mqtt = std::make_unique<MqttClientT>(Settings);
    Machine.Connecting();
    Mqtt->Connect();
  } catch (const ECannotConnect& failure) {
    // A failure while making the client or connecting is handled as a lost connection.
    ConnectionLost(failure, now);
  }
}

void PublisherT::ConnectionLost(const ECannotConnect& lost, PubTimeT now) {
  // The client is dropped first. A refusal of the protocol version is told apart by its
  // EProtocolRefused type.
  Mqtt.reset();
  Machine.ConnectionLost(lost.what(), dynamic_cast<const EProtocolRefused*>(&lost) != nullptr, now);
  Perform();
}

void PublisherT::PublishDiscovery() {
  if (Options.HomeAssistant.empty()) return;
  // Publishes one retained configuration per state key, StateKeyCount in all, and none when no
  // discovery prefix is set.
  for (int key = 0; key < StateKeyCount; ++key)
    Mqtt->Publish(DiscoveryTopic(Options.HomeAssistant, Options.Sensor, StateKey(key)),
                  DiscoveryPayload(Discovery, key), true);
}

void PublisherT::OnEvents() {
  MqttEventsT& events = Mqtt->Events();
  if (events.ConnAcked) {
    events.ConnAcked = false;
    Machine.Connected(PubClockT::now());
  }
  for (const int mid : events.Acks) Machine.Acked(mid);
  events.Acks.clear();
  for (const auto& message : events.Messages) Machine.BrokerMessage(message.second);
  events.Messages.clear();
  PubActionsT& out = Machine.Actions();
  if (out.Announce) {
    out.Announce = false;
    // On a new session this publishes online (retained), subscribes to the Home Assistant status
    // topic when a prefix is set, and publishes discovery.
    Mqtt->Publish(Settings.WillTopic, Online, true);
    if (!Options.HomeAssistant.empty()) Mqtt->Subscribe(HomeAssistantStatusTopic(Options.HomeAssistant));
    PublishDiscovery();
  }
  if (out.Discovery) {
    out.Discovery = false;
    PublishDiscovery();
  }
  Perform();
}

void PublisherT::SendRows(PubTimeT now) {
  try {
    // Publishes until the machine has nothing left to send. Each message id goes to Sent so that a
    // later Acked can match it.
    while (PendingRowT* row = Machine.NextToSend())
      Machine.Sent(*row, Mqtt->Publish(StateTopicName, RowJson(row->Row, row->UtcOffset, row->Air), true));
  } catch (const ECannotConnect& lost) {
    ConnectionLost(lost, now);
  }
}

void PublisherT::WriteTextfile() {
  if (Options.Textfile.empty() || !Machine.TextfileDue()) return;
  const RowIntakeT& rows = Machine.Rows();
  const LogRowT& row = *rows.Latest();
  // The row's local time becomes epoch seconds through the offset kept for the latest row.
  ReplaceFile(
      Options.Textfile,
      MetricsText(row, EpochSeconds(row.Time, rows.LatestUtcOffset()), Options.Sensor, rows.LatestAir()),
      false);
  Machine.TextfileWritten();
}

int PublisherT::Stop(int status) {
  if (status == 0) WriteTextfile();
  if (Machine.Up()) {
    try {
      Mqtt->Publish(Settings.WillTopic, Offline, true);
      Mqtt->Disconnect();
    } catch (const ECannotConnect&) {
      // Gone already: the broker sends the will instead.
    }
  }
  // Machine.Stop followed by Perform lets a final message and position go out.
  Machine.Stop();
  Perform();
  return status;
}

int PublisherT::Run() {
  if (!Options.Textfile.empty()) CheckOwnDirectory({Options.Textfile});
  if (FromStdin) {
    // Standard input is made non-blocking so ReadStdin can drain it until EAGAIN without stalling
    // the loop.
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  } else {
    StartLog();
  }
  for (;;) {
    // Each round takes input, prints notes, connects if due, sends rows and settles, then sleeps
    // in poll().
    const PubTimeT now = PubClockT::now();
    Machine.Tick(now);
    if (!FromStdin && !Machine.Stopped()) {
      if (Follower->IsOpen()) {
        ReadLog();
      } else if (Follower->Open()) {
        // Removed while followed, or not there at the start: a new file.
        Machine.LogOpened(Follower->Id());
        Perform();
        ReadLog();
      } else {
        Machine.LogMissing();
      }
    }
    PubActionsT& out = Machine.Actions();
    if (!out.Notes.empty()) {
      std::fputs(out.Notes.c_str(), stderr);
      out.Notes.clear();
    }
    if (Machine.ShouldConnect()) TryConnect(now);
    SendRows(now);
    // Settle returns an exit status once the run must end, and the pending actions are performed
    // before Stop.
    const std::optional<int> status = Machine.Settle();
    Perform();
    if (status) return Stop(*status);
    WriteTextfile();

    // Slot 0 is the signals, slot 1 the input (standard input or the log's watch), and slot 2 the
    // broker. poll() skips a slot whose fd is -1.
    pollfd fds[3] = {{SignalFd, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    // Once input is done, standard input is left out so that it no longer wakes poll() every
    // round.
    if (FromStdin && !Machine.InputDone()) fds[1].fd = STDIN_FILENO;
    if (!FromStdin) fds[1].fd = Follower->WatchFd();
    if (Mqtt) {
      fds[2].fd = Mqtt->Socket();
      // POLLOUT is asked for only while the library has bytes queued; otherwise a writable socket
      // would end every poll() at once.
      if (Mqtt->WantWrite()) fds[2].events |= POLLOUT;
    }
    int timeout = KeepAlive * 1000;
    if (const std::optional<PubTimeT> by = Machine.WakeBy()) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*by - PubClockT::now());
      // Clamped to 0 to 60000 ms: a wake time 2.5 s away gives 2500, one already past gives 0, and
      // one 5 minutes away gives 60000.
      timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(wait.count(), timeout)));
    }
    if (poll(fds, 3, timeout) < 0 && errno != EINTR)
      throw EPubFailure(std::string("poll: ") + std::strerror(errno));

    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      while (read(SignalFd, &info, sizeof info) == sizeof info) Machine.StopAsked();
    }
    // Any event counts, errors included. For the log only the watch's events are taken here, and
    // the bytes are read at the top of the next round.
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
        // Runs every round, so keep-alive traffic goes out even when the socket was quiet.
        Mqtt->HandleTimers();
        OnEvents();
      } catch (const ECannotConnect& lost) {
        ConnectionLost(lost, PubClockT::now());
      }
    }
  }
}

}  // namespace

// An EPubFailure or ELogFileError becomes one message line and status 1. The publisher's
// destructor has already run by then.
int RunDustpub(const DustpubOptionsT& options) {
  try {
    PublisherT publisher(options);
    return publisher.Run();
  } catch (const EPubFailure& failure) {
    std::fprintf(stderr, "dustpub: %s\n", failure.what());
    return 1;
  } catch (const ELogFileError& failure) {  // the follower's, worded as dustpub's own file errors
    std::fprintf(stderr, "dustpub: %s\n", failure.what());
    return 1;
  }
}

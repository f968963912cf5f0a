#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dustpub/start_point.h"
#include "dustpub/state_record.h"
#include "logfollow/air_quality_feed.h"
#include "logfollow/log_follower.h"
#include "logfollow/pending_rows.h"
#include "logfollow/row_intake.h"

// Instants of the loop's monotonic clock. The machine never reads a clock:
// every instant it knows came in with an event.
using PubClockT = std::chrono::steady_clock;
using PubTimeT = PubClockT::time_point;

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

// What the machine is told about the run, once.
struct PubRunT {
  std::string Log;         // the log's name, or "-" for standard input
  std::string State;       // the state file's name, for messages
  std::string BrokerName;  // for messages
  bool FromStart = false;  // a log never seen is published whole
  bool ExitAtEnd = false;
  int GiveUpAfter = 0;  // seconds without the broker before an --exit-at-end run gives up
};

// What the loop is to do, collected since it last looked; the loop performs
// it and clears it.
struct PubActionsT {
  std::string Say;    // lines for standard error, each "dustpub: ...\n"
  std::string Notes;  // the intake's notes on lines that are not rows
  // Write this position (its fingerprint is the loop's to take, from the
  // file the record names), the one before it kept as the backup.
  std::optional<StateRecordT> Save;
  bool Announce = false;   // connected: "online", the subscription, the discovery
  bool Discovery = false;  // Home Assistant restarted: the discovery again
};

// What the loop does with the files as the log is begun.
struct LogStartT {
  bool RotatedFirst = false;       // read the rotated log first, from the saved offset
  std::optional<uint64_t> Resume;  // seek to this saved offset and fold the hours before it
  bool MissingIsFatal = false;     // no log, and --exit-at-end: end with "no such file"
};

// Every decision of dustpub's loop, without any input or output of its own:
// the loop reports what happened (bytes read, the end of the log reached and
// what the follower found there, the broker's acknowledgements and the
// connection's state, the time) and performs the actions that come back.
class PublishMachineT {
public:
  PublishMachineT(PubRunT run, PubTimeT now, AirQualityFeedT::UtcOffsetsAtT utcOffsetsAt);

  // The state file's text and its backup's, when they could be read: the
  // position to resume at. False for one that is damaged with no usable
  // backup: the log is then new to us and published from its start.
  bool LoadState(const std::optional<std::string>& state, const std::optional<std::string>& backup);
  // Whether the rotated log is to be looked at, given what the log holds:
  // only with a position saved that the log does not hold.
  bool WantsRotated(const FoundLogT& log) const;
  // The log is begun: open or not, and what it and the rotated log hold.
  LogStartT StartLog(bool opened, uint64_t size, const FoundLogT& log, const FoundLogT& rotated);

  // The loop's step begins at now.
  void Tick(PubTimeT now);
  // True while the log's next bytes are wanted: the window has room.
  bool WantsLogBytes() const;
  // Bytes read from the log or from standard input.
  void BytesRead(std::string_view bytes);
  // The log read to its end for now: true when the follower may look past
  // it (all rows acknowledged, so the saved position names one file).
  bool MayLookPastEnd() const { return Pending.Empty(); }
  // What the follower found there, and the file it has open now.
  void LogAtEnd(AtEndT found, bool open, FileIdT id);
  // The log opened under its name after none was open.
  void LogOpened(FileIdT id);
  // No log under its name (nor was there one open).
  void LogMissing();
  // Standard input ended.
  void InputEnded() { Ended = true; }
  // SIGTERM or SIGINT.
  void StopAsked() { Stopping = true; }
  bool Stopped() const { return Stopping; }
  bool InputDone() const { return Ended; }

  // Whether to make a new connection now, and in which protocol.
  bool ShouldConnect() const;
  bool UseMqtt5() const { return Mqtt5; }
  // A connection begun (CONNECT sent).
  void Connecting() { Link = LinkT::Connecting; }
  // The broker accepted it.
  void Connected(PubTimeT now);
  // It could not be made, or it broke. protocolRefused: the broker does not speak MQTT 5.
  void ConnectionLost(const std::string& problem, bool protocolRefused, PubTimeT now);
  bool Up() const { return Link == LinkT::Up; }
  bool HasConnection() const { return Link != LinkT::None; }

  // The next row to publish, while the connection is up and has room; the
  // loop publishes it and tells its message id.
  PendingRowT* NextToSend();
  void Sent(PendingRowT& row, int mid) { Pending.MarkSent(row, mid); }
  void Acked(int mid) { Pending.Ack(mid); }
  // A message on a subscribed topic (Home Assistant's status).
  void BrokerMessage(std::string_view payload);

  // The step's reading and sending done: saves when due; the exit status
  // once the run is over (0: the input all published, or a stop asked; 1:
  // an --exit-at-end run gave up on the broker).
  std::optional<int> Settle();
  // The metrics file is due: a row came since it was last written.
  bool TextfileDue() const { return RowsSinceTextfile && Intake.Latest(); }
  void TextfileWritten() { RowsSinceTextfile = false; }
  // Ending: saves the position and tells of rows dropped.
  void Stop();

  // When the loop is to wake at the latest, without any event; none: the
  // keep-alive decides.
  std::optional<PubTimeT> WakeBy() const;

  PubActionsT& Actions() { return Out; }
  const RowIntakeT& Rows() const { return Intake; }
  AirQualityFeedT& Feed() { return Air; }
  const PendingRowsT& Queue() const { return Pending; }
  const StateRecordT* SavedPosition() const { return HaveSaved ? &Saved : nullptr; }
  FileIdT LogId() const { return Id; }

private:
  enum class LinkT { None, Connecting, Up };
  void Say(const std::string& line);
  void SaveState(bool force);
  void ReportDropped();
  bool GivingUp() const;

  const PubRunT Run;
  const bool FromStdin;
  PubTimeT Now;
  PendingRowsT Pending;
  AirQualityFeedT Air;
  RowIntakeT Intake;
  PubActionsT Out;

  bool LogOpen = false;
  FileIdT Id;
  bool FollowedOne = false;  // a log was open before: the next is a replacement
  bool Ended = false;
  bool Stopping = false;

  LinkT Link = LinkT::None;
  bool Mqtt5 = true;
  PubTimeT UpSince{};
  PubTimeT DownSince;  // not connected since then, while not Up
  PubTimeT NextAttempt{};
  std::chrono::seconds RetryPause = FirstRetry;
  std::string LastProblem;  // said once until it changes

  StateRecordT Saved;
  bool HaveSaved = false;
  bool Damaged = false;  // a state file with no position in it, nor in its backup
  PubTimeT LastSave;
  uint64_t Dropped = 0;
  bool RowsSinceTextfile = false;
};

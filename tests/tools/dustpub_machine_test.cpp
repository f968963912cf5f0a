// dustpub's decisions, fed with events as the loop would feed them: what is
// read and published, when the position may be saved, what a rotated or
// truncated log means, when to connect again and when to end.

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dustpub/publish_machine.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const PubTimeT T0 = PubTimeT{} + std::chrono::hours(1000);

UtcOffsetsT Utc(const CivilTimeT&) { return {}; }

// One row a minute; every line is as long as the others, so a position
// tells how many rows lie before it.
std::string RowLine(int minute) {
  char line[128];
  std::snprintf(
      line, sizeof line,
      "24-03-05 %02d:%02d:00     1     2     3     4     5     6     7     8     9    10    11    12\r\n",
      10 + minute / 60, minute % 60);
  return line;
}
const uint64_t LineSize = RowLine(0).size();

struct SavedT {
  uint64_t File = 0;  // inode
  uint64_t Rows = 0;  // rows before the saved offset
  bool operator==(const SavedT&) const = default;
};

void PrintTo(const SavedT& saved, std::ostream* out) {
  *out << "{file " << saved.File << ", " << saved.Rows << " rows}";
}

// What happens, in the order it happens.
struct StepT {
  enum KindT {
    Write,     // N rows appended to the log
    Rotate,    // renamed away and a new log created (rename-and-create)
    Truncate,  // copied away and cut to nothing (copy-and-truncate)
    Poll,      // one turn of the loop at T0 + Ms
    Ack,       // the broker acknowledges the N oldest rows in flight
    Lose,      // the connection breaks at T0 + Ms
    BrokerDown,
    BrokerUp,
    Stop,  // SIGTERM
  } Kind;
  long long N = 0;
};
StepT Write(int rows) { return {StepT::Write, rows}; }
StepT Poll(long long ms) { return {StepT::Poll, ms}; }
StepT Ack(int rows) { return {StepT::Ack, rows}; }
StepT Lose(long long ms) { return {StepT::Lose, ms}; }
const StepT Rotate{StepT::Rotate};
const StepT Truncate{StepT::Truncate};
const StepT BrokerDown{StepT::BrokerDown};
const StepT BrokerUp{StepT::BrokerUp};
const StepT Stop{StepT::Stop};

// The loop with a log, a broker and a state file that only record what the
// machine asked of them.
class LoopT {
public:
  explicit LoopT(PubRunT run = {"dust.log", "dust.state", "broker", false, false, 0})
      : Machine(std::move(run), T0, Utc) {}

  void Begin(std::optional<StateRecordT> saved = std::nullopt, uint64_t size = 0) {
    if (saved) {
      ASSERT_TRUE(Machine.LoadState(FormatStateRecord(*saved), std::nullopt));
    }
    const FoundLogT log{true, {1, Inode}, size, saved ? *saved->Fingerprint : 0};
    Start = Machine.StartLog(true, size, log, {});
    if (Start.Resume) Read = *Start.Resume;
    Collect();
  }

  void Run(const std::vector<StepT>& steps) {
    for (const StepT& step : steps) Do(step);
  }

  void Do(const StepT& step) {
    switch (step.Kind) {
      case StepT::Write:
        for (long long i = 0; i < step.N; ++i) (Change ? Next : File) += RowLine(Minute++);
        break;
      case StepT::Rotate: Change = AtEndT::Replaced; break;
      case StepT::Truncate: Change = AtEndT::Truncated; break;
      case StepT::Poll: Turn(T0 + milliseconds(step.N)); break;
      case StepT::Ack:
        for (long long i = 0; i < step.N && !InFlight.empty(); ++i) {
          Machine.Acked(InFlight.front());
          InFlight.erase(InFlight.begin());
        }
        break;
      case StepT::Lose:
        InFlight.clear();
        Machine.ConnectionLost("connection lost", false, T0 + milliseconds(step.N));
        break;
      case StepT::BrokerDown: Reachable = false; break;
      case StepT::BrokerUp: Reachable = true; break;
      case StepT::Stop: Machine.StopAsked(); break;
    }
    Collect();
  }

  // One turn: read what there is, connect when due, publish, settle.
  void Turn(PubTimeT now) {
    Machine.Tick(now);
    while (Machine.WantsLogBytes()) {
      if (Read < File.size()) {
        Machine.BytesRead(std::string_view(File).substr(Read));
        Read = File.size();
        continue;
      }
      if (!Machine.MayLookPastEnd()) break;
      if (Change) {
        // The follower finds the new file (or the cut one) and reads it from its start.
        if (*Change == AtEndT::Replaced) ++Inode;
        File.clear();
        Read = 0;
        Machine.LogAtEnd(*Change, true, {1, Inode});
        Change.reset();
        File = Next;
        Next.clear();
        continue;
      }
      Machine.LogAtEnd(AtEndT::Wait, true, {1, Inode});
      break;
    }
    Collect();
    if (Machine.ShouldConnect()) {
      Machine.Connecting();
      if (Reachable)
        Machine.Connected(now);
      else
        Machine.ConnectionLost("broker refused", false, now);
      Collect();
    }
    while (PendingRowT* row = Machine.NextToSend()) {
      Published.push_back(row->Row.Time.Minute + 60 * (row->Row.Time.Hour - 10));
      InFlight.push_back(NextMid);
      Machine.Sent(*row, NextMid++);
    }
    if (!Exit) {
      Exit = Machine.Settle();
      if (Exit) Machine.Stop();
    }
    Collect();
  }

  void Collect() {
    PubActionsT& out = Machine.Actions();
    if (out.Save) {
      EXPECT_EQ(out.Save->Offset % LineSize, 0u) << "a position inside a line";
      Saves.push_back({out.Save->Inode, out.Save->Offset / LineSize});
      out.Save.reset();
    }
    Said += out.Say;
    out.Say.clear();
    Announced += out.Announce ? 1 : 0;
    out.Announce = false;
  }

  PublishMachineT Machine;
  LogStartT Start;
  uint64_t Inode = 1;
  std::string File;  // the file the follower has open
  uint64_t Read = 0;
  std::string Next;  // written to the new file, not yet found by the follower
  std::optional<AtEndT> Change;
  int Minute = 0;
  bool Reachable = true;
  int NextMid = 1;
  std::vector<int> InFlight;
  std::vector<int> Published;  // minutes of the rows, in the order sent
  std::vector<SavedT> Saves;
  std::optional<int> Exit;
  std::string Said;
  int Announced = 0;
};

struct RunningCaseT {
  const char* Name;
  std::vector<StepT> Steps;
  std::vector<int> Published;
  std::vector<SavedT> Saves;
};

class PublishMachineRunning : public testing::TestWithParam<RunningCaseT> {};

TEST_P(PublishMachineRunning, EveryRowGoesOutAndThePositionFollowsOnlyTheAcknowledgedRows) {
  LoopT loop;
  loop.Begin();
  loop.Run(GetParam().Steps);
  EXPECT_EQ(loop.Published, GetParam().Published);
  EXPECT_EQ(loop.Saves, GetParam().Saves);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PublishMachineRunning,
    testing::Values(
        // Saved during a replay at most once a second, and never past a row
        // still without its acknowledgement; at once when all are acknowledged.
        RunningCaseT{"AcknowledgementBeforeSave",
                     {Write(4), Poll(0), Poll(1500), Ack(1), Poll(1600), Poll(2600), Ack(2), Poll(2700),
                      Poll(3700), Ack(1), Poll(3800)},
                     {0, 1, 2, 3},
                     {{1, 0}, {1, 1}, {1, 3}, {1, 4}}},
        // The new file is looked for only once the old one's rows are all
        // acknowledged, so the position never names the new file with the old one's offset.
        RunningCaseT{"RotationWhileRunning",
                     {Write(2), Poll(0), Rotate, Write(1), Poll(100), Ack(2), Poll(200), Poll(1300), Ack(1),
                      Poll(1400)},
                     {0, 1, 2},
                     {{2, 0}, {2, 1}}},
        RunningCaseT{"CopyAndTruncateWhileRunning",
                     {Write(2), Poll(0), Ack(2), Poll(100), Truncate, Write(2), Poll(200), Ack(2), Poll(300)},
                     {0, 1, 2, 3},
                     {{1, 2}, {1, 0}, {1, 2}}},
        // Rows in flight when the connection breaks go out again after the
        // pause, acknowledged ones not; none is lost.
        RunningCaseT{
            "ConnectionLostWithRowsPending",
            {Write(5), Poll(0), Ack(2), Lose(500), Poll(600), Poll(1400), Poll(1500), Ack(3), Poll(1600)},
            {0, 1, 2, 3, 4, 2, 3, 4},
            {{1, 2}, {1, 5}}},
        // A stop saves what is acknowledged, not what is read.
        RunningCaseT{"StopSavesTheAcknowledgedPosition",
                     {Write(3), Poll(0), Ack(1), Stop, Poll(100)},
                     {0, 1, 2},
                     {{1, 1}}}),
    [](const testing::TestParamInfo<RunningCaseT>& info) { return std::string(info.param.Name); });

// A restart finds the log holding the saved position: it goes on from
// there, the rows before it not published again.
TEST(PublishMachineStart, ARestartResumesAtTheSavedPosition) {
  StateRecordT saved;
  saved.Device = 1;
  saved.Inode = 1;
  saved.Offset = 2 * LineSize;
  saved.Lines = 2;
  saved.Encoding = TextEncodingT::Utf8;
  saved.Fingerprint = 77;
  LoopT loop;
  loop.Minute = 3;
  loop.File = RowLine(0) + RowLine(1) + RowLine(2);
  loop.Begin(saved, loop.File.size());
  EXPECT_FALSE(loop.Start.RotatedFirst);
  ASSERT_EQ(loop.Start.Resume, std::optional<uint64_t>(saved.Offset));
  loop.Run({Write(1), Poll(0), Ack(2), Poll(100)});
  EXPECT_EQ(loop.Published, (std::vector<int>{2, 3}));
  EXPECT_EQ(loop.Saves, (std::vector<SavedT>{{1, 4}}));
  EXPECT_EQ(loop.Machine.SavedPosition()->Lines, 4);
}

// Where the start goes, by what the log and the rotated log hold.
TEST(PublishMachineStart, TheStartPointDecidesWhatIsReadAndSaved) {
  StateRecordT saved;
  saved.Device = 1;
  saved.Inode = 1;
  saved.Offset = 2 * LineSize;
  saved.Fingerprint = 77;
  const FoundLogT newLog{true, {1, 2}, LineSize, 5};
  const FoundLogT rotatedHolds{true, {1, 1}, 3 * LineSize, 77};
  {
    // Rotated while stopped: the rest of the rotated log first, and the position stays in it.
    PublishMachineT machine({"dust.log", "dust.state", "broker", false, false, 0}, T0, Utc);
    ASSERT_TRUE(machine.LoadState(FormatStateRecord(saved), std::nullopt));
    EXPECT_TRUE(machine.WantsRotated(newLog));
    const LogStartT start = machine.StartLog(true, newLog.Size, newLog, rotatedHolds);
    EXPECT_TRUE(start.RotatedFirst);
    EXPECT_EQ(start.Resume, std::optional<uint64_t>(saved.Offset));
    EXPECT_EQ(machine.LogId(), (FileIdT{1, 1}));
    EXPECT_FALSE(machine.Actions().Save);
  }
  {
    // Neither holds it: the log from its start, its start saved at once.
    PublishMachineT machine({"dust.log", "dust.state", "broker", false, false, 0}, T0, Utc);
    ASSERT_TRUE(machine.LoadState(FormatStateRecord(saved), std::nullopt));
    const LogStartT start = machine.StartLog(true, newLog.Size, newLog, {});
    EXPECT_FALSE(start.RotatedFirst);
    EXPECT_FALSE(start.Resume);
    ASSERT_TRUE(machine.Actions().Save);
    EXPECT_EQ(machine.Actions().Save->Inode, 2u);
    EXPECT_EQ(machine.Actions().Save->Offset, 0u);
    EXPECT_NE(machine.Actions().Say.find("rotated or truncated since the saved position"), std::string::npos);
  }
  {
    // No log, and a one-shot run: nothing to wait for.
    PublishMachineT machine({"dust.log", "dust.state", "broker", false, true, 5}, T0, Utc);
    EXPECT_TRUE(machine.StartLog(false, 0, {}, {}).MissingIsFatal);
  }
  {
    // A damaged state with no backup: the log is published whole, not just its newest row.
    PublishMachineT machine({"dust.log", "dust.state", "broker", false, false, 0}, T0, Utc);
    EXPECT_FALSE(machine.LoadState("garbage", std::nullopt));
    const std::string text = RowLine(0) + RowLine(1);
    machine.StartLog(true, text.size(), {true, {1, 1}, text.size(), 0}, {});
    machine.BytesRead(text);
    EXPECT_EQ(machine.Queue().Size(), 2u);
  }
  {
    // A removed state with its backup beside it: no first start, the backup is resumed.
    PublishMachineT machine({"dust.log", "dust.state", "broker", false, false, 0}, T0, Utc);
    StateRecordT saved;
    saved.Offset = 7;
    EXPECT_TRUE(machine.LoadState(std::nullopt, FormatStateRecord(saved)));
    ASSERT_TRUE(machine.SavedPosition());
    EXPECT_EQ(machine.SavedPosition()->Offset, 7u);
    EXPECT_EQ(machine.Actions().Say,
              "dustpub: dust.state: missing; using the one before it, dust.state.bak\n");
  }
}

// The pauses between attempts double up to a minute; only a connection
// that lasted a minute starts them again from a second; a broker without
// MQTT 5 is tried again at once in 3.1.1.
TEST(PublishMachineConnection, ReconnectPausesDoubleUpToAMinute) {
  LoopT loop;
  loop.Begin();
  PublishMachineT& machine = loop.Machine;
  machine.Tick(T0);
  ASSERT_TRUE(machine.ShouldConnect());
  machine.Connecting();
  EXPECT_FALSE(machine.ShouldConnect());
  machine.ConnectionLost("refused", true, T0);
  EXPECT_FALSE(machine.UseMqtt5());
  EXPECT_EQ(machine.WakeBy(), std::optional<PubTimeT>(T0));
  EXPECT_TRUE(machine.ShouldConnect());

  struct AttemptT {
    long long LastedSeconds;  // -1: never connected
    long long Pause;          // seconds to the next attempt
  };
  const AttemptT attempts[] = {{-1, 1},  {-1, 2},  {-1, 4},  {-1, 8}, {-1, 16}, {-1, 32},
                               {-1, 60}, {-1, 60}, {59, 60}, {60, 1}, {-1, 2},  {0, 4}};
  PubTimeT now = T0;
  for (const AttemptT& attempt : attempts) {
    SCOPED_TRACE(testing::Message() << "pause " << attempt.Pause);
    machine.Tick(now);
    ASSERT_TRUE(machine.ShouldConnect());
    machine.Connecting();
    if (attempt.LastedSeconds >= 0) {
      machine.Connected(now);
      now += seconds(attempt.LastedSeconds);
    }
    machine.ConnectionLost("down", false, now);
    EXPECT_EQ(machine.WakeBy(), std::optional<PubTimeT>(now + seconds(attempt.Pause)));
    machine.Tick(now + seconds(attempt.Pause) - milliseconds(1));
    EXPECT_FALSE(machine.ShouldConnect());
    now += seconds(attempt.Pause);
  }
  // The same problem is said once, until it changes.
  EXPECT_EQ(loop.Machine.Actions().Say,
            "dustpub: down; trying again, at least once a minute\n"
            "dustpub: connected to broker broker\n"
            "dustpub: down; trying again, at least once a minute\n"
            "dustpub: connected to broker broker\n"
            "dustpub: down; trying again, at least once a minute\n"
            "dustpub: connected to broker broker\n"
            "dustpub: down; trying again, at least once a minute\n");
}

struct GiveUpCaseT {
  const char* Name;
  std::vector<StepT> Steps;  // a turn at the end of them ends nothing yet
  std::vector<StepT> Then;   // after these, the run ends at the next turn
  std::optional<int> Exit;
};

class PublishMachineExitAtEnd : public testing::TestWithParam<GiveUpCaseT> {};

TEST_P(PublishMachineExitAtEnd, EndsOnceAllIsPublishedOrTheBrokerStaysAway) {
  const GiveUpCaseT& c = GetParam();
  LoopT loop({"dust.log", "dust.state", "broker", false, true, 5});
  loop.Begin();
  loop.Run(c.Steps);
  EXPECT_EQ(loop.Exit, std::nullopt);
  loop.Run(c.Then);
  EXPECT_EQ(loop.Exit, c.Exit);
  const bool gaveUp = loop.Said.find("not connected for 5 seconds; giving up") != std::string::npos;
  EXPECT_EQ(gaveUp, c.Exit == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PublishMachineExitAtEnd,
    testing::Values(
        // Counted from the start, while the broker never answers.
        GiveUpCaseT{
            "BrokerNeverThere", {BrokerDown, Write(2), Poll(0), Poll(3000), Poll(4999)}, {Poll(5000)}, 1},
        // Counted from the connection's loss, not from the start: rows still unacknowledged.
        GiveUpCaseT{"LostWithRowsPending",
                    {Write(2), Poll(0), Ack(1), BrokerDown, Lose(4000), Poll(5000), Poll(8999)},
                    {Poll(9000)},
                    1},
        // The broker back in time: the rows go out again and the run ends with all published.
        GiveUpCaseT{"BackInTime",
                    {Write(2), Poll(0), Ack(1), Lose(4000), Poll(4500), Poll(5000), Poll(9500)},
                    {Ack(1), Poll(9600)},
                    0},
        // Every row acknowledged: done, with status 0, however long it took.
        GiveUpCaseT{
            "AllPublished", {Write(2), Poll(0), Ack(1), Poll(100), Poll(60000)}, {Ack(1), Poll(60100)}, 0}),
    [](const testing::TestParamInfo<GiveUpCaseT>& info) { return std::string(info.param.Name); });

}  // namespace

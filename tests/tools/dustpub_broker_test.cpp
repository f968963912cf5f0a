// dustpub against a real mosquitto: each test starts its own broker on a
// free loopback port and reads what arrives with a subscriber of its own.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "fixture_log.h"
#include "mqtt_services.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr auto Deadline = 20s;
// A replay of thousands of rows on a loaded machine: generous, as the waits
// end as soon as what they wait for has come.
constexpr auto ReplayDeadline = 90s;
const std::string Prefix = "dustlog/test";
const std::string State = Prefix + "/state";
const std::string Availability = Prefix + "/availability";

// A log of rows five minutes apart, and where each row's line ends, so a
// test can append it row by row as dustlog would.
struct LogTextT {
  std::string Text;
  std::vector<size_t> RowEnds;
  std::vector<std::string> Times;  // each row's time as dustpub publishes it under TZ=UTC
};

LogTextT MakeLog(int rows, const CivilTimeT& start = {2024, 3, 5, 10, 0, 0}) {
  static const std::regex Row(R"((\d\d)-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)(?: +\d+){12}\r\n)");
  LogTextT log{FixtureLog(start, rows), {}, {}};
  for (std::sregex_iterator m(log.Text.begin(), log.Text.end(), Row), end; m != end; ++m) {
    log.RowEnds.push_back(static_cast<size_t>(m->position() + m->length()));
    log.Times.push_back("20" + (*m)[1].str() + "-" + (*m)[2].str() + "-" + (*m)[3].str() + "T" +
                        (*m)[4].str() + ":" + (*m)[5].str() + ":" + (*m)[6].str() + "+00:00");
  }
  return log;
}

void Append(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

std::vector<std::string> TimesOf(const std::vector<std::string>& payloads) {
  std::vector<std::string> times;
  for (const std::string& payload : payloads) times.push_back(nlohmann::json::parse(payload).at("time"));
  return times;
}

std::vector<std::string> Slice(const std::vector<std::string>& all, size_t from, size_t to) {
  return {all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(to)};
}

// The payload, key by key and in order, against the row's own text; the
// air quality follows the values.
void ExpectRowJson(const std::string& payload, const LogTextT& log, size_t row) {
  const size_t start = log.Text.rfind('\n', log.RowEnds[row] - 3) + 1;
  std::istringstream values(log.Text.substr(start + 17, log.RowEnds[row] - start - 19));
  std::string expected = R"({"time":")" + log.Times[row] + '"';
  for (const char* key : {"pm1_0", "pm2_5", "pm10", "pm1_0_env", "pm2_5_env", "pm10_env", "gt0_3um",
                          "gt0_5um", "gt1_0um", "gt2_5um", "gt5_0um", "gt10um"}) {
    unsigned value = 0;
    values >> value;
    expected += std::string(",\"") + key + "\":" + std::to_string(value);
  }
  EXPECT_EQ(payload.substr(0, expected.size()), expected);
  static const std::regex Air(
      R"(,"pm2_5_nowcast":(null|\d+\.\d),"pm10_nowcast":(null|\d+),"aqi":(null|\d+),"caqi":(null|\d+)\})");
  EXPECT_TRUE(std::regex_match(payload.substr(std::min(expected.size(), payload.size())), Air)) << payload;
}

// A broker, a log and a state file in a fresh directory.
class DustpubTest : public testing::Test {
protected:
  void SetUp() override {
    DUSTPUB_REQUIRE_PROGRAM("/usr/sbin/mosquitto");
    Broker = std::make_unique<MosquittoBroker>(Dir, BrokerConfig(), BrokerTls());
    Subscriber = std::make_unique<TestSubscriber>(SubscriberPort(), "#", "test-subscriber", ReaderUser,
                                                  ReaderPassword);
  }
  virtual std::string BrokerConfig() { return "allow_anonymous true\n"; }
  virtual bool BrokerTls() { return false; }
  virtual int SubscriberPort() { return Broker->Port(); }
  std::string ReaderUser;
  std::string ReaderPassword;

  LaunchT Dustpub(std::vector<std::string> options) {
    LaunchT launch;
    launch.Argv = TargetCommand(DUSTPUB_BIN);
    launch.Argv.insert(launch.Argv.end(), {"--broker", BrokerUrl.empty() ? Broker->Url() : BrokerUrl,
                                           "--topic", Prefix, "--sensor", "test", "--state", StatePath});
    launch.Argv.insert(launch.Argv.end(), options.begin(), options.end());
    launch.Argv.push_back(LogPath);
    launch.Stdin = StdinKind::DevNull;
    launch.Env = {{"TZ", "UTC"}};
    return launch;
  }

  // The last payload of a dustpub that never stopped: every row of log in
  // one run, under a sensor and a state of its own.
  std::string NeverStopped(const LogTextT& log) {
    Dir.Write("whole.log", log.Text);
    LaunchT whole = Dustpub({});  // its environment, with arguments of its own
    whole.Argv = TargetCommand(DUSTPUB_BIN);
    whole.Argv.insert(whole.Argv.end(),
                      {"--broker", Broker->Url(), "--topic", "dustlog/whole", "--sensor", "whole", "--state",
                       Dir.Path("whole.state"), "--from-start", "--exit-at-end", Dir.Path("whole.log")});
    ChildProcess wholeRun(whole);
    EXPECT_EQ(wholeRun.Finish(Deadline).ExitCode(), 0);
    EXPECT_TRUE(Subscriber->WaitForCount("dustlog/whole/state", log.RowEnds.size(), Deadline));
    const std::vector<std::string> payloads = Subscriber->Payloads("dustlog/whole/state");
    const std::string last = payloads.empty() ? "" : payloads.back();
    if (!last.empty()) {
      EXPECT_NE(nlohmann::json::parse(last).at("aqi"), nullptr) << last;
    }
    return last;
  }

  // Waits until the state file says everything up to offset is acknowledged.
  bool SavedUpTo(size_t offset) {
    return WaitUntil(
        [&] {
          const std::string text = ReadFile(StatePath);
          const size_t at = text.find("\noffset ");
          return at != std::string::npos && std::stoull(text.substr(at + 8)) >= offset;
        },
        Deadline);
  }

  TempDir Dir;
  std::string LogPath = Dir.Path("port-0.log");
  std::string StatePath = Dir.Path("state/dustpub.state");
  std::string BrokerUrl;  // another broker than the test's mosquitto
  std::unique_ptr<MosquittoBroker> Broker;
  std::unique_ptr<TestSubscriber> Subscriber;
};

// The offset the state file names, or -1 while there is none.
long long SavedOffset(const std::string& statePath) {
  const std::string text = ReadFile(statePath);
  const size_t at = text.find("\noffset ");
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + 8));
}

long long FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<long long>(size);
}

// A loopback listener of the test's own: one that never answers, or one
// that counts and closes every connection.
class BareListener {
public:
  BareListener() {
    Fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(Fd, 16) != 0 ||
        getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no loopback listener");
    PortNumber = ntohs(address.sin_port);
  }
  ~BareListener() { close(Fd); }
  BareListener(const BareListener&) = delete;
  BareListener& operator=(const BareListener&) = delete;
  int Port() const { return PortNumber; }
  // The next connection, or -1 at the deadline.
  int AcceptOne(std::chrono::milliseconds deadline) {
    pollfd fd{Fd, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(deadline.count())) <= 0) return -1;
    return accept(Fd, nullptr, nullptr);
  }
  // Accepts and closes connections for the span; returns how many came.
  int CountConnections(std::chrono::milliseconds span) {
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      pollfd fd{Fd, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      const int connection = accept(Fd, nullptr, nullptr);
      if (connection < 0) continue;
      ++count;
      close(connection);
    }
    return count;
  }

private:
  int Fd = -1;
  int PortNumber = 0;
};

// Whether the process still has the file that was at path open after its removal.
bool HoldsDeleted(pid_t pid, const std::string& path) {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code readError;
    if (std::filesystem::read_symlink(entry.path(), readError) == path + " (deleted)") return true;
  }
  return false;
}

// Where dustpub's descriptor of path stands: it has read up to there.
long long ReadPosition(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::error_code readError;
    if (std::filesystem::read_symlink(entry.path(), readError) != path) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
    std::string key;
    long long position = -1;
    info >> key >> position;
    return position;
  }
  return -1;
}

TEST_F(DustpubTest, RowsArriveAsJsonInOrderAndAPartialLineWaitsForItsEnd) {
  const LogTextT log = MakeLog(13);
  Dir.Write("port-0.log", log.Text.substr(0, log.RowEnds[11]));
  ChildProcess dustpub(Dustpub({"--from-start"}));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 12, Deadline)) << dustpub.Finish(1s).Err;
  ExpectRowJson(Subscriber->Payloads(State).front(), log, 0);

  // The last row written in two parts: nothing goes out until its line end.
  const std::string last = log.Text.substr(log.RowEnds[11]);
  const size_t cut = last.size() - 4;
  Append(LogPath, last.substr(0, cut));
  const auto size = static_cast<long long>(std::filesystem::file_size(LogPath));
  ASSERT_TRUE(WaitUntil([&] { return ReadPosition(dustpub.Pid(), LogPath) == size; }, Deadline));
  Append(LogPath, last.substr(cut));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 13, Deadline));
  EXPECT_EQ(TimesOf(Subscriber->Payloads(State)), log.Times);
  ExpectRowJson(Subscriber->Payloads(State).back(), log, 12);

  // A subscriber that comes later gets the newest row, retained, and "online".
  TestSubscriber late(Broker->Port(), Prefix + "/#", "late");
  ASSERT_TRUE(WaitUntil([&] { return late.Messages().size() >= 2; }, Deadline));
  const std::vector<MessageT> retained = late.Messages();
  for (const MessageT& message : retained) {
    EXPECT_TRUE(message.Retained) << message.Topic;
    if (message.Topic == State) {
      EXPECT_EQ(message.Payload, Subscriber->Payloads(State).back());
    } else if (message.Topic == Availability) {
      EXPECT_EQ(message.Payload, "online");
    }
  }
  dustpub.Signal(SIGTERM);
  const ResultT result = dustpub.Finish();
  EXPECT_EQ(result.ExitCode(), 0) << result.Err;
  EXPECT_EQ(result.Err, "");
}

TEST_F(DustpubTest, ALogNeverSeenGivesItsNewestRowOnlyAndMalformedRowsAreNamed) {
  const LogTextT log = MakeLog(5);
  Dir.Write("port-0.log", log.Text + "24-03-05 10:25:00     1     2\r\n");
  ChildProcess dustpub(Dustpub({"--exit-at-end"}));
  const ResultT result = dustpub.Finish();
  EXPECT_EQ(result.ExitCode(), 0) << result.Err;
  ASSERT_TRUE(Subscriber->WaitForCount(State, 1, Deadline));
  EXPECT_EQ(TimesOf(Subscriber->Payloads(State)), std::vector<std::string>{log.Times.back()});
  EXPECT_EQ(result.Err, "");  // the history is not read out loud

  Append(LogPath, "24-03-05 10:30:00     1     2\r\n" + MakeLog(7).Text.substr(log.RowEnds.back()));
  ChildProcess again(Dustpub({"--exit-at-end"}));
  const ResultT second = again.Finish();
  EXPECT_EQ(second.ExitCode(), 0) << second.Err;
  EXPECT_EQ(second.Err, LogPath + ":12: not a dustlog row\n");
  ASSERT_TRUE(Subscriber->WaitForCount(State, 3, Deadline));
  EXPECT_EQ(TimesOf(Subscriber->Payloads(State)), Slice(MakeLog(7).Times, 4, 7));
}

TEST_F(DustpubTest, HomeAssistantDiscoveryIsSentAndSentAgainWhenHomeAssistantStarts) {
  Dir.Write("port-0.log", MakeLog(1).Text);
  ChildProcess dustpub(Dustpub({"--homeassistant"}));
  const auto configs = [&] {
    std::map<std::string, int> seen;
    for (const MessageT& message : Subscriber->Messages())
      if (message.Topic.starts_with("homeassistant/sensor/test/")) ++seen[message.Topic];
    return seen;
  };
  constexpr size_t Sensors = 16;  // the twelve values, two NowCasts, two indices
  ASSERT_TRUE(WaitUntil([&] { return configs().size() == Sensors; }, Deadline));
  for (const MessageT& message : Subscriber->Messages()) {
    if (!message.Topic.starts_with("homeassistant/")) continue;
    const nlohmann::json config = nlohmann::json::parse(message.Payload);
    for (const char* key : {"name", "unique_id", "default_entity_id", "state_topic", "value_template",
                            "availability_topic", "state_class", "expire_after", "device", "origin"})
      EXPECT_TRUE(config.contains(key)) << key << " in " << message.Payload;
    EXPECT_EQ(config.at("state_topic"), State);
    EXPECT_EQ(config.at("availability_topic"), Availability);
  }
  Subscriber->Publish("homeassistant/status", "online");
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto seen = configs();
        return seen.size() == Sensors &&
               std::all_of(seen.begin(), seen.end(), [](auto& c) { return c.second == 2; });
      },
      Deadline));
}

TEST_F(DustpubTest, AKilledDustpubLeavesOfflineRetained) {
  Dir.Write("port-0.log", MakeLog(1).Text);
  {
    ChildProcess dustpub(Dustpub({}));
    ASSERT_TRUE(Subscriber->WaitForCount(Availability, 1, Deadline));
    dustpub.Signal(SIGKILL);
    dustpub.Finish();
  }
  ASSERT_TRUE(Subscriber->WaitForCount(Availability, 2, Deadline));
  TestSubscriber late(Broker->Port(), Availability, "late");
  ASSERT_TRUE(WaitUntil([&] { return !late.Messages().empty(); }, Deadline));
  EXPECT_EQ(late.Messages().front().Payload, "offline");
  EXPECT_TRUE(late.Messages().front().Retained);
}

TEST_F(DustpubTest, RowsWrittenWhileTheBrokerIsDownArriveOnceInOrder) {
  const LogTextT log = MakeLog(6);
  Dir.Write("port-0.log", log.Text.substr(0, log.RowEnds[1]));
  ChildProcess dustpub(Dustpub({"--from-start"}));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 2, Deadline));
  ASSERT_TRUE(SavedUpTo(log.RowEnds[1]));  // acknowledged: not to be sent again
  Broker->Stop();
  Append(LogPath, log.Text.substr(log.RowEnds[1], log.RowEnds[3] - log.RowEnds[1]));
  Append(LogPath, log.Text.substr(log.RowEnds[3]));
  // Read while the broker is away: the rows wait in the log.
  const auto size = static_cast<long long>(log.Text.size());
  ASSERT_TRUE(WaitUntil([&] { return ReadPosition(dustpub.Pid(), LogPath) >= size; }, Deadline));
  Broker->Start();
  ASSERT_TRUE(Subscriber->WaitForCount(State, 6, 2 * Deadline));
  EXPECT_TRUE(SavedUpTo(log.Text.size()));
  // The restarted broker first hands the subscriber's session what it had
  // in flight when stopped; dustpub's own rows follow its "online".
  std::vector<std::string> rows;
  bool dustpubConnected = true;
  for (const MessageT& message : Subscriber->Messages()) {
    if (message.Topic == Availability) dustpubConnected = message.Payload == "online";
    if (message.Topic == State && dustpubConnected) rows.push_back(message.Payload);
  }
  EXPECT_EQ(TimesOf(rows), log.Times);
  dustpub.Signal(SIGTERM);
  const ResultT result = dustpub.Finish();
  EXPECT_TRUE(std::regex_search(
      result.Err, std::regex("dustpub: broker 127\\.0\\.0\\.1:\\d+: (connection lost|Connection "
                             "refused); trying again")))
      << result.Err;
  EXPECT_NE(result.Err.find("connected to broker 127.0.0.1:"), std::string::npos) << result.Err;
}

TEST_F(DustpubTest, KilledBetweenRowsAndMidBurstEveryRowArrivesAndOnlyUnacknowledgedOnesTwice) {
  const int rows = 3000;
  const LogTextT log = MakeLog(rows);
  Dir.Write("port-0.log", log.Text.substr(0, log.RowEnds[2]));
  {
    ChildProcess dustpub(Dustpub({"--from-start"}));
    ASSERT_TRUE(SavedUpTo(log.RowEnds[2]));
    dustpub.Signal(SIGKILL);
  }
  Append(LogPath, log.Text.substr(log.RowEnds[2]));
  size_t savedAtKill = 0;
  {
    ChildProcess dustpub(Dustpub({}));
    ASSERT_TRUE(Subscriber->WaitForCount(State, rows / 2, ReplayDeadline));
    dustpub.Signal(SIGKILL);
    dustpub.Finish();
    const std::string text = ReadFile(StatePath);
    savedAtKill = std::stoull(text.substr(text.find("\noffset ") + 8));
  }
  ChildProcess dustpub(Dustpub({"--exit-at-end"}));
  const ResultT result = dustpub.Finish(ReplayDeadline);
  EXPECT_EQ(result.ExitCode(), 0) << result.Err;
  // Rows sent again count once: the last rows may still be on their way to
  // the subscriber when as many messages as rows have come.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::vector<std::string> payloads = Subscriber->Payloads(State);
        return std::set<std::string>(payloads.begin(), payloads.end()).size() >= static_cast<size_t>(rows);
      },
      ReplayDeadline));

  const std::vector<std::string> times = TimesOf(Subscriber->Payloads(State));
  std::vector<std::string> firsts;
  std::set<std::string> seen;
  std::set<std::string> acknowledged;
  for (size_t i = 0; i < log.Times.size(); ++i)
    if (log.RowEnds[i] <= savedAtKill) acknowledged.insert(log.Times[i]);
  for (const std::string& time : times) {
    if (seen.insert(time).second)
      firsts.push_back(time);
    else
      EXPECT_EQ(acknowledged.count(time), 0u) << time << " was acknowledged before the kill and came again";
  }
  EXPECT_EQ(firsts, log.Times);
}

class DustpubRotation : public DustpubTest, public testing::WithParamInterface<std::string> {};

TEST_P(DustpubRotation, EveryRowArrivesOnce) {
  const LogTextT log = MakeLog(6);
  Dir.Write("port-0.log", log.Text.substr(0, log.RowEnds[1]));
  ChildProcess dustpub(Dustpub({"--from-start"}));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 2, Deadline));
  Append(LogPath, log.Text.substr(log.RowEnds[1], log.RowEnds[2] - log.RowEnds[1]));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 3, Deadline));
  if (GetParam() == "rename") {
    std::filesystem::rename(LogPath, LogPath + ".1");
    Append(LogPath + ".1", log.Text.substr(log.RowEnds[2], log.RowEnds[3] - log.RowEnds[2]));  // a late write
    Dir.Write("port-0.log", "");
  } else {
    std::filesystem::copy_file(LogPath, LogPath + ".1");
    std::filesystem::resize_file(LogPath, 0);
    Append(LogPath, log.Text.substr(log.RowEnds[2], log.RowEnds[3] - log.RowEnds[2]));
  }
  Append(LogPath, log.Text.substr(log.RowEnds[3]));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 6, Deadline));
  // Removed and not recreated: waited for, then read from its start.
  std::filesystem::remove(LogPath);
  Dir.Write("port-0.log", MakeLog(8).Text.substr(log.RowEnds.back()));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 8, Deadline));
  EXPECT_EQ(TimesOf(Subscriber->Payloads(State)), MakeLog(8).Times);
  dustpub.Signal(SIGTERM);
  EXPECT_EQ(dustpub.Finish().ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rotations, DustpubRotation, testing::Values("rename", "copytruncate"));

// A service's log directory is made on its first start, maybe after dustpub's:
// here as systemd makes one for a dynamic user, a directory under private/ and
// a link to it, both missing when dustpub starts.
TEST_F(DustpubTest, ALogDirectoryMadeLaterIsWaitedForAndItsLogReadFromTheStart) {
  LogPath = Dir.Path("dustlog/port-0.log");
  ChildProcess dustpub(Dustpub({}));
  ASSERT_TRUE(Subscriber->WaitForCount(Availability, 1, Deadline));  // past the log's opening
  std::filesystem::create_directories(Dir.Path("private/dustlog"));
  std::filesystem::create_directory_symlink("private/dustlog", Dir.Path("dustlog"));
  const LogTextT log = MakeLog(3);
  Dir.Write("private/dustlog/port-0.log", log.Text.substr(0, log.RowEnds[1]));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 2, Deadline));
  Append(LogPath, log.Text.substr(log.RowEnds[1]));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 3, Deadline));
  EXPECT_EQ(TimesOf(Subscriber->Payloads(State)), log.Times);
  dustpub.Signal(SIGTERM);
  const ResultT run = dustpub.Finish();
  EXPECT_EQ(run.ExitCode(), 0);
  EXPECT_EQ(run.Err, "dustpub: " + LogPath + ": waiting for the log to appear\n");
}

TEST_F(DustpubTest, ALogRotatedWhileStoppedIsFinishedFromTheSavedPositionThenTheNewOneRead) {
  const LogTextT log = MakeLog(7);
  Dir.Write("port-0.log", log.Text.substr(0, log.RowEnds[1]));
  {
    ChildProcess dustpub(Dustpub({"--from-start"}));
    ASSERT_TRUE(SavedUpTo(log.RowEnds[1]));
    dustpub.Signal(SIGTERM);
    ASSERT_EQ(dustpub.Finish().ExitCode(), 0);
  }
  // While dustpub is away: rows written, the log rotated, more rows in the new one.
  Append(LogPath, log.Text.substr(log.RowEnds[1], log.RowEnds[3] - log.RowEnds[1]));
  std::filesystem::rename(LogPath, LogPath + ".1");
  Dir.Write("port-0.log", log.Text.substr(log.RowEnds[3]));
  {
    ChildProcess dustpub(Dustpub({"--exit-at-end"}));
    const ResultT result = dustpub.Finish(Deadline);
    EXPECT_EQ(result.ExitCode(), 0) << result.Err;
    EXPECT_EQ(result.Err, "dustpub: " + LogPath +
                              ".1: the log was rotated; publishing the rest of this file first\n"
                              "dustpub: " +
                              LogPath + ": replaced by a new file; reading that from the start\n");
  }
  ASSERT_TRUE(Subscriber->WaitForCount(State, 7, Deadline));
  EXPECT_EQ(TimesOf(Subscriber->Payloads(State)), log.Times);

  // The new file's position is kept: a second start sends nothing again.
  Append(LogPath, MakeLog(8).Text.substr(log.RowEnds.back()));
  ChildProcess again(Dustpub({"--exit-at-end"}));
  EXPECT_EQ(again.Finish(Deadline).ExitCode(), 0);
  ASSERT_TRUE(Subscriber->WaitForCount(State, 8, Deadline));
  EXPECT_EQ(TimesOf(Subscriber->Payloads(State)), MakeLog(8).Times);
}

// The indices look back twelve hours: a dustpub started again reads them
// back from the log, and its first row carries what a dustpub that never
// stopped gives it.
TEST_F(DustpubTest, ARestartedDustpubHasTheIndicesWithItsFirstRow) {
  const LogTextT log = MakeLog(12 * 12 + 1, {2024, 3, 5, 0, 0, 0});  // twelve hours, then one row
  const size_t twelveHours = log.RowEnds[143];
  const std::string expected = NeverStopped(log);

  Dir.Write("port-0.log", log.Text.substr(0, twelveHours));
  {
    ChildProcess dustpub(Dustpub({"--from-start", "--exit-at-end"}));
    ASSERT_EQ(dustpub.Finish(Deadline).ExitCode(), 0);
  }
  Append(LogPath, log.Text.substr(twelveHours));
  ChildProcess again(Dustpub({"--exit-at-end"}));
  const ResultT result = again.Finish(Deadline);
  EXPECT_EQ(result.ExitCode(), 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  ASSERT_TRUE(Subscriber->WaitForCount(State, log.RowEnds.size(), Deadline));
  EXPECT_EQ(Subscriber->Payloads(State).back(), expected);
}

// The log rotated twenty minutes before a restart: the hours before its
// first row are read back from the rotated file.
TEST_F(DustpubTest, ARestartedDustpubReadsTheIndicesBackFromTheRotatedLogToo) {
  const LogTextT log = MakeLog(12 * 12 + 1, {2024, 3, 5, 0, 0, 0});
  const size_t rotation = log.RowEnds[139];
  const size_t restart = log.RowEnds[143];
  const std::string expected = NeverStopped(log);

  Dir.Write("port-0.log", log.Text.substr(0, rotation));
  {
    ChildProcess dustpub(Dustpub({"--from-start"}));
    ASSERT_TRUE(SavedUpTo(rotation));
    std::filesystem::rename(LogPath, LogPath + ".1");
    Dir.Write("port-0.log", log.Text.substr(rotation, restart - rotation));
    ASSERT_TRUE(Subscriber->WaitForCount(State, 144, Deadline));
    ASSERT_TRUE(WaitUntil([&] { return SavedOffset(StatePath) == FileSize(LogPath); }, Deadline));
    dustpub.Signal(SIGTERM);
    ASSERT_EQ(dustpub.Finish().ExitCode(), 0);
  }
  Append(LogPath, log.Text.substr(restart));
  ChildProcess again(Dustpub({"--exit-at-end"}));
  const ResultT result = again.Finish(Deadline);
  EXPECT_EQ(result.ExitCode(), 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  ASSERT_TRUE(Subscriber->WaitForCount(State, log.RowEnds.size(), Deadline));
  EXPECT_EQ(Subscriber->Payloads(State).back(), expected);
}

class DustpubAuthTest : public DustpubTest {
protected:
  std::string BrokerConfig() override {
    LaunchT passwd;
    passwd.Argv = {"/usr/bin/mosquitto_passwd", "-b", "-c", Dir.Path("passwords"), "sensor", "right horse"};
    EXPECT_EQ(RunProcess(passwd).ExitCode(), 0);
    passwd.Argv = {"/usr/bin/mosquitto_passwd", "-b", Dir.Path("passwords"), "reader", "reading"};
    EXPECT_EQ(RunProcess(passwd).ExitCode(), 0);
    ReaderUser = "reader";
    ReaderPassword = "reading";
    return "allow_anonymous false\npassword_file " + Dir.Path("passwords") + "\n";
  }
  void SetUp() override {
    DUSTPUB_REQUIRE_PROGRAM("/usr/bin/mosquitto_passwd");
    DustpubTest::SetUp();
  }
};

TEST_F(DustpubAuthTest, GoodPasswordPublishesAndABadOneEndsWithOneClearLine) {
  Dir.Write("port-0.log", MakeLog(1).Text);
  chmod(Dir.Write("good", "right horse\n").c_str(), 0600);
  chmod(Dir.Write("bad", "wrong horse\n").c_str(), 0600);
  ChildProcess bad(Dustpub({"--username", "sensor", "--password-file", Dir.Path("bad")}));
  const ResultT refused = bad.Finish();
  EXPECT_EQ(refused.ExitCode(), 1);
  EXPECT_TRUE(
      std::regex_match(refused.Err, std::regex("dustpub: broker 127\\.0\\.0\\.1:\\d+: the broker refused "
                                               "(the user name or password|this client: not authorised)\n")))
      << refused.Err;

  ChildProcess good(Dustpub({"--username", "sensor", "--password-file", Dir.Path("good"), "--exit-at-end"}));
  const ResultT published = good.Finish();
  EXPECT_EQ(published.ExitCode(), 0) << published.Err;
  EXPECT_TRUE(Subscriber->WaitForCount(State, 1, Deadline));
}

// A broker whose listener for dustpub speaks TLS with a certificate made by
// the test, with two more listeners that show an expired certificate and a
// self-signed one; the subscriber reads on a plain listener beside them.
class DustpubTlsTest : public DustpubTest {
protected:
  void SetUp() override {
    DUSTPUB_REQUIRE_PROGRAM("/usr/bin/openssl");
    DustpubTest::SetUp();
  }
  void Openssl(std::vector<std::string> args) {
    LaunchT launch;
    launch.Argv = {"/usr/bin/openssl"};
    launch.Argv.insert(launch.Argv.end(), args.begin(), args.end());
    launch.Stdin = StdinKind::DevNull;
    const ResultT result = RunProcess(launch);
    ASSERT_EQ(result.ExitCode(), 0) << result.Err;
  }
  void MakeCa(const std::string& name) {
    Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             Dir.Path(name + ".key"), "-out", Dir.Path(name + ".crt"), "-days", "2", "-subj",
             "/CN=dustpub test " + name});
  }
  std::string BrokerConfig() override {
    MakeCa("ca");
    MakeCa("other-ca");
    Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             Dir.Path("server.key"), "-out", Dir.Path("server.csr"), "-subj", "/CN=127.0.0.1"});
    Dir.Write("server.ext", "subjectAltName=IP:127.0.0.1\n");
    // Valid for two days from now, and one that ended a day before it began.
    for (const std::string days : {"2", "-1"})
      Openssl({"x509", "-req", "-in", Dir.Path("server.csr"), "-CA", Dir.Path("ca.crt"), "-CAkey",
               Dir.Path("ca.key"), "-CAcreateserial", "-out",
               Dir.Path(days == "2" ? "server.crt" : "expired.crt"), "-days", days, "-extfile",
               Dir.Path("server.ext")});
    Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             Dir.Path("self.key"), "-out", Dir.Path("self.crt"), "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1"});
    // A client's certificate, for a listener that asks for one.
    Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             Dir.Path("client.key"), "-out", Dir.Path("client.csr"), "-subj", "/CN=dustpub"});
    Openssl({"x509", "-req", "-in", Dir.Path("client.csr"), "-CA", Dir.Path("ca.crt"), "-CAkey",
             Dir.Path("ca.key"), "-CAcreateserial", "-out", Dir.Path("client.crt"), "-days", "2"});
    chmod(Dir.Path("client.key").c_str(), 0600);
    PlainPort = FreeLoopbackPort();
    ClientCertPort = FreeLoopbackPort();
    ExpiredPort = FreeLoopbackPort();
    SelfSignedPort = FreeLoopbackPort();
    const auto tls = [&](const std::string& cert, const std::string& key) {
      return "cafile " + Dir.Path("ca.crt") + "\ncertfile " + Dir.Path(cert) + "\nkeyfile " + Dir.Path(key) +
             "\n";
    };
    const auto listener = [](int port) { return "listener " + std::to_string(port) + " 127.0.0.1\n"; };
    return "allow_anonymous true\n" + tls("server.crt", "server.key") + listener(ExpiredPort) +
           tls("expired.crt", "server.key") + listener(SelfSignedPort) + tls("self.crt", "self.key") +
           listener(ClientCertPort) + tls("server.crt", "server.key") + "require_certificate true\n" +
           listener(PlainPort);
  }
  bool BrokerTls() override { return true; }
  int SubscriberPort() override { return PlainPort; }
  int PlainPort = 0;
  int ClientCertPort = 0;
  int ExpiredPort = 0;
  int SelfSignedPort = 0;
};

TEST_F(DustpubTlsTest, TheRightCaPublishesAndEachRefusedCertificateEndsWithOneLineSayingWhy) {
  Dir.Write("port-0.log", MakeLog(1).Text);
  ChildProcess good(Dustpub({"--cafile", Dir.Path("ca.crt"), "--exit-at-end"}));
  const ResultT published = good.Finish(Deadline);
  EXPECT_EQ(published.ExitCode(), 0) << published.Err;
  EXPECT_EQ(published.Err, "");
  ASSERT_TRUE(Subscriber->WaitForCount(State, 1, Deadline));
  EXPECT_EQ(TimesOf(Subscriber->Payloads(State)), MakeLog(1).Times);

  const LogTextT two = MakeLog(2);
  Append(LogPath, two.Text.substr(two.RowEnds[0]));
  BrokerUrl = "mqtts://127.0.0.1:" + std::to_string(ClientCertPort);
  ChildProcess withCert(Dustpub({"--cafile", Dir.Path("ca.crt"), "--cert", Dir.Path("client.crt"), "--key",
                                 Dir.Path("client.key"), "--exit-at-end"}));
  const ResultT certified = withCert.Finish(Deadline);
  EXPECT_EQ(certified.ExitCode(), 0) << certified.Err;
  EXPECT_EQ(certified.Err, "");
  ASSERT_TRUE(Subscriber->WaitForCount(State, 2, Deadline));

  // Following, not a one-shot: retrying cannot help, so dustpub ends by
  // itself, saying what is wrong with the certificate.
  const std::string port = std::to_string(Broker->Port());
  const std::string refusedBy = "dustpub: broker 127.0.0.1:";
  const std::string failed = ": TLS with the broker failed: the broker's certificate: ";
  const struct {
    std::string Url;
    std::string CaFile;
    std::string Err;
  } refusals[] = {
      {"", Dir.Path("other-ca.crt"),
       refusedBy + port + failed +
           "self-signed certificate in certificate chain; it is not signed by a CA of " +
           Dir.Path("other-ca.crt") + "\n"},
      {"mqtts://127.0.0.1:" + std::to_string(SelfSignedPort), Dir.Path("ca.crt"),
       refusedBy + std::to_string(SelfSignedPort) + failed +
           "self-signed certificate; it is not signed by a CA of " + Dir.Path("ca.crt") + "\n"},
      {"mqtts://127.0.0.1:" + std::to_string(ExpiredPort), Dir.Path("ca.crt"),
       refusedBy + std::to_string(ExpiredPort) + failed + "certificate has expired\n"},
      {"mqtts://localhost:" + port, Dir.Path("ca.crt"),
       "dustpub: broker localhost:" + port + failed + "hostname mismatch; it is not made out to localhost\n"},
      {"", "",
       refusedBy + port + failed +
           "self-signed certificate in certificate chain; it is not signed by a CA of the system's (give "
           "--cafile)\n"},
      {"", Dir.Path("missing.crt"), "dustpub: " + Dir.Path("missing.crt") + ": No such file or directory\n"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.Url + " " + refusal.CaFile);
    BrokerUrl = refusal.Url;
    ChildProcess bad(Dustpub(refusal.CaFile.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"--cafile", refusal.CaFile}));
    const ResultT refused = bad.Finish(Deadline);
    EXPECT_EQ(refused.ExitCode(), 1);
    EXPECT_EQ(refused.Err, refusal.Err);
  }
}

TEST_F(DustpubTest, TheTextfilePassesPromtoolAndNodeExporterShowsItsGauges) {
  DUSTPUB_REQUIRE_PROGRAM("/usr/bin/promtool");
  DUSTPUB_REQUIRE_PROGRAM("/usr/bin/prometheus-node-exporter");
  const LogTextT log = MakeLog(36);  // three hours: the indices are known
  const size_t newest = log.RowEnds.size() - 1;
  Dir.Write("port-0.log", log.Text);
  std::filesystem::create_directories(Dir.Path("textfiles"));
  const std::string textfile = Dir.Path("textfiles/dust.prom");
  ChildProcess dustpub(Dustpub({"--from-start", "--exit-at-end", "--textfile", textfile}));
  const ResultT result = dustpub.Finish(Deadline);
  ASSERT_EQ(result.ExitCode(), 0) << result.Err;
  const std::string metrics = ReadFile(textfile);
  std::set<std::string> names;  // the textfile alone: no temporary is left beside it
  for (const auto& entry : std::filesystem::directory_iterator(Dir.Path("textfiles")))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"dust.prom"});

  LaunchT promtool;
  promtool.Argv = {"/usr/bin/promtool", "check", "metrics"};
  promtool.Input = metrics;
  const ResultT checked = RunProcess(promtool);
  EXPECT_EQ(checked.ExitCode(), 0) << checked.Out << checked.Err << metrics;
  EXPECT_EQ(checked.Out + checked.Err, "");  // lint findings are printed, not only failures

  const int port = FreeLoopbackPort();
  LaunchT exporter;
  exporter.Argv = {"/usr/bin/prometheus-node-exporter",
                   "--web.listen-address=127.0.0.1:" + std::to_string(port), "--collector.disable-defaults",
                   "--collector.textfile", "--collector.textfile.directory=" + Dir.Path("textfiles")};
  exporter.Stdin = StdinKind::DevNull;
  ChildProcess nodeExporter(exporter);  // killed when the test ends, also on failure
  ASSERT_TRUE(WaitUntil([&] { return Listening(port); }, Deadline)) << nodeExporter.Finish(1s).Err;
  const std::string page = HttpGet(port, "/metrics");
  EXPECT_NE(page.find("node_textfile_scrape_error 0"), std::string::npos) << page;
  // The newest row, by size and reading, its time and its indices.
  const size_t start = log.Text.rfind('\n', log.RowEnds[newest] - 3) + 1;
  std::istringstream values(log.Text.substr(start + 17, log.RowEnds[newest] - start - 19));
  unsigned pm1 = 0;
  unsigned pm25 = 0;
  values >> pm1 >> pm25;
  for (const std::string& sample :
       {"dustlog_pm_mass_concentration{reading=\"standard\",sensor=\"test\",size=\"1.0\"} " +
            std::to_string(pm1),
        "dustlog_pm_mass_concentration{reading=\"standard\",sensor=\"test\",size=\"2.5\"} " +
            std::to_string(pm25),
        std::string("dustlog_row_timestamp_seconds{sensor=\"test\"} 1.7096433e+09"),
        std::string("# TYPE dustlog_particles_per_deciliter gauge"),
        std::string("# TYPE dustlog_air_quality_index gauge")})
    EXPECT_NE(page.find(sample + "\n"), std::string::npos) << sample << "\n" << page;
  for (const char* scale : {"caqi", "us"})
    EXPECT_TRUE(std::regex_search(page, std::regex(std::string("\ndustlog_air_quality_index\\{scale=\"") +
                                                   scale + "\",sensor=\"test\"\\} \\d+\n")))
        << scale << "\n"
        << page;
}

TEST_F(DustpubTest, RowsReadWhileTheBrokerIsDownSurviveAKillOfDustpub) {
  const LogTextT log = MakeLog(6);
  Dir.Write("port-0.log", log.Text.substr(0, log.RowEnds[1]));
  {
    ChildProcess dustpub(Dustpub({"--from-start"}));
    ASSERT_TRUE(SavedUpTo(log.RowEnds[1]));
    Broker->Stop();
    Append(LogPath, log.Text.substr(log.RowEnds[1]));
    const auto size = static_cast<long long>(log.Text.size());
    ASSERT_TRUE(WaitUntil([&] { return ReadPosition(dustpub.Pid(), LogPath) >= size; }, Deadline));
    // Read but never acknowledged: the position stays before them, also
    // through the reconnection attempts of a few seconds.
    EXPECT_FALSE(
        WaitUntil([&] { return SavedOffset(StatePath) != static_cast<long long>(log.RowEnds[1]); }, 3s));
    dustpub.Signal(SIGKILL);
    dustpub.Finish();
  }
  Broker->Start();
  ChildProcess dustpub(Dustpub({"--exit-at-end"}));
  const ResultT result = dustpub.Finish(Deadline);
  EXPECT_EQ(result.ExitCode(), 0) << result.Err;
  // The restarted broker may hand the subscriber again what it had in flight.
  const auto firsts = [&] {
    std::vector<std::string> times;
    std::set<std::string> seen;
    for (const std::string& time : TimesOf(Subscriber->Payloads(State)))
      if (seen.insert(time).second) times.push_back(time);
    return times;
  };
  EXPECT_TRUE(WaitUntil([&] { return firsts().size() >= log.Times.size(); }, Deadline));
  EXPECT_EQ(firsts(), log.Times);
}

// The log changed in the ways rotation tools and people change it, while
// dustpub runs or while it is stopped; then more rows, and a restart.
struct LogChangeT {
  const char* Name;
  bool WhileStopped;
  // While stopped, after the two rows published: the rows written before
  // the change, and those the change puts in the log (more or fewer than
  // the position's two).
  size_t Before = 0;
  size_t After = 5;
  const char* Messages = "";  // what the restart says, LOG for the log's path
};

void PrintTo(const LogChangeT& change, std::ostream* out) {
  *out << change.Name << (change.WhileStopped ? " while stopped" : " while running");
  if (change.WhileStopped) *out << ", " << change.Before << " rows before, " << change.After << " after";
}

class DustpubRestart : public DustpubTest, public testing::WithParamInterface<LogChangeT> {
protected:
  // Puts text under the log's name in the way of the case.
  void Change(const std::string& how, const std::string& text, pid_t follower = -1) {
    if (how == "rename-and-create") {
      std::filesystem::rename(LogPath, LogPath + ".1");
      Dir.Write("port-0.log", text);
    } else if (how == "copy-and-truncate") {
      std::filesystem::copy_file(LogPath, LogPath + ".1");
      std::filesystem::resize_file(LogPath, 0);
      Append(LogPath, text);
    } else if (how == "remove-and-create") {
      std::filesystem::remove(LogPath);
      // dustpub lets the removed file go before the new one comes: the new
      // one is met as a log that appears, not as a replacement.
      if (follower > 0) {
        EXPECT_TRUE(WaitUntil([&] { return !HoldsDeleted(follower, LogPath); }, Deadline));
      }
      Dir.Write("port-0.log", text);
    } else {  // truncate-then-grow: same file, cut and written past the old position
      std::filesystem::resize_file(LogPath, 0);
      Append(LogPath, text);
    }
  }
};

TEST_P(DustpubRestart, EveryRowArrivesOnceInOrderAndThePositionStaysInTheFile) {
  const LogChangeT change = GetParam();
  const LogTextT log = MakeLog(9);
  // Rows from up to before to.
  const auto rows = [&](size_t from, size_t to) {
    return log.Text.substr(log.RowEnds[from - 1], log.RowEnds[to - 1] - log.RowEnds[from - 1]);
  };
  Dir.Write("port-0.log", log.Text.substr(0, log.RowEnds[1]));
  {
    ChildProcess dustpub(Dustpub({"--from-start"}));
    ASSERT_TRUE(SavedUpTo(log.RowEnds[1]));
    if (!change.WhileStopped) {
      Change(change.Name, rows(2, 7), dustpub.Pid());
      ASSERT_TRUE(Subscriber->WaitForCount(State, 7, Deadline));
      ASSERT_TRUE(WaitUntil([&] { return SavedOffset(StatePath) == FileSize(LogPath); }, Deadline));
    }
    dustpub.Signal(SIGTERM);
    const ResultT result = dustpub.Finish();
    ASSERT_EQ(result.ExitCode(), 0) << result.Err;
  }
  size_t written = 7;
  if (change.WhileStopped) {
    const size_t changeAt = 2 + change.Before;
    written = changeAt + change.After;
    Append(LogPath, rows(2, changeAt));
    Change(change.Name, rows(changeAt, written));
  }
  Append(LogPath, rows(written, 9));

  ChildProcess dustpub(Dustpub({"--exit-at-end"}));
  const ResultT result = dustpub.Finish(Deadline);
  EXPECT_EQ(result.ExitCode(), 0) << result.Err;
  EXPECT_EQ(result.Err, std::regex_replace(change.Messages, std::regex("LOG"), LogPath));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 9, Deadline));
  EXPECT_EQ(TimesOf(Subscriber->Payloads(State)), log.Times);
  EXPECT_EQ(SavedOffset(StatePath), FileSize(LogPath));
}

// Rotated while stopped: the rest of the rotated file, then the new one.
constexpr const char* RotatedFirst =
    "dustpub: LOG.1: the log was rotated; publishing the rest of this file first\n"
    "dustpub: LOG: replaced by a new file; reading that from the start\n";

INSTANTIATE_TEST_SUITE_P(
    Changes, DustpubRestart,
    testing::Values(LogChangeT{"rename-and-create", false}, LogChangeT{"copy-and-truncate", false},
                    LogChangeT{"remove-and-create", false},
                    LogChangeT{
                        "truncate-then-grow", true, 0, 5,
                        "dustpub: LOG: changed before the saved position; publishing it from its start\n"},
                    LogChangeT{"rename-and-create", true, 2, 1, RotatedFirst},
                    LogChangeT{"copy-and-truncate", true, 0, 5, RotatedFirst},
                    LogChangeT{"copy-and-truncate", true, 2, 1, RotatedFirst},
                    LogChangeT{"copy-and-truncate", true, 2, 3, RotatedFirst}),
    [](const testing::TestParamInfo<LogChangeT>& info) {
      const LogChangeT& change = info.param;
      std::string name = change.Name;
      if (change.WhileStopped)
        name += "WhileStopped" + std::to_string(change.Before) + "Before" + std::to_string(change.After) +
                "After";
      std::erase(name, '-');
      return name;
    });

// The next day's rows written over the log in place, to the same length,
// while dustpub is stopped and while it follows the log: rows end alike
// ("...     1     0"), so only their time stamps tell them from the rows
// published.
TEST_F(DustpubTest, ALogRewrittenInPlaceWithTheNextDaysRowsIsPublishedAgain) {
  const std::vector<LogTextT> days = {MakeLog(9), MakeLog(9, {2024, 3, 6, 10, 0, 0}),
                                      MakeLog(9, {2024, 3, 7, 10, 0, 0})};
  ASSERT_EQ(days[1].Text.size(), days[0].Text.size());
  ASSERT_EQ(days[2].Text.size(), days[0].Text.size());
  const auto overwrite = [&](const LogTextT& day) {
    std::fstream(LogPath, std::ios::binary | std::ios::in | std::ios::out) << day.Text;
    ASSERT_EQ(FileSize(LogPath), static_cast<long long>(day.Text.size()));
  };
  Dir.Write("port-0.log", days[0].Text);
  {
    ChildProcess dustpub(Dustpub({"--from-start", "--exit-at-end"}));
    ASSERT_EQ(dustpub.Finish(Deadline).ExitCode(), 0);
  }
  overwrite(days[1]);
  {
    ChildProcess dustpub(Dustpub({"--exit-at-end"}));
    const ResultT result = dustpub.Finish(Deadline);
    EXPECT_EQ(result.ExitCode(), 0) << result.Err;
    EXPECT_EQ(result.Err,
              "dustpub: " + LogPath + ": changed before the saved position; publishing it from its start\n");
  }
  ASSERT_TRUE(Subscriber->WaitForCount(State, 18, Deadline));
  EXPECT_EQ(TimesOf(Slice(Subscriber->Payloads(State), 9, 18)), days[1].Times);

  ChildProcess dustpub(Dustpub({}));
  // Past its start (two runs said online and offline): following the log.
  ASSERT_TRUE(Subscriber->WaitForCount(Availability, 5, Deadline));
  overwrite(days[2]);
  ASSERT_TRUE(Subscriber->WaitForCount(State, 27, Deadline));
  EXPECT_EQ(TimesOf(Slice(Subscriber->Payloads(State), 18, 27)), days[2].Times);
  dustpub.Signal(SIGTERM);
  const ResultT result = dustpub.Finish();
  EXPECT_EQ(result.ExitCode(), 0);
  EXPECT_EQ(result.Err, "dustpub: " + LogPath + ": truncated; reading it from the start\n");
}

// Each save is a new file renamed into place: a reader sees the old text or
// the new, never a part, and a crash mid-write cannot damage it.
TEST_F(DustpubTest, StateAndTextfileAreReplacedWholeOnEverySave) {
  const LogTextT log = MakeLog(8);
  Dir.Write("port-0.log", log.Text.substr(0, log.RowEnds[0]));
  const std::string textfile = Dir.Path("dust.prom");
  ChildProcess dustpub(Dustpub({"--from-start", "--textfile", textfile}));
  ASSERT_TRUE(SavedUpTo(log.RowEnds[0]));

  std::vector<std::string> partial;
  // Stopped and joined when it goes, also when an assertion ends the test.
  std::jthread reader([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      for (const std::string& path : {StatePath, textfile}) {
        const std::string text = ReadFile(path);
        const bool whole =
            path == StatePath
                ? text.starts_with("dustpub position") && text.ends_with("\n")
                : text.find("\ndustlog_row_timestamp_seconds{") != std::string::npos && text.ends_with("\n");
        if (!text.empty() && !whole) partial.push_back(text);
      }
    }
  });
  const auto inode = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  ASSERT_TRUE(WaitUntil([&] { return inode(textfile) != 0; }, Deadline));
  // A file system may hand a freed inode out again, but never the one of
  // the file that a rename is replacing.
  ino_t stateInode = inode(StatePath);
  ino_t textfileInode = inode(textfile);
  for (size_t row = 1; row < log.RowEnds.size(); ++row) {
    Append(LogPath, log.Text.substr(log.RowEnds[row - 1], log.RowEnds[row] - log.RowEnds[row - 1]));
    ASSERT_TRUE(SavedUpTo(log.RowEnds[row]));
    EXPECT_NE(inode(StatePath), stateInode) << "the state was rewritten in place";
    ASSERT_TRUE(WaitUntil([&] { return inode(textfile) != textfileInode; }, Deadline))
        << "the textfile was rewritten in place";
    stateInode = inode(StatePath);
    textfileInode = inode(textfile);
  }
  reader.request_stop();
  reader.join();
  EXPECT_EQ(partial, std::vector<std::string>{});
}

// A broker that drops every connection is tried again ever more slowly:
// after 0, 1 and 3 seconds, and then only at 7.
TEST_F(DustpubTest, ReconnectPausesGrow) {
  Dir.Write("port-0.log", MakeLog(1).Text);
  BareListener dropping;
  BrokerUrl = "mqtt://127.0.0.1:" + std::to_string(dropping.Port());
  ChildProcess dustpub(Dustpub({}));
  const int attempts = dropping.CountConnections(6500ms);
  EXPECT_GE(attempts, 2);
  EXPECT_LE(attempts, 3);
}

// A one-shot replay with no broker to take the rows ends by itself, and says so.
TEST_F(DustpubTest, ExitAtEndGivesUpOnABrokerThatNeverAnswers) {
  Dir.Write("port-0.log", MakeLog(1).Text);
  BareListener silent;  // accepts into its queue, never answers
  for (const int port : {silent.Port(), FreeLoopbackPort()}) {
    BrokerUrl = "mqtt://127.0.0.1:" + std::to_string(port);
    ChildProcess dustpub(Dustpub({"--exit-at-end", "--give-up-after", "2"}));
    const ResultT result = dustpub.Finish(Deadline);
    EXPECT_EQ(result.ExitCode(), 1) << result.Err;
    EXPECT_TRUE(
        std::regex_search(result.Err, std::regex("dustpub: broker 127\\.0\\.0\\.1:" + std::to_string(port) +
                                                 ": not connected for 2 seconds; giving up\n$")))
        << result.Err;
  }
}

// A damaged or deleted state never costs a row: the position saved before it
// is used, and with none the whole log is published.
TEST_F(DustpubTest, ADamagedStateFallsBackToTheOneBeforeItOrToTheLogsStart) {
  const LogTextT log = MakeLog(5);
  const struct {
    const char* Damage;
    bool KeepBackup;
  } cases[] = {{"garbage", true}, {"", true},         {"cut", true},
               {"deleted", true}, {"garbage", false}, {"cut", false}};
  for (const auto& damage : cases) {
    SCOPED_TRACE(std::string(damage.Damage) + (damage.KeepBackup ? " with backup" : " alone"));
    std::filesystem::remove(StatePath);
    std::filesystem::remove(StatePath + ".bak");
    Dir.Write("port-0.log", log.Text.substr(0, log.RowEnds[0]));
    ChildProcess first(Dustpub({"--from-start", "--exit-at-end"}));
    ASSERT_EQ(first.Finish(Deadline).ExitCode(), 0);
    Append(LogPath, log.Text.substr(log.RowEnds[0], log.RowEnds[2] - log.RowEnds[0]));
    ChildProcess second(Dustpub({"--exit-at-end"}));
    ASSERT_EQ(second.Finish(Deadline).ExitCode(), 0);
    ASSERT_EQ(SavedOffset(StatePath), static_cast<long long>(log.RowEnds[2]));
    // The position before the last save: after the first row or the second.
    const long long backup = SavedOffset(StatePath + ".bak");
    ASSERT_TRUE(backup == static_cast<long long>(log.RowEnds[0]) ||
                backup == static_cast<long long>(log.RowEnds[1]))
        << backup;

    Append(LogPath, log.Text.substr(log.RowEnds[2]));
    const std::string state = ReadFile(StatePath);
    const std::string damaged = std::string(damage.Damage) == "garbage" ? "\x7f"
                                                                          "ELF\x02\x01\x01"
                                : std::string(damage.Damage) == "cut"   ? state.substr(0, state.size() - 5)
                                                                        : "";
    const bool deleted = std::string(damage.Damage) == "deleted";
    if (deleted)
      std::filesystem::remove(StatePath);
    else
      Dir.Write("state/dustpub.state", damaged);
    if (!damage.KeepBackup) std::filesystem::remove(StatePath + ".bak");
    const size_t before = Subscriber->Payloads(State).size();
    ChildProcess third(Dustpub({"--exit-at-end"}));
    const ResultT result = third.Finish(Deadline);
    EXPECT_EQ(result.ExitCode(), 0) << result.Err;
    const size_t from = !damage.KeepBackup ? 0 : backup == static_cast<long long>(log.RowEnds[0]) ? 1 : 2;
    EXPECT_EQ(result.Err, damage.KeepBackup
                              ? "dustpub: " + StatePath + (deleted ? ": missing" : ": not a saved position") +
                                    "; using the one before it, " + StatePath + ".bak\n"
                              : "dustpub: " + StatePath + ": not a saved position, and no usable " +
                                    StatePath + ".bak; publishing " + LogPath + " from its start\n");
    ASSERT_TRUE(Subscriber->WaitForCount(State, before + 5 - from, Deadline));
    const std::vector<std::string> payloads = Subscriber->Payloads(State);
    EXPECT_EQ(TimesOf(Slice(payloads, before, payloads.size())), Slice(log.Times, from, 5));
    EXPECT_EQ(SavedOffset(StatePath), static_cast<long long>(log.Text.size()));
  }
}

TEST_F(DustpubTest, ASecondDustpubOnOneStateEndsAtOnceNamingTheFirst) {
  Dir.Write("port-0.log", MakeLog(1).Text);
  ChildProcess first(Dustpub({}));
  ASSERT_TRUE(Subscriber->WaitForCount(State, 1, Deadline));
  ChildProcess second(Dustpub({}));
  const ResultT result = second.Finish(Deadline);
  EXPECT_EQ(result.ExitCode(), 1);
  EXPECT_EQ(result.Err, "dustpub: " + StatePath + ": in use by another dustpub (process " +
                            std::to_string(first.Pid()) + ")\n");
  EXPECT_TRUE(first.StillRunningAfter(0ms));
  EXPECT_EQ(Subscriber->Payloads(State).size(), 1u);
}

// Links planted by whoever else may write to the state's directory, at the
// names dustpub once wrote its temporaries under and at its lock: dustpub
// writes through none of them, and refuses the lock.
TEST_F(DustpubTest, LinksPlantedBesideTheStateAreNeverWrittenThrough) {
  Dir.Write("port-0.log", MakeLog(2).Text);
  const std::string victim = Dir.Write("victim", "precious\n");
  const std::string textfile = Dir.Path("state/dust.prom");
  std::filesystem::create_directories(Dir.Path("state"));
  for (const std::string& name :
       {StatePath + ".tmp", StatePath + ".bak.tmp", textfile + ".tmp", StatePath + ".lock"})
    ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0) << name;

  ChildProcess refused(Dustpub({"--from-start", "--exit-at-end", "--textfile", textfile}));
  const ResultT result = refused.Finish(Deadline);
  EXPECT_EQ(result.ExitCode(), 1);
  EXPECT_EQ(result.Err, "dustpub: " + StatePath + ".lock: a symbolic link, not a lock file: remove it\n");

  std::filesystem::remove(StatePath + ".lock");
  for (int run = 0; run < 2; ++run) {
    ChildProcess dustpub(Dustpub({"--from-start", "--exit-at-end", "--textfile", textfile}));
    const ResultT published = dustpub.Finish(Deadline);
    EXPECT_EQ(published.ExitCode(), 0) << published.Err;
  }
  EXPECT_EQ(ReadFile(victim), "precious\n");
  EXPECT_TRUE(ReadFile(StatePath).starts_with("dustpub position"));
  EXPECT_TRUE(Subscriber->WaitForCount(State, 2, Deadline));
}

// Without a place for the position, every row published would be
// published again at the next start: nothing is published. Both states
// fail for root too: one in a directory nobody can write, where even the
// lock cannot be made, and one whose lock can be taken but whose name
// leaves no room for the temporary a save writes first (".NAME.XXXXXX",
// longer than a name may be), which only a trial save finds before rows go out.
TEST_F(DustpubTest, AStateThatCannotBeSavedEndsDustpubBeforeItPublishes) {
  Dir.Write("port-0.log", MakeLog(3).Text);
  constexpr size_t LongestName = 255;  // NAME_MAX of Linux's file systems
  const std::string longName = std::string(LongestName - 6, 's');
  ASSERT_LE((longName + ".lock").size(), LongestName);
  for (const std::string& state : {std::string("/proc/dustpub-test.state"), Dir.Path("state/" + longName)}) {
    SCOPED_TRACE(state);
    StatePath = state;
    ChildProcess dustpub(Dustpub({"--from-start", "--exit-at-end"}));
    const ResultT result = dustpub.Finish(Deadline);
    EXPECT_EQ(result.ExitCode(), 1);
    EXPECT_TRUE(std::regex_match(
        result.Err, std::regex("dustpub: " + std::regex_replace(state, std::regex("[.]"), "\\.") +
                               "(\\.\\w+)?: [^\n]+\n")))
        << result.Err;
    EXPECT_FALSE(Subscriber->WaitForCount(State, 1, 1s));
  }
}

// A broker of a few lines, for what mosquitto here does not do: it answers
// each connection as scripted and hands back the packets it received.
class ScriptedBroker {
public:
  int Port() const { return Listener.Port(); }
  // Accepts the next connection and reads its CONNECT; false on none.
  bool Accept(std::chrono::milliseconds deadline) {
    if (Connection >= 0) close(Connection);
    Connection = Listener.AcceptOne(deadline);
    return Connection >= 0 && (ReadPacket(deadline) >> 4) == ConnectType;
  }
  // The protocol level of the last CONNECT: 4 for MQTT 3.1.1, 5 for MQTT 5.
  int ProtocolLevel() const { return Body.size() > 6 ? static_cast<unsigned char>(Body[6]) : -1; }
  void Send(const std::string& bytes) const {
    EXPECT_EQ(write(Connection, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The type and flags byte of the next packet, or -1 at the deadline.
  int ReadPacket(std::chrono::milliseconds deadline) {
    const auto byte = [&]() -> int {
      pollfd fd{Connection, POLLIN, 0};
      unsigned char value = 0;
      if (poll(&fd, 1, static_cast<int>(deadline.count())) <= 0 || read(Connection, &value, 1) != 1)
        return -1;
      return value;
    };
    const int type = byte();
    size_t length = 0;
    for (int shift = 0, next = 0x80; type >= 0 && (next & 0x80) != 0; shift += 7) {
      next = byte();
      if (next < 0) return -1;
      length |= static_cast<size_t>(next & 0x7f) << shift;
    }
    Body.clear();
    while (type >= 0 && Body.size() < length) {
      const int next = byte();
      if (next < 0) return -1;
      Body.push_back(static_cast<char>(next));
    }
    return type;
  }
  ~ScriptedBroker() {
    if (Connection >= 0) close(Connection);
  }

  static constexpr int ConnectType = 1;
  static constexpr int PublishType = 3;

private:
  BareListener Listener;
  int Connection = -1;
  std::string Body;
};

// MQTT 5 says why a broker ends a session: another connection with the same
// client id (two dustpubs for one sensor) is said in one line. A broker of
// MQTT 3.1.1 only, which refuses the version, is spoken to in that.
TEST_F(DustpubTest, ABrokerOfMqtt311IsUsedAndATakenOverSessionIsNamed) {
  using namespace std::string_literals;
  Dir.Write("port-0.log", MakeLog(1).Text);
  ScriptedBroker broker;
  BrokerUrl = "mqtt://127.0.0.1:" + std::to_string(broker.Port());
  ChildProcess dustpub(Dustpub({}));

  ASSERT_TRUE(broker.Accept(Deadline));
  EXPECT_EQ(broker.ProtocolLevel(), 5);
  broker.Send("\x20\x02\x00\x01"s);  // CONNACK of 3.1.1: unacceptable protocol version
  ASSERT_TRUE(broker.Accept(Deadline));
  EXPECT_EQ(broker.ProtocolLevel(), 4);
  broker.Send("\x20\x02\x00\x00"s);  // accepted
  EXPECT_EQ(broker.ReadPacket(Deadline) >> 4, ScriptedBroker::PublishType);

  // Now as a broker of MQTT 5 (a new dustpub), which then hands the session to another.
  dustpub.Signal(SIGKILL);
  dustpub.Finish();
  ChildProcess second(Dustpub({}));
  ASSERT_TRUE(broker.Accept(Deadline));
  EXPECT_EQ(broker.ProtocolLevel(), 5);
  broker.Send("\x20\x03\x00\x00\x00"s);  // CONNACK, success, no properties
  EXPECT_EQ(broker.ReadPacket(Deadline) >> 4, ScriptedBroker::PublishType);
  broker.Send("\xe0\x02\x8e\x00"s);      // DISCONNECT: session taken over
  ASSERT_TRUE(broker.Accept(Deadline));  // tried again
  second.Signal(SIGTERM);
  const ResultT result = second.Finish();
  EXPECT_EQ(result.Err, "dustpub: broker 127.0.0.1:" + std::to_string(broker.Port()) +
                            ": ended the session: another connection took over the client id dustpub-test; "
                            "trying again, at least once a minute\n");
}

TEST_F(DustpubTest, AUsageErrorIsOneLineAndAnEmptyOpenOrSharedFileIsNamed) {
  LaunchT launch = Dustpub({"--no-such-option"});
  const ResultT usage = RunProcess(launch);
  EXPECT_EQ(usage.ExitCode(), 2);
  EXPECT_TRUE(std::regex_match(usage.Err, std::regex("dustpub: [^\n]*--no-such-option[^\n]*\n"
                                                     "Run 'dustpub --help' for the options\\.\n")))
      << usage.Err;
  EXPECT_EQ(usage.Out, "");

  // The log's directory cannot be watched: a plain file stands where it would be.
  LogPath = Dir.Write("plain", "") + "/port-0.log";
  const ResultT unwatchable = RunProcess(Dustpub({}));
  EXPECT_EQ(unwatchable.ExitCode(), 1);
  EXPECT_EQ(unwatchable.Err, "dustpub: " + Dir.Path("plain") + ": " + std::strerror(ENOTDIR) + "\n");
  LogPath = Dir.Path("port-0.log");

  Dir.Write("port-0.log", MakeLog(1).Text);
  const std::string password = Dir.Write("password", "\n");
  chmod(password.c_str(), 0600);
  const ResultT empty = RunProcess(Dustpub({"--username", "sensor", "--password-file", password}));
  EXPECT_EQ(empty.ExitCode(), 1);
  EXPECT_EQ(empty.Err, "dustpub: " + password + ": empty: the password is its first line\n");

  const auto tooOpen = [](const std::string& secret) {
    return "dustpub: " + secret +
           ": permissions 0644 are too open for a secret, other users may read or change it; chmod 600 " +
           secret + "\n";
  };
  chmod(password.c_str(), 0644);
  const ResultT open = RunProcess(Dustpub({"--username", "sensor", "--password-file", password}));
  EXPECT_EQ(open.ExitCode(), 1);
  EXPECT_EQ(open.Err, tooOpen(password));

  // Where others may write, as the state's directory here.
  std::filesystem::create_directories(Dir.Path("state"));
  chmod(Dir.Path("state").c_str(), 0777);
  const ResultT shared = RunProcess(Dustpub({}));
  EXPECT_EQ(shared.ExitCode(), 1);
  EXPECT_TRUE(std::regex_match(shared.Err, std::regex("dustpub: " + Dir.Path("state") +
                                                      ": other users may write to this directory[^\n]*\n")))
      << shared.Err;

  // Each of these ends dustpub before it would connect: the brokers here
  // are no machine's (TEST-NET-1). A private key is a secret as the password
  // is; the textfile's directory is refused as the state's, after the
  // warning that the password would cross the network unencrypted.
  const std::string key = Dir.Write("client.key", "");
  chmod(key.c_str(), 0644);
  BrokerUrl = "mqtts://192.0.2.1";
  const ResultT openKey = RunProcess(Dustpub({"--cert", Dir.Write("client.crt", ""), "--key", key}));
  EXPECT_EQ(openKey.ExitCode(), 1);
  EXPECT_EQ(openKey.Err, tooOpen(key));

  const std::string secret = Dir.Write("secret", "right horse\n");
  chmod(secret.c_str(), 0600);
  const std::string textfiles = Dir.Path("textfiles");
  std::filesystem::create_directories(textfiles);
  chmod(textfiles.c_str(), 0777);
  BrokerUrl = "mqtt://192.0.2.1";
  const ResultT sharedTextfile = RunProcess(
      Dustpub({"--username", "sensor", "--password-file", secret, "--textfile", textfiles + "/dust.prom"}));
  EXPECT_EQ(sharedTextfile.ExitCode(), 1);
  EXPECT_EQ(sharedTextfile.Err,
            "dustpub: broker 192.0.2.1:1883: the user name and password cross the network unencrypted over "
            "mqtt://; use mqtts:// to protect them\ndustpub: " +
                textfiles +
                ": other users may write to this directory (mode 0777) and so remove or replace " +
                textfiles + "/dust.prom; chmod go-w " + textfiles + ", or choose another\n");
  BrokerUrl.clear();

  // Sticky, as /tmp: let be while dustpub's files there are its own; a lock
  // of another user's (which only root can make) is refused.
  chmod(Dir.Path("state").c_str(), 01777);
  const std::string lock = Dir.Write("state/dustpub.state.lock", "");
  if (chown(lock.c_str(), 65534, 65534) == 0) {
    const ResultT foreign = RunProcess(Dustpub({"--exit-at-end"}));
    EXPECT_EQ(foreign.ExitCode(), 1);
    EXPECT_EQ(foreign.Err,
              "dustpub: " + lock +
                  ": owned by another user (uid 65534) in a directory others may write to; remove "
                  "it, or choose another directory\n");
  }
}

}  // namespace

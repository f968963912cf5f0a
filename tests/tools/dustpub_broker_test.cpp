// dustpub against a real mosquitto: each test starts its own broker on a
// free loopback port and reads what arrives with a subscriber of its own.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "fixture_log.h"
#include "mqtt_services.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr auto Deadline = 20s;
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

// The payload, key by key and in order, against the row's own text.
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
  EXPECT_EQ(payload, expected + "}");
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
    launch.Argv.insert(launch.Argv.end(), {"--broker", Broker->Url(), "--topic", Prefix, "--sensor", "test",
                                           "--state", StatePath});
    launch.Argv.insert(launch.Argv.end(), options.begin(), options.end());
    launch.Argv.push_back(LogPath);
    launch.Stdin = StdinKind::DevNull;
    launch.Env = {{"TZ", "UTC"}};
    return launch;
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
  std::unique_ptr<MosquittoBroker> Broker;
  std::unique_ptr<TestSubscriber> Subscriber;
};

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
  ASSERT_TRUE(WaitUntil([&] { return configs().size() == 12; }, Deadline));
  for (const MessageT& message : Subscriber->Messages()) {
    if (!message.Topic.starts_with("homeassistant/")) continue;
    const nlohmann::json config = nlohmann::json::parse(message.Payload);
    for (const char* key : {"name", "unique_id", "state_topic", "value_template", "availability_topic",
                            "state_class", "expire_after", "device", "unit_of_measurement"})
      EXPECT_TRUE(config.contains(key)) << key << " in " << message.Payload;
    EXPECT_EQ(config.at("state_topic"), State);
    EXPECT_EQ(config.at("availability_topic"), Availability);
  }
  Subscriber->Publish("homeassistant/status", "online");
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto seen = configs();
        return seen.size() == 12 &&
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
    ASSERT_TRUE(Subscriber->WaitForCount(State, rows / 2, Deadline));
    dustpub.Signal(SIGKILL);
    dustpub.Finish();
    const std::string text = ReadFile(StatePath);
    savedAtKill = std::stoull(text.substr(text.find("\noffset ") + 8));
  }
  ChildProcess dustpub(Dustpub({"--exit-at-end"}));
  const ResultT result = dustpub.Finish(Deadline);
  EXPECT_EQ(result.ExitCode(), 0) << result.Err;
  ASSERT_TRUE(Subscriber->WaitForCount(State, rows, Deadline));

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
  Dir.Write("good", "right horse\n");
  Dir.Write("bad", "wrong horse\n");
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
// the test; the subscriber reads on a plain listener beside it.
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
    Openssl({"x509", "-req", "-in", Dir.Path("server.csr"), "-CA", Dir.Path("ca.crt"), "-CAkey",
             Dir.Path("ca.key"), "-CAcreateserial", "-out", Dir.Path("server.crt"), "-days", "2", "-extfile",
             Dir.Path("server.ext")});
    PlainPort = FreeLoopbackPort();
    return "allow_anonymous true\ncafile " + Dir.Path("ca.crt") + "\ncertfile " + Dir.Path("server.crt") +
           "\nkeyfile " + Dir.Path("server.key") + "\nlistener " + std::to_string(PlainPort) + " 127.0.0.1\n";
  }
  bool BrokerTls() override { return true; }
  int SubscriberPort() override { return PlainPort; }
  int PlainPort = 0;
};

TEST_F(DustpubTlsTest, TheRightCaPublishesAndAWrongOrMissingOneEndsWithOneClearLine) {
  Dir.Write("port-0.log", MakeLog(1).Text);
  ChildProcess good(Dustpub({"--cafile", Dir.Path("ca.crt"), "--exit-at-end"}));
  const ResultT published = good.Finish(Deadline);
  EXPECT_EQ(published.ExitCode(), 0) << published.Err;
  EXPECT_EQ(published.Err, "");
  ASSERT_TRUE(Subscriber->WaitForCount(State, 1, Deadline));
  EXPECT_EQ(TimesOf(Subscriber->Payloads(State)), MakeLog(1).Times);

  // Following, not a one-shot: retrying cannot help, so dustpub ends by itself.
  const struct {
    std::string CaFile;
    std::string Err;
  } refusals[] = {
      {Dir.Path("other-ca.crt"),
       "dustpub: broker 127\\.0\\.0\\.1:\\d+: TLS with the broker failed: .*certificate verify failed.*\n"},
      {Dir.Path("missing.crt"), "dustpub: " + Dir.Path("missing.crt") + ": No such file or directory\n"},
  };
  for (const auto& refusal : refusals) {
    ChildProcess bad(Dustpub({"--cafile", refusal.CaFile}));
    const ResultT refused = bad.Finish(Deadline);
    EXPECT_EQ(refused.ExitCode(), 1) << refusal.CaFile;
    EXPECT_TRUE(std::regex_match(refused.Err, std::regex(refusal.Err))) << refused.Err;
  }
}

TEST_F(DustpubTest, TheTextfilePassesPromtoolAndNodeExporterShowsItsGauges) {
  DUSTPUB_REQUIRE_PROGRAM("/usr/bin/promtool");
  DUSTPUB_REQUIRE_PROGRAM("/usr/bin/prometheus-node-exporter");
  const LogTextT log = MakeLog(3);
  Dir.Write("port-0.log", log.Text);
  std::filesystem::create_directories(Dir.Path("textfiles"));
  const std::string textfile = Dir.Path("textfiles/dust.prom");
  ChildProcess dustpub(Dustpub({"--from-start", "--exit-at-end", "--textfile", textfile}));
  const ResultT result = dustpub.Finish(Deadline);
  ASSERT_EQ(result.ExitCode(), 0) << result.Err;
  const std::string metrics = ReadFile(textfile);
  EXPECT_FALSE(std::filesystem::exists(textfile + ".tmp"));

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
  // The newest row (the third), by size and reading, and its time.
  const size_t start = log.Text.rfind('\n', log.RowEnds[2] - 3) + 1;
  std::istringstream values(log.Text.substr(start + 17, log.RowEnds[2] - start - 19));
  unsigned pm1 = 0;
  unsigned pm25 = 0;
  values >> pm1 >> pm25;
  for (const std::string& sample :
       {"dustlog_pm_mass_concentration{reading=\"standard\",sensor=\"test\",size=\"1.0\"} " +
            std::to_string(pm1),
        "dustlog_pm_mass_concentration{reading=\"standard\",sensor=\"test\",size=\"2.5\"} " +
            std::to_string(pm25),
        std::string("dustlog_row_timestamp_seconds{sensor=\"test\"} 1.7096334e+09"),
        std::string("# TYPE dustlog_particles_per_deciliter gauge")})
    EXPECT_NE(page.find(sample + "\n"), std::string::npos) << sample << "\n" << page;
}

}  // namespace

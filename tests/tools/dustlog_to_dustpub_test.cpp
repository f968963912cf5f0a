// dustlog, under libfaketime at 100x against dustsim, appends its rows to a
// log; dustpub follows the log and a subscriber reads what the broker got.
// A row every virtual five minutes is one every 3 s.

#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "dustlog_output.h"
#include "mqtt_services.h"
#include "sensor_sim.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t RowsWanted = 3;
const std::string Prefix = "dustlog/e2e";

// Each row dustlog printed, as the JSON dustpub should publish for it under TZ=UTC.
std::vector<nlohmann::json> RowsOf(const std::string& log) {
  static const std::regex Row(R"((\d\d)-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)((?: +\d+){12})\r)");
  static const char* const Keys[] = {"pm1_0",   "pm2_5",   "pm10",    "pm1_0_env", "pm2_5_env", "pm10_env",
                                     "gt0_3um", "gt0_5um", "gt1_0um", "gt2_5um",   "gt5_0um",   "gt10um"};
  std::vector<nlohmann::json> rows;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, Row)) continue;
    nlohmann::json row;
    row["time"] = "20" + m[1].str() + "-" + m[2].str() + "-" + m[3].str() + "T" + m[4].str() + ":" +
                  m[5].str() + ":" + m[6].str() + "+00:00";
    std::istringstream values(m[7].str());
    for (const char* key : Keys) {
      unsigned value = 0;
      values >> value;
      row[key] = value;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(DustlogToDustpub, TheSubscriberGetsTheRowsDustlogPrinted) {
  DUSTPUB_REQUIRE_PROGRAM("/usr/sbin/mosquitto");
  if (const std::string missing = FaketimeMissing(); !missing.empty()) {
    if (IsCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  TempDir dir;
  MosquittoBroker broker(dir, "allow_anonymous true\n");
  TestSubscriber subscriber(broker.Port(), Prefix + "/state");
  const std::string log = dir.Path("port-0.log");

  // Started before the log exists: all of it is new, so every row goes out.
  LaunchT publish;
  publish.Argv = TargetCommand(DUSTPUB_BIN);
  publish.Argv.insert(publish.Argv.end(), {"--broker", broker.Url(), "--topic", Prefix, "--sensor", "e2e",
                                           "--state", dir.Path("dustpub.state"), log});
  publish.Stdin = StdinKind::DevNull;
  publish.Env = {{"TZ", "UTC"}};
  ChildProcess dustpub(publish);

  // dustlog's output appended to the log by the shell, as a service file does.
  SensorSim sim({"--wait-reader", "--period", "10"});
  LaunchT logging = FakedDustlogLaunch("@2024-03-05 23:48:00 x100", sim.Port());
  logging.Argv.insert(logging.Argv.begin(), {"/bin/sh", "-c", "exec \"$@\" >>\"$DUSTLOG_LOG\"", "sh"});
  logging.Env.emplace_back("DUSTLOG_LOG", log);
  logging.Stdin = StdinKind::DevNull;
  ChildProcess dustlog(logging);
  const bool reported = WaitUntil([&] { return RowsOf(ReadFile(log)).size() >= RowsWanted; }, 60s);
  dustlog.Signal(SIGTERM);
  const ResultT logged = dustlog.Finish();
  ASSERT_TRUE(reported) << ReadFile(log) << logged.Err;

  const std::vector<nlohmann::json> printed = RowsOf(ReadFile(log));
  ASSERT_TRUE(subscriber.WaitForCount(Prefix + "/state", printed.size(), 20s)) << dustpub.Finish(1s).Err;
  std::vector<nlohmann::json> received;
  for (const std::string& payload : subscriber.Payloads(Prefix + "/state")) {
    nlohmann::json row = nlohmann::json::parse(payload);
    // A few rows are too few hours for the indices: the air quality is there, and unknown.
    for (const char* key : {"pm2_5_nowcast", "pm10_nowcast", "aqi", "caqi"}) {
      EXPECT_TRUE(row.contains(key) && row.at(key).is_null()) << key << " in " << payload;
      row.erase(key);
    }
    received.push_back(row);
  }
  EXPECT_EQ(received, printed);

  dustpub.Signal(SIGTERM);
  const ResultT result = dustpub.Finish();
  EXPECT_EQ(result.ExitCode(), 0) << result.Err;
}

}  // namespace

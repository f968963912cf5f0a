#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fixture_log.h"
#include "logrow/civil_time.h"
#include "temp_dir.h"

// The typical day drawn by the dustplot binary, its script caught by a stand-in for gnuplot.

namespace {

constexpr int64_t Minute = 60;
constexpr int64_t Hour = 3600;
constexpr uint32_t Low = 10;
constexpr uint32_t High = 90;

int64_t Kolkata(int64_t) { return 5 * Hour + 30 * Minute; }

// A sensor's log from instant from, a row every five minutes as its clock (offset) shows them:
// PM2.5 High in the local hour high, Low in all others.
std::string ZoneLog(int64_t from, int rows, int64_t (*offset)(int64_t), int high) {
  std::string log;
  for (int i = 0; i < rows; ++i) {
    const int64_t instant = from + i * 5 * Minute;
    const CivilTimeT t = CivilFromSeconds(instant + offset(instant));
    const uint32_t pm25 = t.Hour == high ? High : Low;
    char line[128];
    std::snprintf(line, sizeof line, "%02d-%02d-%02d %02d:%02d:%02d 1 %u 20 1 %u 20 1 2 3 4 5 6\r\n",
                  t.Year % 100, t.Month, t.Day, t.Hour, t.Minute, t.Second, pm25, pm25);
    log += line;
  }
  return log;
}

// The hour's mean and quartiles in a block of the profile: "2.50 90.00 90 90".
std::string HourLine(int hour, uint32_t value) {
  return std::to_string(hour) + ".50 " + std::to_string(value) + ".00 " + std::to_string(value) + " " +
         std::to_string(value);
}

// The hours of the typical day are those the log's clock showed, whatever the zone's distance
// from UTC and across changes of the clocks; so are its weekdays. Two local days, a Sunday and
// a Monday, with one hour high on both.
TEST(DustplotProfile, HoursAndWeekdaysAreTheLogsLocalOnes) {
  const struct {
    const char* Zone;
    int64_t From;  // the instant of Sunday 00:00 on the zone's clock
    int Rows;      // to Monday 23:55
    int64_t (*Offset)(int64_t);
    int High;
  } cases[] = {
      {"Asia/Kolkata", CivilSeconds({2024, 3, 2, 18, 30, 0}), 576, Kolkata, 2},
      // Summer time begins at 02:00 on Sunday 31 March: 03:00 is the day's third hour.
      {"Europe/Berlin", CivilSeconds({2024, 3, 30, 23, 0, 0}), 564, Berlin2024, 3},
      // Summer time ends at 03:00 on Sunday 27 October: the hour from 02:00 comes twice.
      {"Europe/Berlin", CivilSeconds({2024, 10, 26, 22, 0, 0}), 588, Berlin2024, 2},
  };
  TempDir dir;
  std::filesystem::create_directories(dir.Path("bin"));
  const std::string gnuplot =
      dir.Write("bin/gnuplot", "#!/bin/sh\nwhile IFS= read -r line; do printf '%s\\n' \"$line\"; done\n");
  std::filesystem::permissions(gnuplot, std::filesystem::perms::owner_all);
  for (const auto& c : cases) {
    if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + c.Zone))
      GTEST_SKIP() << "tzdata is not installed";
    const std::string name =
        std::string(c.Zone) + " " + DateText(CivilFromSeconds(c.From + c.Offset(c.From)));
    const std::string log = dir.Write("dust.log", ZoneLog(c.From, c.Rows, c.Offset, c.High));
    LaunchT launch;
    launch.Argv = TargetCommand(DUSTPLOT_BIN);
    for (const char* arg : {"--tz", c.Zone, "--profile", "-o"}) launch.Argv.push_back(arg);
    launch.Argv.push_back(dir.Path("profile.png"));
    launch.Argv.push_back(log);
    launch.Env = {{"PATH", dir.Path("bin")}};
    const ResultT run = RunProcess(launch);
    ASSERT_EQ(run.ExitCode(), 0) << name << run.Err;
    const std::string script = ReadFile(dir.Path("profile.png"));
    EXPECT_NE(script.find("set title \"Weekdays (Mon to Fri), 1 day\""), std::string::npos) << name;
    EXPECT_NE(script.find("set title \"Weekends (Sat, Sun), 1 day\""), std::string::npos) << name;
    for (const char* block : {"$weekdays_pm25", "$weekends_pm25"}) {
      std::istringstream lines(Block(script, block));
      int hours = 0;
      bool sawHigh = false;
      for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;  // a gap: the hour the clocks skipped
        ++hours;
        const int hour = std::stoi(line);
        EXPECT_EQ(line, HourLine(hour, hour == c.High ? High : Low)) << name << " " << block;
        sawHigh = sawHigh || hour == c.High;
      }
      EXPECT_TRUE(sawHigh) << name << " " << block;
      EXPECT_GE(hours, 23) << name << " " << block;
    }
  }
}

}  // namespace

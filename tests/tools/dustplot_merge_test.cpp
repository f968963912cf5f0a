#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fixture_log.h"
#include "temp_dir.h"

// Several logs read as one series: what overlaps counts once, and what no one sensor could
// have written is said to be two sensors.

namespace {

// The lines of text from first up to (not including) last, with their line ends.
std::string Lines(const std::string& text, size_t first, size_t last) {
  std::istringstream in(text);
  std::string out;
  size_t number = 0;
  for (std::string line; std::getline(in, line); ++number)
    if (number >= first && number < last) out += line + "\n";
  return out;
}

}  // namespace

TEST(DustplotMerge, LogsOfTwoSensorsAreNotedAndOverlapsAreNot) {
  TempDir dir;
  const std::string day = FixtureLog({2024, 1, 5, 0, 0, 0}, 288);
  const size_t lines = static_cast<size_t>(std::count(day.begin(), day.end(), '\n'));
  const std::string a = dir.Write("a.log", day);
  // Another sensor at the very same times: begun a row earlier, its rows have other values.
  const std::string same = dir.Write("same-times.log", FixtureLog({2024, 1, 4, 23, 55, 0}, 289));
  // Another sensor whose rows fall between a's.
  const std::string between = dir.Write("between.log", FixtureLog({2024, 1, 5, 0, 2, 30}, 288));
  // A log rotated in the afternoon and the log begun then, sharing their last and first hours.
  const std::string rotated = dir.Write("rotated.log", Lines(day, 0, lines * 2 / 3));
  const std::string current = dir.Write("current.log", Lines(day, lines / 2, lines));
  // Rows between a's in its first hour: 300 in all is the most one sensor writes in a day.
  const std::string twelve = dir.Write("twelve.log", FixtureLog({2024, 1, 5, 0, 2, 30}, 12));
  const std::string thirteen = dir.Write("thirteen.log", FixtureLog({2024, 1, 5, 0, 2, 30}, 13));
  const auto note = [](const char* rows) {
    return std::string("dustplot: the logs together look like more than one sensor: ") + rows +
           " rows on 2024-01-05; --compare keeps them apart\n";
  };
  const struct {
    std::vector<std::string> Args;
    std::string Err;
    std::string Day;  // the daily figures' line of 2024-01-05, its start
  } cases[] = {
      {{a, same}, note("576"), "2024-01-05    576 "},
      {{a, between}, note("576"), "2024-01-05    576 "},
      {{a, twelve}, "", "2024-01-05    300 "},
      {{a, thirteen}, note("301"), "2024-01-05    301 "},
      {{a, a}, "", "2024-01-05    288 "},
      {{rotated, current}, "", "2024-01-05    288 "},
      {{current, rotated, a}, "", "2024-01-05    288 "},
      {{"--compare", a, same}, "", "2024-01-05    288 "},
  };
  for (const auto& c : cases) {
    LaunchT launch;
    launch.Argv = TargetCommand(DUSTPLOT_BIN);
    launch.Argv.insert(launch.Argv.end(), c.Args.begin(), c.Args.end());
    const ResultT run = RunProcess(launch);
    const std::string args = testing::PrintToString(c.Args);
    EXPECT_EQ(run.ExitCode(), 0) << args << run.Err;
    EXPECT_EQ(run.Err, c.Err) << args;
    EXPECT_NE(run.Out.find("\n" + c.Day), std::string::npos) << args << run.Out;
  }
}

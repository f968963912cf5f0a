#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fixture_log.h"
#include "temp_dir.h"
#include "wine_dustlog.h"

// dustplot.exe under wine against the Linux dustplot: the same logs must give
// the same bytes, and a chart goes through a stand-in gnuplot.exe.
//   DUSTPLOT_EXE       the cross-built dustplot.exe
//   DUSTPLOT_STAND_IN  the cross-built stand-in for gnuplot.exe

using namespace std::chrono_literals;

namespace {

struct PlotSetupT {
  WineSetupT Wine;
  std::string Exe;
  std::string StandIn;
};

std::optional<PlotSetupT> PlotSetup() {
  const auto wine = WineSetup();
  const char* exe = std::getenv("DUSTPLOT_EXE");
  const char* standIn = std::getenv("DUSTPLOT_STAND_IN");
  if (!wine || exe == nullptr || standIn == nullptr || *exe == '\0' || *standIn == '\0') return std::nullopt;
  return PlotSetupT{*wine, exe, standIn};
}

#define SKIP_WITHOUT_DUSTPLOT_EXE(setup)                                                                \
  do {                                                                                                  \
    if (!(setup))                                                                                       \
      GTEST_SKIP() << "DUSTLOG_EXE, DUSTLOG_WINE, WINEPREFIX, DUSTPLOT_EXE or DUSTPLOT_STAND_IN unset"; \
  } while (false)

// The name wine's programs know a Linux path by: drive Z: is the root.
std::string WinePath(const std::string& path) {
  std::string wide = "Z:" + path;
  for (char& c : wide)
    if (c == '/') c = '\\';
  return wide;
}

// A program run in dir, so that both builds are given the same relative names.
// wine reads the command line and file names in the locale's character set.
LaunchT InDir(const std::string& dir, std::vector<std::string> command) {
  LaunchT launch;
  launch.Argv = {"/bin/sh", "-c", "cd \"$0\" && LC_ALL=C.UTF-8 && export LC_ALL && exec \"$@\"", dir};
  launch.Argv.insert(launch.Argv.end(), command.begin(), command.end());
  return launch;
}

LaunchT LinuxDustplot(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> command{DUSTPLOT_BIN};
  command.insert(command.end(), args.begin(), args.end());
  return InDir(dir, command);
}

LaunchT WineDustplot(const PlotSetupT& setup, const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> command = WineCommand(setup.Wine);
  command.push_back(setup.Exe);
  command.insert(command.end(), args.begin(), args.end());
  LaunchT launch = InDir(dir, command);
  launch.Env = {{"WINEDEBUG", "-all"}};
  return launch;
}

// Rows five minutes apart across the end of summer time in Berlin, 27 October 2024,
// stamped with the clock's local time: the hour from 02:00 comes twice.
std::string AutumnLog() {
  const int64_t first = CivilSeconds({2024, 10, 26, 21, 0, 0});
  std::string log = "\r\ndustlog: dustlog. Compiled: 2024/03/01 12:00:00.\r\n\r\n";
  for (int i = 0; i < 150; ++i) {
    const int64_t instant = first + int64_t{i} * 300;
    const CivilTimeT t = CivilFromSeconds(instant + Berlin2024(instant));
    char line[160];
    const int pm = 3 + i % 17;
    std::snprintf(line, sizeof line,
                  "%02d-%02d-%02d %02d:%02d:%02d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d\r\n",
                  t.Year % 100, t.Month, t.Day, t.Hour, t.Minute, t.Second, pm, pm + 2, pm + 5, pm, pm + 1,
                  pm + 4, pm * 130, pm * 40, pm * 6, pm / 3, pm / 7, i % 4 == 0 ? 1 : 0);
    log += line;
  }
  return log;
}

// What a Windows shell's ">" writes: UTF-16 LE behind its byte-order mark.
std::string Utf16Le(const std::string& ascii) {
  std::string wide = "\xFF\xFE";
  for (const char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

class WineDustplotExe : public testing::Test {
protected:
  void SetUp() override {
    Setup = PlotSetup();
    SKIP_WITHOUT_DUSTPLOT_EXE(Setup);
    Dir.Write("march.log", FixtureLog({2024, 3, 5, 7, 13, 1}, 700));
    Dir.Write("autumn.log", AutumnLog());
    Dir.Write("autumn-utf16.log", Utf16Le(AutumnLog()));
    Dir.Write("Küche-Ωμέγα-测量.log", FixtureLog({2024, 3, 5, 7, 13, 1}, 30));
    // A message in the console's code page (850: "Gerät" with 0x84) among the rows, as a
    // redirected console writes it, and a row cut short by a vanished port.
    std::string oem = FixtureLog({2024, 3, 5, 7, 13, 1}, 40);
    oem.insert(oem.find("24-03-05 08:03"),
               "Fehler: Ger\x84t nicht bereit.\r\n24-03-05 08:00:01     4     6\r\n");
    Dir.Write("oem.log", oem);
    // Rows from a PC whose time format separates with dots.
    std::string dots = FixtureLog({2024, 3, 5, 7, 13, 1}, 40);
    for (char& c : dots)
      if (c == ':') c = '.';
    Dir.Write("dots.log", dots);
  }

  std::optional<PlotSetupT> Setup;
  TempDir Dir;
};

struct SameBytesCaseT {
  std::vector<std::string> Args;
  std::vector<std::pair<std::string, std::string>> Env;
  std::string OutputFile;  // written by the run and compared too; empty for none
};

const SameBytesCaseT SameBytesCases[] = {
    {{"march.log"}, {}, ""},
    {{"--csv", "-", "march.log"}, {}, ""},
    {{"--csv", "-", "--utc", "--tz", "Europe/Berlin", "autumn.log"}, {}, ""},
    {{"--daily", "--csv", "-", "--tz", "Europe/Berlin", "autumn.log"}, {}, ""},
    {{"--wide", "--tz", "Europe/Berlin", "autumn.log", "march.log"}, {}, ""},
    {{"--csv", "-", "--utc", "--tz", "Europe/Berlin", "autumn-utf16.log"}, {}, ""},
    {{"--csv", "-", "--utc", "--tz", "America/New_York", "--from", "2024-03-05 12:00", "--to", "2024-03-06",
      "march.log"},
     {},
     ""},
    {{"--compare", "--tz", "Europe/Berlin", "march.log", "autumn.log"}, {}, ""},
    {{"--csv", "-", "--daily", "oem.log", "dots.log"}, {}, ""},
    // The local zone: wine gives Windows programs the zone TZ names.
    {{"--csv", "-", "--utc", "autumn.log"}, {{"TZ", "Europe/Berlin"}}, ""},
    {{"--csv", "out-ü.csv", "--utc", "--tz", "Europe/Berlin", "Küche-Ωμέγα-测量.log"}, {}, "out-ü.csv"},
};

TEST_F(WineDustplotExe, CsvAndDailyFiguresAreTheLinuxBytes) {
  for (const SameBytesCaseT& c : SameBytesCases) {
    const std::string args = testing::PrintToString(c.Args);
    LaunchT linux = LinuxDustplot(Dir.Path(""), c.Args);
    LaunchT wine = WineDustplot(*Setup, Dir.Path(""), c.Args);
    linux.Env.insert(linux.Env.end(), c.Env.begin(), c.Env.end());
    wine.Env.insert(wine.Env.end(), c.Env.begin(), c.Env.end());
    const ResultT expected = RunProcess(linux);
    const std::string expectedFile = c.OutputFile.empty() ? "" : ReadFile(Dir.Path(c.OutputFile));
    if (!c.OutputFile.empty()) std::filesystem::remove(Dir.Path(c.OutputFile));
    ASSERT_EQ(expected.ExitCode(), 0) << args << expected.Err;
    ASSERT_FALSE(expected.Out.empty() && expectedFile.empty()) << args;
    const ResultT run = RunProcess(wine);
    EXPECT_EQ(run.ExitCode(), 0) << args << run.Err;
    EXPECT_EQ(run.Out, expected.Out) << args;
    EXPECT_EQ(run.Err, expected.Err) << args;
    if (!c.OutputFile.empty()) {
      EXPECT_EQ(ReadFile(Dir.Path(c.OutputFile)), expectedFile) << args;
    }
  }
}

// The autumn log's repeated hour, told apart: its rows are five minutes apart in UTC.
TEST_F(WineDustplotExe, TheRepeatedHourIsPlacedByItsOrder) {
  const ResultT run = RunProcess(
      WineDustplot(*Setup, Dir.Path(""), {"--csv", "-", "--utc", "--tz", "Europe/Berlin", "autumn.log"}));
  ASSERT_EQ(run.ExitCode(), 0) << run.Err;
  EXPECT_NE(run.Out.find("2024-10-27T00:55:00Z,"), std::string::npos);
  EXPECT_NE(run.Out.find("2024-10-27T01:00:00Z,"), std::string::npos);
  EXPECT_NE(run.Out.find("2024-10-27T01:55:00Z,"), std::string::npos);
}

const std::string StandInChart = "stand-in chart, part one\npart two\n";

// A gnuplot on Linux that keeps the script it is given.
std::string LinuxStandIn(const TempDir& dir) {
  const std::string bin = dir.Path("linux-bin");
  std::filesystem::create_directory(bin);
  const std::string gnuplot = bin + "/gnuplot";
  dir.Write("linux-bin/gnuplot",
            "#!/bin/sh\ncat > \"$STAND_IN_SCRIPT\"\nprintf 'stand-in chart, part one\\npart two\\n'\n");
  std::filesystem::permissions(gnuplot, std::filesystem::perms::owner_all);
  return bin;
}

// The stand-in as gnuplot.exe in a folder of its own, for wine's PATH.
std::string WindowsStandIn(const PlotSetupT& setup, const TempDir& dir) {
  const std::string bin = dir.Path("windows-bin");
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(setup.StandIn, bin + "/gnuplot.exe");
  return bin;
}

const std::vector<std::string> ChartArgs = {"-o",       "chart-ä.png", "--tz", "Europe/Berlin",
                                            "--counts", "autumn.log"};

TEST_F(WineDustplotExe, AChartGetsTheLinuxScriptAndReplacesTheOldOneWhole) {
  const std::string linuxBin = LinuxStandIn(Dir);
  LaunchT linux = LinuxDustplot(Dir.Path(""), ChartArgs);
  linux.Env = {{"PATH", linuxBin + ":" + std::getenv("PATH")}, {"STAND_IN_SCRIPT", Dir.Path("script-linux")}};
  const ResultT expected = RunProcess(linux);
  ASSERT_EQ(expected.ExitCode(), 0) << expected.Err;
  ASSERT_EQ(ReadFile(Dir.Path("chart-ä.png")), StandInChart);
  std::filesystem::remove(Dir.Path("chart-ä.png"));

  Dir.Write("chart-ä.png", "old chart");
  const std::set<std::string> before = Names(Dir.Path(""));
  LaunchT wine = WineDustplot(*Setup, Dir.Path(""), ChartArgs);
  wine.Env.insert(wine.Env.end(), {{"WINEPATH", WinePath(WindowsStandIn(*Setup, Dir))},
                                   {"STAND_IN_SCRIPT", WinePath(Dir.Path("script-windows"))},
                                   {"STAND_IN_WATCH", WinePath(Dir.Path("chart-ä.png"))},
                                   {"STAND_IN_SEEN", WinePath(Dir.Path("seen"))}});
  const ResultT run = RunProcess(wine);
  EXPECT_EQ(run.ExitCode(), 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::string script = ReadFile(Dir.Path("script-windows"));
  EXPECT_GT(script.size(), 1000U);
  EXPECT_EQ(script, ReadFile(Dir.Path("script-linux")));
  EXPECT_EQ(ReadFile(Dir.Path("seen")), "old chart") << "the chart was touched while gnuplot drew";
  EXPECT_EQ(ReadFile(Dir.Path("chart-ä.png")), StandInChart);
  std::set<std::string> after = Names(Dir.Path(""));
  after.erase("script-windows");
  after.erase("seen");
  after.erase("windows-bin");
  EXPECT_EQ(after, before) << "a file left beside the chart";
}

struct FailureCaseT {
  const char* Name;
  bool OnPath;          // the stand-in on wine's PATH
  const char* Status;   // the stand-in's exit status; null for success
  const char* Message;  // standard error
};

const FailureCaseT FailureCases[] = {
    {"gnuplot fails", true, "3", "dustplot: gnuplot failed: exit status 3\n"},
    {"no gnuplot", false, nullptr,
     "dustplot: gnuplot not found on PATH or in C:\\Program Files\\gnuplot\\bin: install it from "
     "http://www.gnuplot.info/download.html to draw charts\n"},
};

TEST_F(WineDustplotExe, AFailedChartLeavesTheOldOne) {
  const std::string bin = WindowsStandIn(*Setup, Dir);
  for (const FailureCaseT& c : FailureCases) {
    Dir.Write("chart-ä.png", "old chart");
    const std::set<std::string> before = Names(Dir.Path(""));
    LaunchT wine = WineDustplot(*Setup, Dir.Path(""), ChartArgs);
    if (c.OnPath) wine.Env.emplace_back("WINEPATH", WinePath(bin));
    if (c.Status != nullptr) wine.Env.emplace_back("STAND_IN_EXIT", c.Status);
    const ResultT run = RunProcess(wine);
    EXPECT_EQ(run.ExitCode(), 1) << c.Name;
    EXPECT_EQ(run.Err, c.Message) << c.Name;
    EXPECT_EQ(ReadFile(Dir.Path("chart-ä.png")), "old chart") << c.Name;
    EXPECT_EQ(Names(Dir.Path("")), before) << c.Name;
  }
}

// gnuplot's own installer puts it under Program Files, which is not on PATH.
TEST_F(WineDustplotExe, GnuplotIsFoundInItsInstallFolder) {
  const std::filesystem::path folder =
      std::filesystem::path(Setup->Wine.Prefix) / "drive_c/Program Files/gnuplot";
  ASSERT_FALSE(std::filesystem::exists(folder)) << folder << " is there before the test";
  std::filesystem::create_directories(folder / "bin");
  std::filesystem::copy_file(Setup->StandIn, folder / "bin/gnuplot.exe");
  const ResultT run = RunProcess(WineDustplot(*Setup, Dir.Path(""), ChartArgs));
  std::filesystem::remove_all(folder);
  EXPECT_EQ(run.ExitCode(), 0) << run.Err;
  EXPECT_EQ(ReadFile(Dir.Path("chart-ä.png")), StandInChart);
}

// Ctrl-C while gnuplot draws: the half-written new chart goes, the old one stays.
TEST_F(WineDustplotExe, CtrlCRemovesTheTemporaryFile) {
  Dir.Write("chart-ä.png", "old chart");
  const std::set<std::string> before = Names(Dir.Path(""));
  LaunchT wine = WineDustplot(*Setup, Dir.Path(""), ChartArgs);
  wine.Env.insert(wine.Env.end(),
                  {{"WINEPATH", WinePath(WindowsStandIn(*Setup, Dir))}, {"STAND_IN_HOLD", "1"}});
  ChildProcess dustplot(wine);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool writing = false;
  while (!writing && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : Names(Dir.Path("")))
      if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp" && ReadFile(Dir.Path(name)).size() > 0)
        writing = true;
    if (!writing) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(writing) << "no temporary chart within 20 s: " << dustplot.Finish(1s).Err;
  dustplot.Signal(SIGINT);
  const ResultT run = dustplot.Finish(15s);
  EXPECT_FALSE(run.Hung) << "still running 15 s after Ctrl-C";
  EXPECT_EQ(ReadFile(Dir.Path("chart-ä.png")), "old chart");
  std::set<std::string> after = Names(Dir.Path(""));
  after.erase("windows-bin");
  EXPECT_EQ(after, before);
}

}  // namespace

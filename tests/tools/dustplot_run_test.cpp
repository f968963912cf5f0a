/*
 * Runs the dustplot binary as a child process and checks its exit status, standard output,
 * standard error and the files it leaves. Dustplot builds the argument list from TargetCommand's
 * words, then the test's arguments, standard input and environment entries, while DustplotCommand
 * gives the same program as one shell word list. Usage errors end in status 2 and file or data
 * failures in 1. PngSize, SvgPlots, PathData, PathYs and Count take charts apart. DustplotChart
 * skips every test when gnuplot is missing, and DustplotFakeGnuplot puts a shell script named
 * gnuplot first on PATH.
 */
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "chart_svg.h"
#include "child_process.h"
#include "dustlog_output.h"
#include "fixture_log.h"
#include "temp_dir.h"

// The dustplot binary: its command line, its files and its charts.

namespace {

// A row as the sensor logs it: a two-digit year, the time, twelve space-padded values and a CR LF
// end. Csv1 is the CSV line expected from it, with the year written in full and a T between date
// and time.
const std::string Row1 =
    "24-03-05 07:13:01     4     6     9     4     6     9   870   259    43     3     1     0\r\n";
// Five minutes after Row1, so wherever it is read the series still puts Row1 first.
const std::string Row2 =
    "24-03-05 07:18:01     5     7    10     5     7    10   880   260    44     4     2     1\r\n";
// The CSV header: time, then one column for each of a row's twelve values, in the row's order.
const std::string CsvHead =
    "time,pm1_0_std,pm2_5_std,pm10_std,pm1_0_env,pm2_5_env,pm10_env,"
    "gt0_3um,gt0_5um,gt1_0um,gt2_5um,gt5_0um,gt10um\n";
const std::string Csv1 = "2024-03-05T07:13:01,4,6,9,4,6,9,870,259,43,3,1,0\n";
const std::string Csv2 = "2024-03-05T07:18:01,5,7,10,5,7,10,880,260,44,4,2,1\n";
// The exact standard error expected when PATH holds no gnuplot, checked by
// MissingGnuplotNamesThePackage.
const std::string NoGnuplot = "dustplot: gnuplot not found: install the package gnuplot-nox to draw charts\n";

// dustplot as a shell command, behind the emulator where the build has one.
std::string DustplotCommand() {
  // The words are joined by single spaces with no quoting, so each word of TargetCommand must be a
  // plain shell word for the result to run in /bin/sh.
  std::string command;
  for (const std::string& word : TargetCommand(DUSTPLOT_BIN)) command += (command.empty() ? "" : " ") + word;
  return command;
}

// Trailing slashes go first, so "/tmp/abc/" gives "abc". With no '/' left, rfind returns npos,
// npos + 1 wraps to 0, and the whole path is returned.
std::string BaseName(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path.substr(path.rfind('/') + 1);
}

// Each env pair is handed to the launch as given, so a test can set PATH alone. input becomes
// standard input, and the empty default gives the child an empty input.
ResultT Dustplot(std::vector<std::string> args, const std::string& input = "",
                 std::vector<std::pair<std::string, std::string>> env = {}) {
  LaunchT launch;
  launch.Argv = TargetCommand(DUSTPLOT_BIN);
  launch.Argv.insert(launch.Argv.end(), args.begin(), args.end());
  launch.Input = input;
  launch.Env = std::move(env);
  return RunProcess(launch);
}

// One wrong command line and the first line it must print; the test adds the line pointing to
// --help.
struct UsageCaseT {
  std::vector<std::string> Args;
  const char* Message;  // the first line of standard error
};

// The size cases each break a different bound. 639x360 is too narrow, 640x359 too low, and
// 1280*720 lacks the 'x'. 640x479 passes the general bounds but not the 480 pixels that --counts
// needs. "2024-02-30" has the right form but is no date, and a zone spelt as a relative path is
// refused like an unknown zone.
const UsageCaseT UsageCases[] = {
    {{"--bogus"}, "dustplot: The following argument was not expected: --bogus"},
    {{"-o", "chart.jpg"}, "dustplot: --output: the chart's name must end in .png, .svg or .pdf"},
    {{"-o"}, "dustplot: --output: 1 required FILE missing"},
    {{"--counts"}, "dustplot: --counts requires --output"},
    {{"-o", "c.png", "--size", "639x360"},
     "dustplot: --size: expected WIDTHxHEIGHT in pixels, at least 640x360 and at most 10000 each"},
    {{"-o", "c.png", "--size", "640x359"},
     "dustplot: --size: expected WIDTHxHEIGHT in pixels, at least 640x360 and at most 10000 each"},
    {{"-o", "c.png", "--size", "1280*720"},
     "dustplot: --size: expected WIDTHxHEIGHT in pixels, at least 640x360 and at most 10000 each"},
    {{"-o", "c.png", "--counts", "--size", "640x479"},
     "dustplot: --counts needs a chart at least 480 pixels high"},
    {{"--ymax", "50"}, "dustplot: --ymax requires --output"},
    {{"-o", "c.png", "--ymax", "0"}, "dustplot: --ymax: Value 0 not in range 1 to 100000"},
    {{"--pm", "10"}, "dustplot: --pm requires --compare or --calendar"},
    {{"--calendar"}, "dustplot: --calendar requires --output"},
    {{"--profile"}, "dustplot: --profile requires --output"},
    {{"-o", "c.png", "--scale", "aqi"}, "dustplot: --scale requires --calendar"},
    {{"-o", "c.png", "--calendar", "--scale", "eu"}, "dustplot: --scale: eu not in {who,aqi}"},
    {{"-o", "c.png", "--calendar", "--pm", "1.0"}, "dustplot: --calendar draws --pm 2.5 or 10"},
    {{"-o", "c.png", "--calendar", "--profile"}, "dustplot: --calendar excludes --profile"},
    {{"-o", "c.png", "--profile", "--compare"}, "dustplot: --compare excludes --profile"},
    {{"--compare", "--pm", "4"}, "dustplot: --pm: 4 not in {1.0,2.5,10}"},
    {{"--compare", "--label", "a", "x.log", "y.log"},
     "dustplot: --label is given once per LOG when it is given"},
    {{"--compare", "--csv", "x.csv"}, "dustplot: --csv excludes --compare"},
    {{"--from", "2024-02-30"},
     "dustplot: --from: expected YYYY-MM-DD, \"YYYY-MM-DD HH:MM[:SS]\" or YYYY-MM-DDTHH:MM[:SS]"},
    {{"--to", "5 March"},
     "dustplot: --to: expected YYYY-MM-DD, \"YYYY-MM-DD HH:MM[:SS]\" or YYYY-MM-DDTHH:MM[:SS]"},
    {{"--tz", "Mars/Olympus_Mons"},
     "dustplot: --tz: no such time zone in the time-zone database (see /usr/share/zoneinfo)"},
    {{"--tz", "../../etc/passwd"},
     "dustplot: --tz: no such time zone in the time-zone database (see /usr/share/zoneinfo)"},
    {{"--from", "2024-03-06", "--to", "2024-03-05 23:59"}, "dustplot: --from is later than --to"},
};

// Row1 is on standard input so that no failure can come from a lack of rows: only the arguments
// can be at fault, and nothing may reach standard output.
TEST(DustplotCommandLine, WrongArgumentsGiveOneLineAndWhereToLook) {
  for (const UsageCaseT& c : UsageCases) {
    const ResultT run = Dustplot(c.Args, Row1);
    const std::string args = testing::PrintToString(c.Args);
    EXPECT_EQ(run.ExitCode(), 2) << args;
    EXPECT_EQ(run.Out, "") << args;
    EXPECT_EQ(run.Err, std::string(c.Message) + "\nRun 'dustplot --help' for the options.\n") << args;
  }
}

// The command line must hand each end its own meaning: an end keeps its whole day or minute.
TEST(DustplotCommandLine, PeriodEndsKeepTheirWholeDayOrMinute) {
  // Three rows a second apart across midnight: 23:58:59, 23:59:59 and 00:00:00. A --to given as a
  // date keeps the whole of that day, and one given to the minute keeps the whole minute, so
  // "23:58" keeps 23:58:59 but not 23:59:59.
  const std::string rows =
      "24-03-05 23:58:59 1 1 1 1 1 1 1 1 1 1 1 1\n24-03-05 23:59:59 2 2 2 2 2 2 2 2 2 2 2 2\n"
      "24-03-06 00:00:00 3 3 3 3 3 3 3 3 3 3 3 3\n";
  const struct {
    std::vector<std::string> Args;
    std::string Times;  // of the rows kept
  } cases[] = {
      {{"--to", "2024-03-05"}, "23:58:59 23:59:59 "},
      {{"--to", "2024-03-05 23:58"}, "23:58:59 "},
      {{"--to", "2024-03-05T23:59:59"}, "23:58:59 23:59:59 "},
      {{"--from", "2024-03-05T23:59"}, "23:59:59 00:00:00 "},
      {{"--from", "2024-03-05 23:59:59", "--to", "2024-03-05T23:59:59"}, "23:59:59 "},
      {{"--from", "2024-03-06", "--to", "2024-03-06"}, "00:00:00 "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Args;
    // The CSV goes to standard output, so the kept rows can be read back from run.Out.
    args.insert(args.end(), {"--csv", "-"});
    const ResultT run = Dustplot(args, rows);
    ASSERT_EQ(run.ExitCode(), 0) << run.Err;
    std::string times;
    // Each data line follows a "\n2024-". An offset of 12 skips the newline, the 10-character date
    // and the 'T', and the next 8 characters are the time.
    for (size_t at = run.Out.find("\n2024-"); at != std::string::npos; at = run.Out.find("\n2024-", at + 1))
      times += run.Out.substr(at + 12, 8) + " ";
    EXPECT_EQ(times, c.Times) << testing::PrintToString(c.Args);
  }
}

// Run with no log at a terminal, dustplot says what it waits for; rows typed there are read.
TEST(DustplotCommandLine, TerminalOnStandardInputIsTold) {
  // script runs dustplot on a pseudo-terminal, so its standard input is a terminal. -q keeps
  // script quiet, -e passes the child's exit status on, -c names the command, and /dev/null takes
  // the typescript.
  const std::optional<std::string> script = FindProgram("script");
  if (!script) GTEST_SKIP() << "script (util-linux) is not installed";
  LaunchT launch;
  launch.Argv = {*script, "-qec", DustplotCommand() + " --csv -", "/dev/null"};
  // The Ctrl-D after the row ends the input at the terminal, as the prompt asks.
  launch.Input = Row1 + "\x04";
  const ResultT run = RunProcess(launch);
  // Output that passes through the terminal has its line ends turned into CR LF. That is why the
  // prompt is looked for with "\r\n" and the CSV line without its LF.
  EXPECT_NE(run.Out.find("dustplot: reading dustlog rows from standard input; end with Ctrl-D\r\n"),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("\n" + Csv1.substr(0, Csv1.size() - 1)), std::string::npos) << run.Out;

  // The same row through a pipe: with no terminal there, nothing is written to standard error.
  const ResultT piped = Dustplot({"--csv", "-"}, Row1);
  EXPECT_EQ(piped.Err, "") << "only a terminal is told";
}

TEST(DustplotCommandLine, VersionIsTheProjectVersion) {
  const ResultT run = Dustplot({"--version"});
  EXPECT_EQ(run.ExitCode(), 0);
  // DUSTLOG_VERSION is a definition given to the test's build; the binary must print the same
  // text.
  EXPECT_EQ(run.Out, std::string("dustplot ") + DUSTLOG_VERSION + "\n");
}

TEST(DustplotCommandLine, HelpListsEveryOption) {
  const ResultT run = Dustplot({"--help"});
  EXPECT_EQ(run.ExitCode(), 0);
  // Each option is looked for as help spells it, with its argument's name, so renaming an argument
  // in the help breaks this test.
  for (const char* option : {"-o,--output FILE", "--csv FILE", "--daily", "--env", "--counts", "--from WHEN",
                             "--to WHEN", "--tz ZONE", "--utc", "--size WxH", "--ymax N", "--compare",
                             "--pm SIZE", "--label NAME", "--wide", "--version"})
    EXPECT_NE(run.Out.find(option), std::string::npos) << option;
}

// Options begin with '-' on every host: a word beginning with '/' is a file, "/?" too, which
// only Windows takes for help.
TEST(DustplotCommandLine, SlashWordsAreFiles) {
  // Status 1 and "No such file or directory" show that each word was opened as a log. A word taken
  // as an option would have given a usage error with status 2.
  for (const char* word : {"/?", "/h", "/o"}) {
    const ResultT run = Dustplot({word});
    EXPECT_EQ(run.ExitCode(), 1) << word;
    EXPECT_EQ(run.Out, "") << word;
    EXPECT_EQ(run.Err, std::string("dustplot: ") + word + ": No such file or directory\n");
  }
}

TEST(DustplotFiles, UnreadableFileIsNamedWithTheReason) {
  TempDir dir;
  const std::string good = dir.Write("good.log", Row1);
  const struct {
    std::string Path;
    const char* Reason;
  } cases[] = {{dir.Path("missing.log"), "No such file or directory"}, {dir.Path(""), "Is a directory"}};
  for (const auto& c : cases) {
    // The good log comes first: the failure on the second file must still leave standard output
    // empty, so nothing is printed before every log has been read.
    const ResultT run = Dustplot({good, c.Path});
    EXPECT_EQ(run.ExitCode(), 1) << c.Path;
    EXPECT_EQ(run.Out, "") << c.Path;
    EXPECT_EQ(run.Err, "dustplot: " + c.Path + ": " + c.Reason + "\n");
  }
}

// Logs out of order and repeated make one series in time order, each row once.
TEST(DustplotFiles, FilesAndStandardInputMakeOneSeries) {
  TempDir dir;
  const std::string first = dir.Write("first.log", Row2);
  // A blank CR LF line, then Row2 before Row1. With Row2 in first.log and Row1 on standard input
  // as well, each row is read twice, yet the CSV must hold each row once, in time order.
  const std::string second = dir.Write("second.log", "\r\n" + Row2 + Row1);
  const ResultT run = Dustplot({"--csv", "-", first, "-", second}, Row1);
  EXPECT_EQ(run.ExitCode(), 0) << run.Err;
  EXPECT_EQ(run.Out, CsvHead + Csv1 + Csv2);
  EXPECT_EQ(run.Err, "");
}

// However the output names the log, the log is refused as an output and left as it was.
TEST(DustplotFiles, OutputNamingAnInputIsRefused) {
  TempDir dir;
  const std::string log = dir.Write("dust.log", Row1 + Row2);
  // A symbolic link and a hard link to the log. The hard link shares the file but not the name, so
  // the refusal has to compare the files themselves rather than their paths.
  ASSERT_EQ(symlink(log.c_str(), dir.Path("link.log").c_str()), 0);
  ASSERT_EQ(link(log.c_str(), dir.Path("hard.log").c_str()), 0);
  const std::string other = dir.Write("other.log", Row1);
  const struct {
    const char* Option;
    std::string Output;
  } cases[] = {
      {"--csv", log},
      {"--csv", dir.Path("../") + BaseName(dir.Path("")) + "/./dust.log"},
      {"--csv", dir.Path("link.log")},
      {"--csv", dir.Path("hard.log")},
      {"-o", dir.Write("chart.png", Row1 + Row2) + ""},
  };
  for (const auto& c : cases) {
    const std::string input = std::string(c.Option) == "-o" ? dir.Path("chart.png") : log;
    const ResultT run = Dustplot({c.Option, c.Output, other, input});
    EXPECT_EQ(run.ExitCode(), 1) << c.Output;
    EXPECT_EQ(run.Out, "");
    // Both names are printed as the user gave them, not resolved.
    EXPECT_EQ(run.Err, "dustplot: " + c.Output + ": is the input " + input + "; not overwritten\n");
    EXPECT_EQ(ReadFile(input), Row1 + Row2) << c.Output;
  }
}

// Two outputs that lead to one file are refused before either is written: the CSV would
// otherwise replace the chart.
TEST(DustplotFiles, TwoOutputsNamingOneFileAreRefused) {
  TempDir dir;
  const std::string log = dir.Write("dust.log", Row1 + Row2);
  // old.svg exists, and link.svg points to it, so the cases cover a new file, an existing file and
  // a file reached through a link.
  const std::string old = dir.Write("old.svg", "old chart");
  ASSERT_EQ(symlink(old.c_str(), dir.Path("link.svg").c_str()), 0);
  const struct {
    std::string Chart;
    std::string Csv;
  } cases[] = {
      {dir.Path("new.svg"), dir.Path("new.svg")},
      {dir.Path("new.svg"), dir.Path("") + "/./new.svg"},
      {old, old},
      {dir.Path("link.svg"), old},
      {old, dir.Path("../") + BaseName(dir.Path("")) + "/link.svg"},
  };
  for (const auto& c : cases) {
    const ResultT run = Dustplot({"-o", c.Chart, "--csv", c.Csv, log});
    EXPECT_EQ(run.ExitCode(), 1) << c.Chart << " " << c.Csv;
    EXPECT_EQ(run.Err, "dustplot: " + c.Chart + ": is also the CSV's file " + c.Csv + "; nothing written\n");
    // new.svg must still be missing: the clash is found before either output is created.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("new.svg"))) << c.Chart << " " << c.Csv;
    EXPECT_EQ(ReadFile(old), "old chart");
  }
}

// Two sensors' logs in one file are said to be so, once for that file; the figures still come.
TEST(DustplotFiles, TwoSensorsInOneLogAreNoted) {
  TempDir dir;
  // Two fixture logs for the same day, one offset by 2 min 30 s, in one file: 576 rows on
  // 2024-01-05, twice the 288 of a single fixture day.
  const std::string both =
      dir.Write("both.log", FixtureLog({2024, 1, 5, 0, 0, 0}, 288) + FixtureLog({2024, 1, 5, 0, 2, 30}, 288));
  const std::string one = dir.Write("one.log", FixtureLog({2024, 1, 6, 0, 0, 0}, 288));
  const ResultT run = Dustplot({both, one});
  EXPECT_EQ(run.ExitCode(), 0);
  // The note is printed once and names only both.log; one.log covers another day. The status is
  // still 0 and the day's line counts all 576 rows.
  EXPECT_EQ(run.Err, both + ": looks like more than one sensor: 576 rows on 2024-01-05\n");
  EXPECT_NE(run.Out.find("\n2024-01-05    576 "), std::string::npos) << run.Out;
}

// 2 GB without a line end, and random bytes, under a memory limit far below their size.
TEST(DustplotFiles, EndlessInputEndsWithNoRowsInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(DUSTLOG_E2E_EMULATOR)
  // The sanitizer's shadow memory and the emulator's reserved address space cannot live under a limit.
  const std::string limit;
#else
  // Address space is capped at 100000 KiB, about 100 MB. Keeping the whole of a 2 GB line without
  // a line end would exceed that, and std::bad_alloc would show up in standard error.
  const std::string limit = "ulimit -v 100000; ";  // KiB
#endif
  for (const char* input : {"head -c 2G /dev/zero", "head -c 256M /dev/urandom"}) {
    LaunchT launch;
    launch.Argv = {"/bin/sh", "-c", limit + input + " | " + DustplotCommand()};
    // The 60-second limit covers reading 2 GB through the pipe.
    const ResultT run = RunProcess(launch, 60s);
    EXPECT_EQ(run.ExitCode(), 1) << input << ": " << run.Err;
    EXPECT_NE(run.Err.find("dustplot: no dustlog rows in the input\n"), std::string::npos)
        << input << run.Err;
    EXPECT_EQ(run.Err.find("bad_alloc"), std::string::npos) << input;
  }
}

TEST(DustplotFiles, MalformedRowIsNamedAndSkipped) {
  const std::string log = Row1 + "24-03-05 07:15:00 1 2 3\r\n" + Row2 + "24-03-05 07:2";
  TempDir dir;
  const std::string csv = dir.Path("rows.csv");
  // The CSV goes to a file, so standard output holds only the daily figures.
  const ResultT run = Dustplot({"--csv", csv, "--daily"}, log);
  EXPECT_EQ(run.ExitCode(), 0);
  EXPECT_EQ(run.Err, "(standard input):2: not a dustlog row\n");
  EXPECT_EQ(ReadFile(csv), CsvHead + Csv1 + Csv2);
  // The means come from the two good rows: PM2.5 standard is (6 + 7) / 2 = 6.5 and PM10 standard
  // is (9 + 10) / 2 = 9.5. The day is marked incomplete against the 18 hours needed.
  EXPECT_NE(run.Out.find("\n2024-03-05      2        6.5        9.5  incomplete: 0.2 h of rows, 18 needed\n"),
            std::string::npos)
      << run.Out;
}

// Lines end in LF in the CSV, on standard output and in a file, whatever ends the log's lines.
TEST(DustplotFiles, CsvLinesEndInLf) {
  TempDir dir;
  // Three line ends in one file: Row1's CR LF, Row2's end replaced by CR CR LF, and a bare LF on
  // the third row.
  const std::string log = dir.Write("mixed.log", Row1 + Row2.substr(0, Row2.size() - 2) + "\r\r\n" +
                                                     "24-03-05 07:23:01 1 2 3 4 5 6 7 8 9 10 11 12\n");
  const std::string csv = CsvHead + Csv1 + Csv2 + "2024-03-05T07:23:01,1,2,3,4,5,6,7,8,9,10,11,12\n";
  // The same log goes once to standard output and once to a file, and both must give identical
  // LF-only text.
  const ResultT toStdout = Dustplot({"--csv", "-", log});
  EXPECT_EQ(toStdout.ExitCode(), 0) << toStdout.Err;
  EXPECT_EQ(toStdout.Out, csv);
  const std::string file = dir.Path("rows.csv");
  const ResultT toFile = Dustplot({"--csv", file, log});
  EXPECT_EQ(toFile.ExitCode(), 0) << toFile.Err;
  EXPECT_EQ(ReadFile(file), csv);
}

// Printed without --wide, this heading is what the 80-column test measures.
const std::string NarrowDailyHeader = "date         rows  2.5S mean 10.0S mean  above WHO   AQI  category\n";
const std::string WideDailyHeader =
    "date         rows  hours  complete  2.5S mean  2.5S max 10.0S mean 10.0S max  above WHO 24-h "
    "guideline  AQI  US AQI category\n";

// The daily figures fit an 80-column console; --wide prints them in full, beside another output too.
TEST(DustplotFiles, DailyFiguresFitAConsoleUnlessWide) {
  TempDir dir;
  const std::string log = dir.Write("days.log", FixtureLog({2024, 3, 5, 7, 13, 1}, 600));
  const ResultT narrow = Dustplot({log});
  ASSERT_EQ(narrow.ExitCode(), 0) << narrow.Err;
  EXPECT_EQ(narrow.Out.rfind(NarrowDailyHeader, 0), 0u) << narrow.Out;
  std::istringstream lines(narrow.Out);
  size_t count = 0;
  // Every line must be shorter than 80 characters, so 79 at most.
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LT(line.size(), 80u) << line;
  EXPECT_GE(count, 4u + 6u) << narrow.Out;

  const std::string csv = dir.Path("rows.csv");
  // --wide alone, and --wide beside a CSV file: the wide table still goes to standard output while
  // the CSV goes to its file.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--wide", log}, std::vector<std::string>{"--csv", csv, "--wide", log}}) {
    const ResultT wide = Dustplot(args);
    ASSERT_EQ(wide.ExitCode(), 0) << wide.Err;
    EXPECT_EQ(wide.Out.rfind(WideDailyHeader, 0), 0u) << wide.Out;
    EXPECT_NE(wide.Out.find("complete (18 h or more)\n"), std::string::npos) << wide.Out;
  }
  // The CSV written beside the wide table is still a full CSV.
  EXPECT_EQ(ReadFile(csv).rfind(CsvHead, 0), 0u);
}

TEST(DustplotFiles, NoRowsIsAFailure) {
  // Only blank lines and a banner line. None is a row, yet none is reported as malformed: the sole
  // message says there are no rows.
  const ResultT empty = Dustplot({}, "\r\ndustlog: dustlog. Compiled: 2024/03/01 12:00:00.\r\n\r\n");
  EXPECT_EQ(empty.ExitCode(), 1);
  EXPECT_EQ(empty.Out, "");
  EXPECT_EQ(empty.Err, "dustplot: no dustlog rows in the input\n");

  // Both rows are on 5 March, before --from, which gives a separate message from an input with no
  // rows at all.
  const ResultT outside = Dustplot({"--from", "2024-03-06"}, Row1 + Row2);
  EXPECT_EQ(outside.ExitCode(), 1);
  EXPECT_EQ(outside.Err, "dustplot: no dustlog rows in the period given\n");
}

TEST(DustplotFiles, UnwritableOutputIsNamed) {
  const ResultT run = Dustplot({"--csv", "/nonexistent/rows.csv"}, Row1);
  EXPECT_EQ(run.ExitCode(), 1);
  // The directory does not exist, so opening fails and the system's reason is printed after the
  // name.
  EXPECT_EQ(run.Err, "dustplot: /nonexistent/rows.csv: No such file or directory\n");

  // /dev/full opens but every write fails, so the failure must be caught while writing or closing,
  // not only when opening.
  const ResultT full = Dustplot({"--csv", "/dev/full"}, Row1);
  EXPECT_EQ(full.ExitCode(), 1);
  EXPECT_EQ(full.Err, "dustplot: /dev/full: No space left on device\n");
}

// A name or label that dustplot prints, in a failure, a note, a usage error or the daily
// figures' headings, shows its control characters as '?': it sends the terminal no sequence.
TEST(DustplotFiles, NamesPrintedShowControlCharactersAsQuestionMarks) {
  TempDir dir;
  // The name mixes control bytes, a newline and bytes that are not valid text. shown is the same
  // name with each such byte replaced by '?'.
  const std::string name = "x\x1b]0;owned\x07\x1b[2J\n\xc2\x9b\xff";
  const std::string shown = "x?]0;owned??[2J???";
  const std::string log = dir.Write(name + ".log", Row1 + Row2);
  const std::string shownLog = dir.Path(shown + ".log");
  const std::string nothing = dir.Write(name + "-empty.log", "\r\n");
  std::string malformed = Row1;
  for (int i = 0; i < 11; ++i) malformed += "24-03-05 07:15:00 1 2 3\r\n";
  const std::string bad = dir.Write(name + "-bad.log", malformed);
  std::string notes;
  for (int line = 2; line <= 11; ++line)
    notes += dir.Path(shown + "-bad.log:") + std::to_string(line) + ": not a dustlog row\n";
  notes += dir.Path(shown + "-bad.log") + ": 1 more lines that are not dustlog rows\n";
  const std::string crowded = dir.Write(
      name + "-two.log", FixtureLog({2024, 1, 5, 0, 0, 0}, 288) + FixtureLog({2024, 1, 5, 0, 2, 30}, 288));
  const struct {
    std::vector<std::string> Args;
    int Status;
    std::string Err;
    // Out is compared as a prefix, so the cases that print figures check only their opening.
    std::string Out;  // its start
  } cases[] = {
      {{dir.Path(name + "-gone.log")},
       1,
       "dustplot: " + dir.Path(shown + "-gone.log: No such file or directory\n"),
       ""},
      {{"--csv", log, log},
       1,
       "dustplot: " + shownLog + ": is the input " + shownLog + "; not overwritten\n",
       ""},
      {{"--compare", log, nothing},
       1,
       "dustplot: " + dir.Path(shown + "-empty.log") + ": no dustlog rows in the input\n",
       ""},
      {{bad}, 0, notes, "date "},
      {{crowded},
       0,
       dir.Path(shown + "-two.log") + ": looks like more than one sensor: 576 rows on 2024-01-05\n",
       "date "},
      {{"--compare", "--label", name, "--label", "b", log, dir.Write("b.log", Row1 + Row2)},
       0,
       "",
       shown + ":\ndate "},
      {{"--compare", log, log},
       2,
       "dustplot: --compare: the same log twice: " + shownLog + " and " + shownLog +
           "\nRun 'dustplot --help' for the options.\n",
       ""},
      {{"--compare", log}, 0, "", shown + ":\ndate "},
      {{"-o", "c.png", "--calendar", "--scale", name},
       2,
       "dustplot: --scale: " + shown + " not in {who,aqi}\nRun 'dustplot --help' for the options.\n",
       ""},
      {{"--" + name},
       2,
       "dustplot: The following argument was not expected: --" + shown +
           "\nRun 'dustplot --help' for the options.\n",
       ""},
  };
  // Every case runs without standard input, so each result comes only from its files and
  // arguments.
  for (const auto& c : cases) {
    const ResultT run = Dustplot(c.Args);
    const std::string what = testing::PrintToString(c.Args);
    EXPECT_EQ(run.ExitCode(), c.Status) << what << run.Err;
    EXPECT_EQ(run.Err, c.Err) << what;
    EXPECT_EQ(run.Out.substr(0, c.Out.size()), c.Out) << what;
  }
}

// Width and height from a PNG's IHDR chunk; {0, 0} when data is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& data) {
  // The first 24 bytes must hold the signature and, at offset 12, the chunk type IHDR. Anything
  // shorter or different gives {0, 0}.
  const std::string signature = "\x89PNG\r\n\x1a\n";
  if (data.size() < 24 || data.compare(0, 8, signature) != 0 || data.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  // Width and height are 32-bit big-endian at offsets 16 and 20. Each byte is cast to unsigned
  // char, so that bytes of 0x80 and above add their value rather than a negative one.
  auto word = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

class DustplotChart : public testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body too, so TwoDays is only written when gnuplot can be
    // found.
    if (!FindProgram("gnuplot")) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
    // Two days, then the sensor unplugged for two hours and a further run.
    TwoDays = Dir.Write("two-days.log",
                        FixtureLog({2024, 3, 5, 7, 13, 1}, 560) + FixtureLog({2024, 3, 7, 9, 0, 0}, 20));
  }

  // Each test gets its own fixture object and so its own temporary directory.
  TempDir Dir;
  std::string TwoDays;
};

TEST_F(DustplotChart, PngHasTheSizeAsked) {
  const std::string chart = Dir.Path("chart.png");
  const ResultT standard = Dustplot({"-o", chart, TwoDays});
  EXPECT_EQ(standard.ExitCode(), 0) << standard.Err;
  EXPECT_EQ(standard.Out, "");
  EXPECT_EQ(standard.Err, "") << "gnuplot warned";
  // With no --size, a PNG chart is 1280 by 720 pixels.
  EXPECT_EQ(PngSize(ReadFile(chart)), std::make_pair(1280u, 720u));

  // An upper-case .PNG is still taken as a PNG, and 800x480 meets the height that --counts needs.
  const std::string small = Dir.Path("SMALL.PNG");
  const ResultT counts = Dustplot({"-o", small, "--size", "800x480", "--counts", "--env", TwoDays});
  EXPECT_EQ(counts.ExitCode(), 0) << counts.Err;
  EXPECT_EQ(PngSize(ReadFile(small)), std::make_pair(800u, 480u));
  EXPECT_EQ(counts.Err, "") << "gnuplot warned";
}

// Clean air can count no particle at all; a log scale has no place for 0.
TEST_F(DustplotChart, CountsPanelWithEveryCountZero) {
  const std::string chart = Dir.Path("zero.png");
  // All six counts are 0 in both rows, so no value can be placed on the counts panel's log scale.
  const std::string rows =
      "24-03-05 07:13:01 1 2 3 1 2 3 0 0 0 0 0 0\n24-03-05 07:18:01 1 2 3 1 2 3 0 0 0 0 0 0\n";
  const ResultT run = Dustplot({"--counts", "-o", chart}, rows);
  EXPECT_EQ(run.ExitCode(), 0) << run.Err;
  EXPECT_EQ(PngSize(ReadFile(chart)), std::make_pair(1280u, 720u));
}

// gnuplot's SVG puts each plotted item in <g id="gnuplot_plot_N">.
std::vector<std::string> SvgPlots(const std::string& svg) {
  std::vector<std::string> plots;
  const std::string mark = "<g id=\"gnuplot_plot_";
  for (size_t at = svg.find(mark); at != std::string::npos;) {
    const size_t next = svg.find(mark, at + 1);
    plots.push_back(svg.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return plots;
}

// The drawing commands of a plot's paths; gnuplot splits a long line over several.
// The last plot runs on to the frame's paths, so for it only the first path is wanted.
std::string PathData(const std::string& plot, bool firstOnly = false) {
  // Each path's d='...' value is appended with a trailing space. With firstOnly the loop stops
  // after the first path.
  std::string data;
  for (size_t d = plot.find(" d='"); d != std::string::npos;
       d = firstOnly ? std::string::npos : plot.find(" d='", d + 1)) {
    const size_t start = d + 4;
    data += plot.substr(start, plot.find('\'', start) - start) + " ";
  }
  return data;
}

// Only M and L commands with absolute, unsigned coordinates match. The second number of each pair
// is the y coordinate.
std::vector<double> PathYs(const std::string& plot, bool firstOnly = false) {
  std::vector<double> ys;
  const std::string path = PathData(plot, firstOnly);
  static const std::regex Point(R"([ML]([0-9.]+),([0-9.]+))");
  for (std::sregex_iterator it(path.begin(), path.end(), Point), end; it != end; ++it)
    ys.push_back(std::stod((*it)[2]));
  return ys;
}

// Each search starts one character past the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The stroke attribute by which the tests recognise the PM2.5 series' line in gnuplot's SVG.
const std::string Pm25Stroke = "stroke='rgb(224, 123,   0)'";

// The key's three entries, the two guidelines, then the lines, PM2.5 last so nothing covers it.
TEST_F(DustplotChart, SvgHoldsThreeSeriesAndTheTwoGuidelines) {
  const std::string chart = Dir.Path("chart.svg");
  const ResultT run = Dustplot({"-o", chart, TwoDays});
  ASSERT_EQ(run.ExitCode(), 0) << run.Err;
  EXPECT_EQ(run.Err, "") << "gnuplot warned";
  const std::string svg = ReadFile(chart);
  const std::vector<std::string> plots = SvgPlots(svg);
  // Eight plots: key entries at 0 to 2, the two dashed guidelines at 3 and 4, and the three series
  // at 5 to 7.
  ASSERT_EQ(plots.size(), 8u) << svg.substr(0, 2000);

  const char* series[] = {"PM1.0", "PM2.5", "PM10"};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NE(plots[i].find(std::string("<text>") + series[i] + "</text>"), std::string::npos) << series[i];
  double guidelineY[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    const std::string& plot = plots[3 + i];
    EXPECT_NE(plot.find("stroke-dasharray"), std::string::npos) << "guideline " << i;
    const std::vector<double> ys = PathYs(plot, true);
    ASSERT_GE(ys.size(), 2u);
    // A guideline is level when every y in its first path equals the first y.
    for (double y : ys) EXPECT_EQ(y, ys.front()) << "guideline " << i << " is not level";
    guidelineY[i] = ys.front();
  }
  // SVG's y grows downward, so the line at 15 µg/m³ has the larger y.
  EXPECT_GT(guidelineY[0], guidelineY[1]) << "the PM2.5 line (15) must lie below the PM10 line (45)";
  for (size_t i = 5; i < 8; ++i) {
    // One stroke per run of rows: the gap breaks the line.
    EXPECT_EQ(Count(PathData(plots[i], i == 7), "M"), i == 7 ? 1u : 2u) << "plot " << i;
    // The fixture holds 580 rows (560 + 20), so more than 500 points means rows are drawn, not
    // daily means.
    EXPECT_GT(PathYs(plots[i], i == 7).size(), 500u) << "plot " << i;
  }
  EXPECT_NE(plots[7].find(Pm25Stroke), std::string::npos) << "PM2.5 is drawn last";
  EXPECT_EQ(Count(svg, "<text>WHO 24-h guideline</text>"), 2u);
  EXPECT_NE(svg.find("<text>PM2.5: 15 µg/m³</text>"), std::string::npos);
  EXPECT_NE(svg.find("<text>PM10: 45 µg/m³</text>"), std::string::npos);
  EXPECT_NE(svg.find("<text>µg/m³</text>"), std::string::npos);
  // The span runs from the first row, 07:13:01 on 5 March, to the last row of the run that starts
  // on 7 March at 09:00.
  EXPECT_NE(svg.find("standard readings, 2024-03-05 07:13 to 2024-03-07 10:35"), std::string::npos);
}

// No two texts overlap at any allowed size: guideline labels, key, ticks and title.
TEST_F(DustplotChart, TextsStandClearOfEachOtherAtEverySize) {
  // 365 × 288 rows: a year of rows at 288 a day.
  const std::string year = Dir.Write("year.log", FixtureLog({2024, 3, 30, 12, 0, 0}, 365 * 288));
  const struct {
    std::vector<std::string> Args;
  } cases[] = {
      {{year, "--size", "640x360"}},
      {{year, "--size", "640x360", "--ymax", "220"}},
      {{year, "--size", "640x360", "--ymax", "60"}},
      {{year, "--size", "960x540", "--ymax", "300"}},
      {{year}},
      {{TwoDays, "--size", "640x360"}},
      {{TwoDays, "--size", "640x480", "--counts"}},
      {{"--compare", TwoDays, year, "--size", "640x360"}},
      {{year, "--calendar", "--size", "640x360"}},
      {{year, "--calendar"}},
      {{year, "--calendar", "--scale", "aqi", "--size", "960x540"}},
      {{"--compare", "--calendar", TwoDays, year}},
      {{year, "--profile", "--size", "640x360"}},
      {{year, "--profile"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Args;
    const std::string chart = Dir.Path("texts.svg");
    args.insert(args.end(), {"-o", chart});
    const std::string what = testing::PrintToString(args);
    const ResultT run = Dustplot(args);
    ASSERT_EQ(run.ExitCode(), 0) << what << run.Err;
    // SvgTexts gives each text with its box. More than 10 boxes shows the chart was read.
    const std::vector<TextBoxT> boxes = SvgTexts(ReadFile(chart));
    EXPECT_GT(boxes.size(), 10u) << what;
    for (size_t i = 0; i < boxes.size(); ++i) {
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const TextBoxT& a = boxes[i];
        const TextBoxT& b = boxes[j];
        // Two boxes are apart when one lies wholly to the left of, right of, above or below the
        // other. Edges that touch count as apart.
        const bool apart = a.Right <= b.Left || b.Right <= a.Left || a.Bottom <= b.Top || b.Bottom <= a.Top;
        EXPECT_TRUE(apart) << what << ": \"" << a.Text << "\" over \"" << b.Text << "\"";
      }
    }
  }
}

// A PDF is an A4 page across unless --size is given; its 10 pt text then prints at 10 pt.
TEST_F(DustplotChart, PdfIsAnA4PageByDefault) {
  // The page size is read from the PDF's MediaBox, and the spaces inside the brackets may be
  // absent.
  static const std::regex MediaBox(R"(/MediaBox \[ ?0 0 ([0-9.]+) ([0-9.]+) ?\])");
  // The first tuple's types set the element type, so the later braces convert to a vector, int and
  // int. An A4 page across is 841 by 594 points, and --size 1280x720 gives 1280 by 720 points.
  for (const auto& [args, width, height] :
       {std::tuple{std::vector<std::string>{}, 841, 594}, {{"--size", "1280x720"}, 1280, 720}}) {
    std::vector<std::string> all = args;
    const std::string chart = Dir.Path("page.pdf");
    all.insert(all.end(), {"-o", chart, TwoDays});
    const ResultT run = Dustplot(all);
    ASSERT_EQ(run.ExitCode(), 0) << run.Err;
    const std::string pdf = ReadFile(chart);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(pdf, match, MediaBox));
    // cairo rounds the page down to whole points.
    EXPECT_NEAR(std::stod(match[1]), width, 1) << testing::PrintToString(args);
    EXPECT_NEAR(std::stod(match[2]), height, 1) << testing::PrintToString(args);
  }
}

// gnuplot reports a script it cannot read only when it runs: every kind of chart is drawn
// by it without a word on standard error.
TEST_F(DustplotChart, EveryKindOfChartIsDrawnWithoutWarnings) {
  // Thirty days of rows starting at an odd second. Together with the year and TwoDays, the cases
  // cover each view, each format and several sizes.
  const std::string month = Dir.Write("month.log", FixtureLog({2024, 11, 20, 0, 2, 11}, 30 * 288));
  const std::string year = Dir.Write("year.log", FixtureLog({2024, 3, 30, 12, 0, 0}, 365 * 288));
  const struct {
    std::vector<std::string> Args;
    const char* Chart;
  } cases[] = {
      {{month, "--counts"}, "month.png"},
      {{year, "--ymax", "10", "--counts", "--size", "640x480"}, "year.png"},
      {{year, "--size", "640x360"}, "small.png"},
      {{"--compare", TwoDays, month, "--pm", "10"}, "compare.svg"},
      {{"--compare", TwoDays, year, "--label", "kitchen", "--label", "outdoor"}, "compare.png"},
      {{TwoDays, "--counts"}, "two-days.pdf"},
      {{year, "--calendar"}, "calendar.png"},
      {{year, "--calendar", "--scale", "aqi", "--pm", "10", "--size", "640x360"}, "calendar-small.svg"},
      {{"--compare", "--calendar", TwoDays, year}, "calendar-compare.pdf"},
      {{year, "--profile"}, "profile.png"},
      {{TwoDays, "--profile", "--size", "640x360"}, "profile-weekdays.svg"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Args;
    const std::string chart = Dir.Path(c.Chart);
    args.insert(args.end(), {"-o", chart});
    const ResultT run = Dustplot(args);
    const std::string what = testing::PrintToString(args);
    EXPECT_EQ(run.ExitCode(), 0) << what << run.Err;
    EXPECT_EQ(run.Err, "") << what;
    const std::string data = ReadFile(chart);
    // The last three characters of the name decide how the file is checked.
    const std::string kind = chart.substr(chart.size() - 3);
    if (kind == "png") {
      EXPECT_NE(PngSize(data).first, 0u) << what;
    } else if (kind == "svg") {
      EXPECT_NE(data.find("</svg>"), std::string::npos) << what;
    } else {
      EXPECT_EQ(data.substr(0, 5), "%PDF-") << what;
      // %%EOF must fall in the last 16 bytes, so the PDF was written to its end.
      EXPECT_NE(data.find("%%EOF", data.size() - 16), std::string::npos) << what;
    }
  }
}

// Over a year each plotted mean is one day: the PM2.5 line has one point a complete day.
TEST_F(DustplotChart, YearIsDrawnAsDailyMeans) {
  // The year runs from 12:00 on 30 March 2024 to 11:55 on 30 March 2025, so both 30 Marches are
  // half days.
  const std::string year = Dir.Write("year.log", FixtureLog({2024, 3, 30, 12, 0, 0}, 365 * 288));
  const std::string chart = Dir.Path("year.svg");
  const ResultT run = Dustplot({"-o", chart, year});
  ASSERT_EQ(run.ExitCode(), 0) << run.Err;
  const std::string svg = ReadFile(chart);
  EXPECT_NE(svg.find("standard readings, daily means, 2024-03-30 12:00 to 2025-03-30 11:55"),
            std::string::npos);
  EXPECT_NE(svg.find("<text>WHO annual PM2.5: 5</text>"), std::string::npos);
  const std::vector<std::string> plots = SvgPlots(svg);
  // The half days at either end are points of their own, drawn after the lines.
  ASSERT_GE(plots.size(), 4u);
  // The three plots after this one come after the lines, so the PM2.5 line is the fourth from the
  // end.
  const std::string& line = plots[plots.size() - 4];
  EXPECT_NE(line.find(Pm25Stroke), std::string::npos) << "PM2.5's line is drawn last";
  // The complete days run from 2024-03-31 to 2025-03-29: 364 days, one point each.
  EXPECT_EQ(PathYs(line).size(), 364u) << "from 31 March to 29 March";
}

TEST_F(DustplotChart, CompareGivesDailyFiguresPerLog) {
  // Three rows on 6 March. Each section's heading is the log's name without .log.
  const std::string other = Dir.Write("outdoor.log", FixtureLog({2024, 3, 6, 0, 0, 0}, 3));
  const ResultT run = Dustplot({"--compare", TwoDays, other});
  ASSERT_EQ(run.ExitCode(), 0) << run.Err;
  const size_t second = run.Out.find("\noutdoor:\ndate ");
  ASSERT_NE(second, std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.rfind("two-days:\ndate ", 0), 0u) << run.Out;
  EXPECT_NE(run.Out.find("\n2024-03-07 "), std::string::npos);
  // Searching from the outdoor section's heading shows that 7 March appears only in the two-days
  // section.
  EXPECT_EQ(run.Out.find("\n2024-03-07 ", second), std::string::npos) << "outdoor has one day";
  EXPECT_NE(run.Out.find("\n2024-03-06      3 ", second), std::string::npos) << run.Out;
  EXPECT_EQ(Count(run.Out, NarrowDailyHeader), 2u) << run.Out;

  // --wide widens every log's table and summary.
  const ResultT wide = Dustplot({"--compare", "--wide", TwoDays, other});
  ASSERT_EQ(wide.ExitCode(), 0) << wide.Err;
  EXPECT_EQ(Count(wide.Out, WideDailyHeader), 2u) << wide.Out;
  EXPECT_EQ(Count(wide.Out, "complete (18 h or more)\n"), 2u) << wide.Out;
  EXPECT_EQ(Count(wide.Out, NarrowDailyHeader), 0u) << wide.Out;
}

TEST_F(DustplotChart, MissingGnuplotNamesThePackage) {
  const std::string old = Dir.Write("old.png", "an older chart");
  // PATH holds only a directory that does not exist, so no gnuplot can be found.
  const std::vector<std::pair<std::string, std::string>> noGnuplot = {{"PATH", "/nonexistent"}};
  const ResultT run = Dustplot({"-o", old, TwoDays}, "", noGnuplot);
  EXPECT_EQ(run.ExitCode(), 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, NoGnuplot);
  // The old chart must survive: nothing is written to the output before gnuplot is found.
  EXPECT_EQ(ReadFile(old), "an older chart");

  // CSV and daily figures need no gnuplot.
  const ResultT csv = Dustplot({"--csv", "-", "--daily"}, Row1, noGnuplot);
  EXPECT_EQ(csv.ExitCode(), 0) << csv.Err;
  EXPECT_EQ(csv.Out.substr(0, CsvHead.size() + Csv1.size()), CsvHead + Csv1);
}

TEST_F(DustplotChart, ChartFileThatCannotBeWrittenIsNamed) {
  // The directory does not exist, so the chart cannot be created and the system's reason is given.
  const ResultT run = Dustplot({"-o", "/nonexistent/chart.png", TwoDays});
  EXPECT_EQ(run.ExitCode(), 1);
  EXPECT_EQ(run.Err, "dustplot: /nonexistent/chart.png: No such file or directory\n");
}

// A name gnuplot would take as a pipe is just a file name here.
TEST_F(DustplotChart, FileNameIsNeverACommand) {
  // If the name ran as a command, touch would create marker. As a file name its directory "|touch
  // ..." does not exist, so the run fails with "No such file or directory".
  const std::string marker = Dir.Path("ran");
  const std::string name = "|touch " + marker + " x.png";
  const ResultT run = Dustplot({"-o", name, TwoDays});
  EXPECT_EQ(run.ExitCode(), 1) << "no such directory: '|touch ...'";
  EXPECT_NE(run.Err.find("No such file or directory"), std::string::npos) << run.Err;
  EXPECT_FALSE(std::ifstream(marker).good());
}

// Texts that gnuplot would run or expand inside double quotes, that would end a quoted string
// or a line of the script, or that would drive a terminal, as a name of a log and as a label;
// and each as a chart shows it.
const struct {
  // Name is given as a log's file name or as a label, and Shown is the text the chart must hold
  // for it. Bytes a terminal would act on are shown as '?'.
  std::string Name;
  std::string Shown;
} HostileNames[] = {
    {"a`touch owned1`", "a`touch owned1`"},
    {"b'`touch owned2`'", "b'`touch owned2`'"},
    {"c\"`touch owned3`\"\\", "c\"`touch owned3`\"\\"},
    {"$(touch owned4) @x <&>", "$(touch owned4) @x <&>"},
    {"e\x1b]0;x\x07 \n\t\x7f\xc2\x85 \xff µé ^_{}", "e?]0;x? ???? ? µé ^_{}"},
    {"'72 O''Brien", "'72 O''Brien"},
    {"f]]>g", "f]]?g"},
};

// The texts of an SVG chart, their XML escapes undone.
std::vector<std::string> SvgTextContents(const std::string& svg) {
  // A text that holds a nested tag does not match and is left out.
  static const std::regex Text("<text>([^<]*)</text>");
  std::vector<std::string> texts;
  for (std::sregex_iterator it(svg.begin(), svg.end(), Text), end; it != end; ++it) {
    std::string text = (*it)[1];
    // &amp; is undone last, so "&amp;lt;" becomes "&lt;" and not "<".
    for (const auto& [escape, character] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
      for (size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at + 1))
        text.replace(at, std::string(escape).size(), character);
    }
    texts.push_back(text);
  }
  return texts;
}

// Log names and labels reach gnuplot's script as text only, in every view: no command they
// hold runs, and the chart shows each as given, its control characters as '?'.
TEST_F(DustplotChart, NamesAndLabelsAreNeverCommands) {
  // Two days of rows, written once under each hostile name and once under each plain name.
  const std::string rows = FixtureLog({2024, 3, 5, 0, 0, 0}, 2 * 288);
  std::vector<std::string> logs;
  std::vector<std::string> labelled;  // each name as a --label, for plain-named logs
  for (const auto& name : HostileNames) {
    logs.push_back(Dir.Write(name.Name + ".log", rows));
    labelled.insert(labelled.end(), {"--label", name.Name});
  }
  // One log each: a log compared with itself is refused.
  for (size_t i = 0; i < std::size(HostileNames); ++i)
    labelled.push_back(Dir.Write("plain" + std::to_string(i) + ".log", rows));
  const struct {
    std::vector<std::string> Args;
    const char* Year;  // after each name, in a calendar's blocks
  } cases[] = {
      {{logs.front()}, nullptr},
      {{"--profile", logs.front()}, nullptr},
      {{"--calendar", logs.front()}, nullptr},
      {{"--compare"}, ""},
      {{"--compare", "--calendar"}, " 2024"},
  };
  // A null Year marks the single-log views: only the first hostile log is drawn, and without
  // labels. The compare cases add every log, or every label with the plain logs.
  for (const auto& c : cases) {
    const bool compare = c.Year != nullptr;
    for (const bool labels : {false, true}) {
      if (labels && !compare) continue;
      std::vector<std::string> args = c.Args;
      const std::vector<std::string>& named = labels ? labelled : logs;
      if (compare) args.insert(args.end(), named.begin(), named.end());
      const std::string chart = Dir.Path("names.svg");
      args.insert(args.end(), {"-o", chart});
      // gnuplot runs in the test's directory, where a command would leave its file.
      LaunchT launch;
      // The directory and dustplot's words are passed as positional parameters, so the shell never
      // parses the hostile names: "$@" gives each word back whole.
      launch.Argv = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", Dir.Path("")};
      const std::vector<std::string> dustplot = TargetCommand(DUSTPLOT_BIN);
      launch.Argv.insert(launch.Argv.end(), dustplot.begin(), dustplot.end());
      launch.Argv.insert(launch.Argv.end(), args.begin(), args.end());
      const ResultT run = RunProcess(launch);
      const std::string what = testing::PrintToString(args);
      ASSERT_EQ(run.ExitCode(), 0) << what << run.Err;
      EXPECT_EQ(run.Err, "") << what;
      // A command run from a name or label would have left a file beginning with "owned" in the
      // directory.
      for (const auto& entry : std::filesystem::directory_iterator(Dir.Path("")))
        EXPECT_NE(entry.path().filename().string().substr(0, 5), "owned") << what << ": " << entry.path();
      const std::string svg = ReadFile(chart);
      EXPECT_NE(svg.find("</svg>"), std::string::npos) << what;
      // The length 4 makes the set exactly these four bytes. None of them may reach the SVG as it
      // is.
      EXPECT_EQ(svg.find_first_of(std::string("\x1b\x07\x7f\xff", 4)), std::string::npos) << what;
      if (!compare) continue;
      const std::vector<std::string> texts = SvgTextContents(svg);
      for (const auto& name : HostileNames) {
        // In a compared calendar each block's title is the name followed by " 2024"; in a plain
        // comparison it is the name alone.
        const std::string shown = name.Shown + c.Year;
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end())
            << what << ": " << shown << " in " << testing::PrintToString(texts);
      }
    }
  }
}

// A stand-in for gnuplot, so that a test decides what "gnuplot" does: it reads
// the script with shell built-ins only, since PATH may hold nothing else.
class DustplotFakeGnuplot : public testing::Test {
protected:
  // Writes the body under "#!/bin/sh" as dir/gnuplot, gives the owner read, write and run rights
  // only, and returns the directory to put on PATH.
  std::string Install(const std::string& dir, const std::string& body) {
    std::filesystem::create_directories(Dir.Path(dir));
    const std::string path = Dir.Write(dir + "/gnuplot", "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return Dir.Path(dir);
  }
  // The files in the test's directory, but for the stand-in's.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path("")))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir Dir;
  // Members are initialised in declaration order, so Dir exists before Log and Chart are written
  // into it.
  const std::string Log = Dir.Write("dust.log", Row1 + Row2);
  const std::string Chart = Dir.Write("chart.png", "the old chart");
};

// Reads its standard input to the end and throws it away, using only the shell's read and ':'.
constexpr const char* ReadScript = "while read -r line; do :; done";

TEST_F(DustplotFakeGnuplot, FoundInTheLastDirectoryOfPath) {
  const std::string bin = Install("bin", std::string(ReadScript) + "; printf 'new chart'");
  // The first PATH entry does not exist, and "none" is never created, so gnuplot is found only in
  // the last one.
  const ResultT run =
      Dustplot({"-o", Chart, Log}, "", {{"PATH", "/nonexistent:" + Dir.Path("none") + ":" + bin}});
  EXPECT_EQ(run.ExitCode(), 0) << run.Err;
  // What the fake gnuplot prints to standard output becomes the chart's content.
  EXPECT_EQ(ReadFile(Chart), "new chart");
  EXPECT_EQ(Files(), (std::vector<std::string>{"chart.png", "dust.log"}));
}

// gnuplot failing or dustplot ended half-way through a chart: the old chart
// stays whole and no temporary file is left behind.
TEST_F(DustplotFakeGnuplot, FailedOrInterruptedChartLeavesTheOldOne) {
  const struct {
    const char* Name;
    std::string Body;
    std::optional<int> Exit;
    std::optional<int> Signal;
  } cases[] = {
      {"gnuplot fails", "printf partial; exit 3", 1, std::nullopt},
      {"gnuplot is killed", "printf partial; kill -KILL $$", 1, std::nullopt},
      {"SIGTERM", std::string("printf partial; kill -TERM $PPID; ") + ReadScript, std::nullopt, SIGTERM},
      {"Ctrl-C", std::string("printf partial; kill -INT $PPID; ") + ReadScript, std::nullopt, SIGINT},
  };
  for (const auto& c : cases) {
    // &c - cases is the case's index, so each case's script lies in its own directory.
    const std::string bin = Install(std::string("bin-") + std::to_string(&c - cases), c.Body);
    // PATH holds only the script's directory. The shell itself is still found through the absolute
    // path in "#!/bin/sh".
    const ResultT run = Dustplot({"-o", Chart, Log}, "", {{"PATH", bin}});
    EXPECT_EQ(run.ExitCode(), c.Exit) << c.Name << run.Err;
    EXPECT_EQ(run.TermSignal(), c.Signal) << c.Name;
    EXPECT_EQ(ReadFile(Chart), "the old chart") << c.Name;
    EXPECT_EQ(Files(), (std::vector<std::string>{"chart.png", "dust.log"})) << c.Name;
  }
}

// The night summer time ends in Berlin: the repeated hour is placed after its
// first pass, and --utc shows one continuous series; without --utc the CSV is as logged.
TEST(DustplotTimes, RepeatedHourIsOneSeriesInUtc) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin"))
    GTEST_SKIP() << "tzdata is not installed";
  std::string log;
  std::string local;
  // On 27 October 2024 Berlin's clocks go back from 03:00 to 02:00, so 02:00 and 02:55 are logged
  // twice.
  for (const char* time : {"01:55", "02:00", "02:55", "02:00", "02:55", "03:00"}) {
    log += std::string("24-10-27 ") + time + ":00 1 2 3 4 5 6 7 8 9 10 11 12\r\n";
    local += std::string("2024-10-27T") + time + ":00,1,2,3,4,5,6,7,8,9,10,11,12\n";
  }
  const ResultT utc = Dustplot({"--tz", "Europe/Berlin", "--utc", "--csv", "-"}, log);
  ASSERT_EQ(utc.ExitCode(), 0) << utc.Err;
  std::string times;
  // Each pass takes the 20 characters after a newline, which is one UTC time with its Z. The
  // header line is skipped, and the loop stops at the final newline.
  for (size_t at = utc.Out.find('\n'); at + 1 < utc.Out.size(); at = utc.Out.find('\n', at + 1))
    times += utc.Out.substr(at + 1, 20) + " ";
  // The first pass is summer time, UTC+2: 01:55 becomes 23:55Z on the 26th and 02:00 becomes
  // 00:00Z. The repeated hour is winter time, UTC+1: its 02:00 becomes 01:00Z, and 03:00 becomes
  // 02:00Z.
  EXPECT_EQ(times,
            "2024-10-26T23:55:00Z 2024-10-27T00:00:00Z 2024-10-27T00:55:00Z 2024-10-27T01:00:00Z "
            "2024-10-27T01:55:00Z 2024-10-27T02:00:00Z ");

  // Without --utc every time is printed as logged, the repeated hour included, in the order the
  // rows came.
  const ResultT asLogged = Dustplot({"--tz", "Europe/Berlin", "--csv", "-"}, log);
  EXPECT_EQ(asLogged.Out, CsvHead + local);
}

}  // namespace

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/command_line.h"

// dustplot's command line as every host reads it; the Windows tests run these under wine too.

namespace {

CommandLineT Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "dustplot");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Options begin with '-'. A word that begins with '/' is a file, however much it looks like a
// Windows switch naming one of the options ("/o", "/h", "/csv:x").
TEST(DustplotArguments, SlashWordsAreFiles) {
  const struct {
    std::vector<std::string> Args;
    std::vector<std::string> Logs;
    std::string Csv;
    std::string Chart;
  } cases[] = {
      {{"/data/dust.log"}, {"/data/dust.log"}, "", ""},
      {{"/tmp/x.log", "/data/dust.log"}, {"/tmp/x.log", "/data/dust.log"}, "", ""},
      {{"/o", "/h", "/help", "/version", "/csv:x.csv"},
       {"/o", "/h", "/help", "/version", "/csv:x.csv"},
       "",
       ""},
      {{"--csv", "/tmp/out.csv", "/data/dust.log"}, {"/data/dust.log"}, "/tmp/out.csv", ""},
      {{"-o", "/tmp/week.png", "--csv=/tmp/week.csv", "/1/dust.log"},
       {"/1/dust.log"},
       "/tmp/week.csv",
       "/tmp/week.png"},
      {{"--", "/data/dust.log"}, {"/data/dust.log"}, "", ""},
  };
  for (const auto& c : cases) {
    const CommandLineT command = Parse(c.Args);
    const std::string args = testing::PrintToString(c.Args);
    ASSERT_FALSE(command.Done) << args << command.Err;
    EXPECT_EQ(command.Options.Logs, c.Logs) << args;
    EXPECT_EQ(command.Options.Csv, c.Csv) << args;
    EXPECT_EQ(command.Options.Chart, c.Chart) << args;
  }
  const CommandLineT compared =
      Parse({"--compare", "--label", "/kitchen", "--label", "/garden", "/a.log", "/b.log"});
  ASSERT_FALSE(compared.Done) << compared.Err;
  EXPECT_EQ(compared.Options.Labels, (std::vector<std::string>{"/kitchen", "/garden"}));
  EXPECT_EQ(compared.Options.Logs, (std::vector<std::string>{"/a.log", "/b.log"}));
}

// --wide asks for the daily figures in full, also beside another output.
TEST(DustplotArguments, WideAsksForTheFullDailyFigures) {
  const struct {
    std::vector<std::string> Args;
    bool Daily;
    DailyFormT Form;
  } cases[] = {
      {{"dust.log"}, true, DailyFormT::Narrow},
      {{"--wide", "dust.log"}, true, DailyFormT::Wide},
      {{"--csv", "out.csv", "dust.log"}, false, DailyFormT::Narrow},
      {{"--csv", "out.csv", "--wide", "dust.log"}, true, DailyFormT::Wide},
      {{"--compare", "--wide", "a.log", "b.log"}, true, DailyFormT::Wide},
  };
  for (const auto& c : cases) {
    const CommandLineT command = Parse(c.Args);
    const std::string args = testing::PrintToString(c.Args);
    ASSERT_FALSE(command.Done) << args << command.Err;
    EXPECT_EQ(command.Options.Daily, c.Daily) << args;
    EXPECT_EQ(command.Options.DailyForm, c.Form) << args;
  }
}

}  // namespace

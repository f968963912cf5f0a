// What dustpub takes from its command line and --config file, and what it
// refuses there, before it opens anything.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustpub/command_line.h"
#include "dustpub/topic_names.h"
#include "temp_dir.h"

namespace {

const DefaultsSourceT Defaults{"pi", "", "", "/home/pi"};

PubCommandLineT Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "dustpub");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), Defaults);
}

std::string UsageLine(const std::string& message) {
  return "dustpub: " + message + "\nRun 'dustpub --help' for the options.\n";
}

// A setting that no option takes was dropped without a word: a password
// written there did nothing but lie readable in the file.
TEST(ConfigFile, AnUnknownSettingIsAUsageErrorNamingItAndAPasswordIsSentToItsFile) {
  const std::string passwordHint =
      "; the password is read from a file only, which others cannot read: password-file = FILE";
  const struct {
    const char* Text;
    std::string Err;
  } cases[] = {
      {"brokr = \"mqtt://broker.lan\"\n", UsageLine("--config: unknown setting brokr")},
      {"password = \"right horse\"\n", UsageLine("--config: unknown setting password" + passwordHint)},
      {"Passwd = secret\n", UsageLine("--config: unknown setting Passwd" + passwordHint)},
      {"pass = secret\n", UsageLine("--config: unknown setting pass" + passwordHint)},
      {"password_file = /etc/dustpub/password\n",
       UsageLine("--config: unknown setting password_file; did you mean password-file?")},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string config = dir.Write("dustpub.conf", std::string("username = sensor\n") + c.Text);
    const PubCommandLineT command = Parse({"--config", config, "port-0.log"});
    EXPECT_TRUE(command.Done);
    EXPECT_EQ(command.Status, UsageStatus);
    EXPECT_EQ(command.Err, c.Err);
    EXPECT_EQ(command.Out, "");
  }

  const std::string config = dir.Write("dustpub.conf",
                                       "broker = \"mqtts://broker.lan\"\n"
                                       "username = sensor\n"
                                       "password-file = /etc/dustpub/password\n"
                                       "homeassistant = true\n"
                                       "from-start = true\n");
  const PubCommandLineT command = Parse({"--config", config, "--topic", "house/dust", "port-0.log"});
  ASSERT_FALSE(command.Done) << command.Err;
  EXPECT_EQ(command.Options.Broker.Host, "broker.lan");
  EXPECT_TRUE(command.Options.Broker.Tls);
  EXPECT_EQ(command.Options.Username, "sensor");
  EXPECT_EQ(command.Options.PasswordFile, "/etc/dustpub/password");
  EXPECT_EQ(command.Options.HomeAssistant, "homeassistant");
  EXPECT_TRUE(command.Options.FromStart);
  EXPECT_EQ(command.Options.Topic, "house/dust");
}

// A prefix the broker refuses would be refused at every attempt, and under
// systemd's restarts for ever: it is refused at once, saying why.
TEST(TopicPrefix, WhatABrokerRefusesIsAUsageErrorSayingWhy) {
  const struct {
    std::string Prefix;
    const char* Problem;  // "" when valid
  } cases[] = {
      {"house/dust", ""},
      {"küche/staub", ""},
      {"dust/\xf0\x9f\x8c\xab", ""},  // U+1F32B, four bytes
      {"a//b", ""},
      {"$SYS/dust", "topics starting with '$' are the broker's own"},
      {"a\x01"
       "b",
       "a control character or non-character, which brokers refuse"},
      {"a\x7f", "a control character or non-character, which brokers refuse"},
      {"a\xc2\x85", "a control character or non-character, which brokers refuse"},      // U+0085
      {"a\xef\xbf\xbf", "a control character or non-character, which brokers refuse"},  // U+FFFF
      {"a\xff", "not valid UTF-8"},
      {"k\xfc"
       "che",
       "not valid UTF-8"},  // Latin-1
      {"a\xc3", "not valid UTF-8"},
      {"a\xc0\xaf", "not valid UTF-8"},          // overlong '/'
      {"a\xed\xa0\x80", "not valid UTF-8"},      // a surrogate
      {"a\xf4\x90\x80\x80", "not valid UTF-8"},  // beyond U+10FFFF
      {"a/+/b", "'+' and '#' are wildcards, for subscribing only"},
      {"a/#", "'+' and '#' are wildcards, for subscribing only"},
      {"a/", "a trailing '/' would make an empty topic level"},
      {"", "expected a topic, not nothing"},
      {std::string(65535, 'a'), "too long for a topic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Prefix.substr(0, 20));
    EXPECT_EQ(TopicPrefixProblem(c.Prefix), c.Problem);
    for (const std::string option : {"--topic", "--homeassistant"}) {
      const PubCommandLineT command = option == "--topic" ? Parse({option, c.Prefix, "port-0.log"})
                                                          : Parse({option + "=" + c.Prefix, "port-0.log"});
      // An empty --homeassistant= turns discovery off.
      if (std::string(c.Problem).empty() || (option == "--homeassistant" && c.Prefix.empty())) {
        EXPECT_FALSE(command.Done) << command.Err;
        continue;
      }
      EXPECT_EQ(command.Status, UsageStatus) << option;
      EXPECT_EQ(command.Err, UsageLine(option + ": " + c.Problem)) << option;
    }
  }
}

// An argument is quoted back in the message: a terminal escape in it must not reach the terminal.
TEST(UsageError, ShowsControlCharactersInArgumentsAsQuestionMarks) {
  const struct {
    std::vector<std::string> Args;
    const char* Shown;
  } cases[] = {
      {{"--bogus\x1b]0;owned\x07", "port-0.log"}, "--bogus?]0;owned?"},
      {{"port-0.log", "b\x1b[2J\x9b.log"}, "b?[2J?.log"},
  };
  for (const auto& c : cases) {
    const PubCommandLineT command = Parse(c.Args);
    EXPECT_EQ(command.Status, UsageStatus) << c.Shown;
    EXPECT_NE(command.Err.find(c.Shown), std::string::npos) << command.Err;
    EXPECT_EQ(command.Err.find_first_of("\x1b\x07"), std::string::npos) << command.Err;
  }
}

// --version and --help answer on standard output and end the program at once with status 0; a
// wrong argument is a usage error, status 2.
TEST(CommandLine, VersionHelpAndUsageErrorsEndAtOnce) {
  const struct {
    std::vector<std::string> Args;
    int Status;
    std::string Out;  // its start
    std::string Err;
  } cases[] = {
      {{"--version"}, 0, std::string("dustpub ") + DUSTLOG_VERSION + "\n", ""},
      {{"--broker", "mqtt://broker.lan", "--version"},
       0,
       std::string("dustpub ") + DUSTLOG_VERSION + "\n",
       ""},
      {{"--help"}, 0, "Publishes", ""},
      {{"--no-such-option", "port-0.log"},
       2,
       "",
       UsageLine("The following argument was not expected: --no-such-option")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const PubCommandLineT command = Parse(c.Args);
    EXPECT_TRUE(command.Done);
    EXPECT_EQ(command.Status, c.Status);
    // All of a usage error's output, the start of the help.
    EXPECT_EQ(c.Out.empty() ? command.Out : command.Out.substr(0, c.Out.size()), c.Out);
    EXPECT_EQ(command.Err, c.Err);
  }
}

}  // namespace

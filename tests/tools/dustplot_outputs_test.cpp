#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fixture_log.h"
#include "temp_dir.h"

// dustplot's outputs against each other and against its inputs, named as a user in a
// directory would name them: relative, through "..", through a linked directory.

namespace {

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// dustplot run from dir, so that relative names are relative to it.
ResultT DustplotIn(const std::string& dir, const std::vector<std::string>& args) {
  std::string command = "cd " + Quoted(dir) + " && exec";
  for (const std::string& word : TargetCommand(DUSTPLOT_BIN)) command += " " + Quoted(word);
  for (const std::string& word : args) command += " " + Quoted(word);
  LaunchT launch;
  launch.Argv = {"/bin/sh", "-c", command};
  return RunProcess(launch);
}

// The files in dir, without the log and the directories the cases set up.
std::vector<std::string> WrittenFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && !entry.is_symlink() && entry.path().filename() != "s.log")
      names.push_back(std::filesystem::relative(entry.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Whether the file exists yet or not, two names for one place are one output: the CSV would
// replace the chart. The system, not the text, says where a name leads: "deep/.." is real/,
// since deep is a link to real/inner.
TEST(DustplotOutputs, TwoNamesForOneNewFileAreRefusedAndOtherPlacesAreWritten) {
  const std::string log = FixtureLog({2024, 1, 5, 0, 0, 0}, 12);
  const struct {
    std::string Chart;
    std::string Csv;
    bool Same;
    std::vector<std::string> Written;  // when not the same, sorted
  } cases[] = {
      {"x.svg", "x.svg", true, {}},
      {"x.svg", "./x.svg", true, {}},
      {"x.svg", "sub/../x.svg", true, {}},
      {"x.svg", "@/x.svg", true, {}},  // @ stands for the directory's absolute name
      {"@/sub/../x.svg", "./x.svg", true, {}},
      {"real/x.svg", "linked/x.svg", true, {}},
      {"real/x.svg", "deep/../x.svg", true, {}},
      {"x.svg", "deep/../x.svg", false, {"real/x.svg", "x.svg"}},
      {"x.svg", "X.svg", false, {"X.svg", "x.svg"}},
      {"x.svg", "sub/x.svg", false, {"sub/x.svg", "x.svg"}},
  };
  for (const auto& c : cases) {
    TempDir temp;
    const std::string dir = temp.Path("");
    std::filesystem::create_directories(temp.Path("sub"));
    std::filesystem::create_directories(temp.Path("real/inner"));
    std::filesystem::create_directory_symlink("real", temp.Path("linked"));
    std::filesystem::create_directory_symlink("real/inner", temp.Path("deep"));
    temp.Write("s.log", log);
    const auto spelt = [&dir](std::string name) {
      return name[0] == '@' ? dir.substr(0, dir.size() - 1) + name.substr(1) : name;
    };
    const std::string chart = spelt(c.Chart);
    const std::string csv = spelt(c.Csv);
    const ResultT run = DustplotIn(dir, {"-o", chart, "--csv", csv, "s.log"});
    const std::string what = chart + " " + csv;
    if (c.Same) {
      EXPECT_EQ(run.ExitCode(), 1) << what;
      EXPECT_EQ(run.Err, "dustplot: " + chart + ": is also the CSV's file " + csv + "; nothing written\n")
          << what;
      EXPECT_EQ(WrittenFiles(dir), std::vector<std::string>{}) << what;
    } else {
      EXPECT_EQ(run.ExitCode(), 0) << what << ": " << run.Err;
      EXPECT_EQ(WrittenFiles(dir), c.Written) << what;
    }
    EXPECT_EQ(ReadFile(temp.Path("s.log")), log) << what;
  }
}

// An output that is the log is refused however it is spelt, the log itself left whole.
TEST(DustplotOutputs, OutputSpeltAsTheLogIsRefused) {
  const std::string log = FixtureLog({2024, 1, 5, 0, 0, 0}, 12);
  for (const std::string output : {"./s.log", "sub/../s.log", "linked/../s.log", "@/s.log"}) {
    TempDir temp;
    const std::string dir = temp.Path("");
    std::filesystem::create_directories(temp.Path("sub/inner"));
    std::filesystem::create_directory_symlink("sub/inner", temp.Path("linked"));
    temp.Write("s.log", log);
    temp.Write("sub/s.log", log);
    const std::string csv = output[0] == '@' ? dir.substr(0, dir.size() - 1) + output.substr(1) : output;
    const std::string input = output.rfind("linked", 0) == 0 ? "sub/s.log" : "s.log";
    const ResultT run = DustplotIn(dir, {"--csv", csv, input});
    EXPECT_EQ(run.ExitCode(), 1) << csv;
    EXPECT_EQ(run.Err, "dustplot: " + csv + ": is the input " + input + "; not overwritten\n") << csv;
    EXPECT_EQ(ReadFile(temp.Path(input)), log) << csv;
  }
}

// In a directory every user may write to, as /tmp, another user can leave a link or a pipe at
// the name an output is about to take. Such a name is replaced, never written through: the
// file it leads to stays as it was, and the new output takes none of the planted file's
// permissions. The user's own link is still followed.
TEST(DustplotOutputs, AnotherUsersFileAtTheOutputsNameIsReplacedNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's files needs root";
  constexpr uid_t Other = 65534;  // no account of the user running the test
  const std::string log = FixtureLog({2024, 1, 5, 0, 0, 0}, 3);
  const std::string csvStart = "time,";
  enum class PlantT { Link, Fifo, SetIdFile };
  const struct {
    const char* What;
    PlantT Plant;
    uid_t Owner;
    bool ThroughLink;  // the CSV lands in the file the link leads to
  } cases[] = {
      {"another user's link", PlantT::Link, Other, false},
      {"the user's own link", PlantT::Link, 0, true},
      {"another user's pipe", PlantT::Fifo, Other, false},
      {"another user's set-id file", PlantT::SetIdFile, Other, false},
  };
  for (const auto& c : cases) {
    TempDir temp;
    const std::string dir = temp.Path("");
    const std::string victim = temp.Write("victim", "precious\n");
    std::filesystem::create_directories(temp.Path("shared"));
    ASSERT_EQ(chmod(temp.Path("shared").c_str(), 01777), 0);
    const std::string name = temp.Path("shared/out.csv");
    int reader = -1;  // keeps a pipe open for reading, so that writing into it would not block
    switch (c.Plant) {
      case PlantT::Link: ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0); break;
      case PlantT::Fifo:
        ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
        reader = open(name.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        break;
      case PlantT::SetIdFile:
        temp.Write("shared/out.csv", "planted\n");
        ASSERT_EQ(chmod(name.c_str(), 06777), 0);
        break;
    }
    ASSERT_EQ(lchown(name.c_str(), c.Owner, c.Owner), 0);
    temp.Write("s.log", log);
    const ResultT run = DustplotIn(dir, {"--csv", "shared/out.csv", "s.log"});
    if (reader >= 0) close(reader);
    const std::string what = c.What;
    EXPECT_EQ(run.ExitCode(), 0) << what << ": " << run.Err;
    struct stat info {};
    ASSERT_EQ(lstat(name.c_str(), &info), 0) << what;
    if (c.ThroughLink) {
      EXPECT_TRUE(S_ISLNK(info.st_mode)) << what;
      EXPECT_EQ(ReadFile(victim).rfind(csvStart, 0), 0u) << what;
      continue;
    }
    EXPECT_EQ(ReadFile(victim), "precious\n") << what;
    // Reading a pipe left in place would wait for a writer that never comes.
    ASSERT_TRUE(S_ISREG(info.st_mode)) << what;
    EXPECT_EQ(info.st_uid, 0u) << what;
    EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IXUSR | S_IXGRP | S_IXOTH), 0u) << what;
    EXPECT_EQ(ReadFile(name).rfind(csvStart, 0), 0u) << what;
  }
}

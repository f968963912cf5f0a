// dustpub's files on the host: what another user of the machine could do
// to them through a directory or a file they may write.

#include <filesystem>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dustpub/replace_file.h"
#include "temp_dir.h"

namespace {

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Links planted at the names a temporary once had, and at the file itself:
// the file they point to is never written, and no temporary is left behind.
TEST(ReplaceFile, WritesNeitherThroughALinkBesideItNorThroughOneInItsPlace) {
  TempDir dir;
  const std::string victim = dir.Write("victim", "precious\n");
  const std::string state = dir.Path("s.state");
  const std::string textfile = dir.Path("dust.prom");
  ASSERT_EQ(symlink(victim.c_str(), (state + ".tmp").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), textfile.c_str()), 0);

  CheckReplaceable(state);
  ReplaceFile(state, "first\n", true);
  ReplaceFile(state, "second\n", true);
  ReplaceFile(textfile, "metrics\n", false);

  EXPECT_EQ(ReadFile(victim), "precious\n");
  EXPECT_EQ(ReadFile(state), "second\n");
  EXPECT_EQ(ReadFile(textfile), "metrics\n");
  EXPECT_FALSE(IsLink(textfile));
  EXPECT_TRUE(IsLink(state + ".tmp"));
  EXPECT_EQ(Names(dir.Path("")), (std::set<std::string>{"victim", "s.state", "s.state.tmp", "dust.prom"}));
}

}  // namespace

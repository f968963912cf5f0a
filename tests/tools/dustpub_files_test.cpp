// dustpub's files on the host: what another user of the machine could do
// to them through a directory or a file they may write.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dustpub/file_safety.h"
#include "dustpub/pub_errors.h"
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

// A path relative to the working directory (--state state/s.state) names
// the same file as from the directory opened for it; a rename that fails,
// here onto a directory, leaves no temporary behind, else one more would be
// left at every save.
TEST(ReplaceFile, ARelativePathIsReplacedAndAFailedRenameLeavesNoTemporary) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.Path("state").c_str(), 0700), 0);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path(""));
  EXPECT_NO_THROW(ReplaceFile("state/s.state", "position\n", true));
  std::filesystem::current_path(before);
  EXPECT_EQ(ReadFile(dir.Path("state/s.state")), "position\n");

  ASSERT_EQ(mkdir(dir.Path("state/taken").c_str(), 0700), 0);
  dir.Write("state/taken/file", "");
  EXPECT_THROW(ReplaceFile(dir.Path("state/taken"), "position\n", true), EPubFileError);
  EXPECT_EQ(Names(dir.Path("state")), (std::set<std::string>{"s.state", "taken"}));
}

// The message of the failure check raises, or nullopt when it passes.
template <typename CheckT>
std::optional<std::string> Refusal(CheckT check) {
  try {
    check();
    return std::nullopt;
  } catch (const EPubFailure& failure) {
    return failure.what();
  }
}

// Whoever may write to the directory of the position could remove or
// replace it, and rows would be skipped without a word: such a directory is
// refused, unless it is sticky (as /tmp is) and dustpub's files in it are
// its own. The packaged service's directory is its own, mode 0755.
TEST(OwnDirectory, RefusedWhereOthersMayWriteUnlessStickyWithOwnFiles) {
  const struct {
    mode_t Mode;
    bool ForeignLock;  // the lock file belongs to another user
    bool Refused;
  } cases[] = {
      {0777, false, true},  {0775, false, true},  {0757, false, true}, {01777, false, false},
      {0755, false, false}, {0700, false, false}, {01777, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Mode) + (c.ForeignLock ? " with another user's lock" : ""));
    TempDir dir;
    const std::string directory = dir.Path("state");
    const std::string state = directory + "/s.state";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    dir.Write("state/s.state", "position\n");
    dir.Write("state/s.state.lock", "");
    if (c.ForeignLock && chown((state + ".lock").c_str(), 65534, 65534) != 0) continue;  // not root
    ASSERT_EQ(chmod(directory.c_str(), c.Mode), 0);
    const std::optional<std::string> refusal = Refusal([&] {
      CheckOwnDirectory({state, state + ".lock", state + ".bak"});
    });
    EXPECT_EQ(refusal.has_value(), c.Refused) << refusal.value_or("");
    if (!refusal) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.Mode));
    EXPECT_EQ(*refusal, c.ForeignLock
                            ? state +
                                  ".lock: owned by another user (uid 65534) in a directory others may "
                                  "write to; remove it, or choose another directory"
                            : directory + ": other users may write to this directory (mode " + mode +
                                  ") and so remove or replace " + state + "; chmod go-w " + directory +
                                  ", or choose another");
  }
  // Not there yet: made by dustpub itself, as its owner only may write to it.
  TempDir dir;
  EXPECT_EQ(Refusal([&] { CheckOwnDirectory({dir.Path("new/s.state")}); }), std::nullopt);
  // Another user's directory, closed to others as it may be: its owner may replace the files.
  const std::string foreign = dir.Path("foreign");
  ASSERT_EQ(mkdir(foreign.c_str(), 0755), 0);
  if (chown(foreign.c_str(), 65534, 65534) == 0) {  // as root only
    EXPECT_EQ(Refusal([&] { CheckOwnDirectory({foreign + "/s.state"}); }),
              foreign + ": owned by another user (uid 65534), who may remove or replace " + foreign +
                  "/s.state; choose a directory of your own");
  }
}

// What is not a regular file is never opened to be read as one: a FIFO would
// block dustpub for ever, and the advice to chmod /dev/null or /tmp is wrong.
// A state of another user may have been put there for dustpub to read.
TEST(SmallFiles, OnlyRegularFilesAndOwnWhereAsked) {
  TempDir dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = dir.Path("directory");
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  std::string text;
  for (const std::string& path : {fifo, directory, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Refusal([&] { ReadSmallFile(path, text); }), path + ": not a regular file");
    EXPECT_EQ(Refusal([&] { CheckSecretFile(path); }), path + ": not a regular file");
  }
  const std::string own = dir.Write("own", "mine\n");
  ASSERT_EQ(chmod(own.c_str(), 0600), 0);
  EXPECT_TRUE(ReadSmallFile(own, text, true));
  EXPECT_EQ(text, "mine\n");
  EXPECT_EQ(Refusal([&] { CheckSecretFile(own); }), std::nullopt);
  EXPECT_FALSE(ReadSmallFile(dir.Path("missing"), text, true));
  if (chown(own.c_str(), 65534, 65534) != 0) return;  // as root only
  EXPECT_TRUE(ReadSmallFile(own, text));
  EXPECT_EQ(Refusal([&] { ReadSmallFile(own, text, true); }),
            own + ": owned by another user (uid 65534); remove it");
  EXPECT_EQ(Refusal([&] { CheckSecretFile(own); }),
            own + ": owned by another user (uid 65534), who may read or change it; use a file of your own");
  // Where the credentials are: a credential of root's as a service with PrivateUsers= sees it.
  setenv("CREDENTIALS_DIRECTORY", dir.Path("").substr(0, dir.Path("").size() - 1).c_str(), 1);
  EXPECT_EQ(Refusal([&] { CheckSecretFile(own); }), std::nullopt);
  unsetenv("CREDENTIALS_DIRECTORY");
}

// The state, its lock and backup, and the textfile are replaced at every
// save: never when they are the log, the password or a key, by any name.
TEST(NoInputOverwritten, ByAnyNameOfTheSameFile) {
  TempDir dir;
  const std::string log = dir.Write("port-0.log", "rows\n");
  const std::string other = dir.Write("other", "x\n");
  const std::string hard = dir.Path("hard");
  ASSERT_EQ(link(log.c_str(), hard.c_str()), 0);
  const std::string soft = dir.Path("soft");
  ASSERT_EQ(symlink(log.c_str(), soft.c_str()), 0);
  const struct {
    std::string Output;
    bool Refused;
  } cases[] = {
      {log, true},    {dir.Path("./port-0.log"), true}, {hard, true}, {soft, true},
      {other, false}, {dir.Path("new.state"), false},   {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    const std::optional<std::string> refusal = Refusal([&] {
      CheckNoInputOverwritten({dir.Path("s.state"), c.Output}, {"", dir.Path("missing"), log});
    });
    EXPECT_EQ(refusal.has_value(), c.Refused) << refusal.value_or("");
    if (refusal) {
      EXPECT_EQ(*refusal, c.Output + ": is also " + log + ", which dustpub reads; choose another");
    }
  }
}

// As ssh does for its keys: a password or private key that others may read
// or change is refused; systemd's credentials (0400, the service's own) pass.
TEST(SecretFile, OnlyItsOwnerMayReadOrWriteIt) {
  const struct {
    mode_t Mode;
    bool Refused;
  } cases[] = {{0600, false}, {0400, false}, {0640, true}, {0644, true}, {0604, true}, {0620, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Mode));
    TempDir dir;
    const std::string secret = dir.Write("password", "right horse\n");
    ASSERT_EQ(chmod(secret.c_str(), c.Mode), 0);
    const std::optional<std::string> refusal = Refusal([&] { CheckSecretFile(secret); });
    EXPECT_EQ(refusal.has_value(), c.Refused) << refusal.value_or("");
    if (!refusal) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.Mode));
    EXPECT_EQ(*refusal, secret + ": permissions " + mode +
                            " are too open for a secret, other users may read or change it; chmod 600 " +
                            secret);
  }
  TempDir dir;
  EXPECT_EQ(Refusal([&] { CheckSecretFile(dir.Path("missing")); }),
            dir.Path("missing") + ": No such file or directory");
}

// A credential systemd put on tmpfs is readable through an ACL, which stat
// shows as group bits: one straight inside $CREDENTIALS_DIRECTORY passes,
// the same mode anywhere else does not.
TEST(SecretFile, SystemdCredentialsPassWhateverTheirAclShows) {
  TempDir credentials;
  const std::string secret = credentials.Write("password", "right horse\n");
  ASSERT_EQ(chmod(secret.c_str(), 0440), 0);
  ASSERT_EQ(mkdir(credentials.Path("sub").c_str(), 0700), 0);
  const std::string deeper = credentials.Path("sub/password");
  ASSERT_EQ(symlink(secret.c_str(), deeper.c_str()), 0);
  const char* before = std::getenv("CREDENTIALS_DIRECTORY");
  const std::string saved = before == nullptr ? "" : before;
  const std::string directory = credentials.Path("sub").substr(0, credentials.Path("sub").size() - 4);
  const struct {
    std::string Directory;
    std::string Path;
    bool Refused;
  } cases[] = {
      {directory, secret, false},
      {"", secret, true},
      {credentials.Path("sub/.."), secret, true},  // spelled unlike the path: not taken as it
      {credentials.Path("other"), secret, true},
      {directory, deeper, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Directory + " " + c.Path);
    setenv("CREDENTIALS_DIRECTORY", c.Directory.c_str(), 1);
    EXPECT_EQ(Refusal([&] { CheckSecretFile(c.Path); }).has_value(), c.Refused);
  }
  if (before == nullptr)
    unsetenv("CREDENTIALS_DIRECTORY");
  else
    setenv("CREDENTIALS_DIRECTORY", saved.c_str(), 1);
}

}  // namespace

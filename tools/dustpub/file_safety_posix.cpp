/*
 * Checks the files dustpub keeps and reads against other users, using stat and lstat. It raises
 * EPubFailure with a remedy in the message, or EPubFileError when a call fails. CheckOwnDirectory
 * checks the directory of the first file, then the owner of each file when that directory is
 * sticky and writable by others. CheckSecretFile tests the type, owner and mode bits, and excuses
 * a file straight under $CREDENTIALS_DIRECTORY from the owner and mode tests.
 * CheckNoInputOverwritten compares every output with every input by device and inode.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "dustpub/file_safety.h"
#include "dustpub/pub_errors.h"
#include "dustpub/replace_file.h"

namespace {

// Gives the permission and special bits as four octal digits: the mode 041777 of a sticky
// world-writable directory gives "1777".
std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// systemd hands a credential to the service alone, by its owner or by an ACL
// that stat shows as group bits (0440 where the credentials sit on tmpfs):
// a file straight inside $CREDENTIALS_DIRECTORY is trusted as systemd made it.
bool IsSystemdCredential(const std::string& path) {
  const char* directory = std::getenv("CREDENTIALS_DIRECTORY");
  if (directory == nullptr || *directory == '\0') return false;
  const std::string prefix = std::string(directory) + "/";
  // Accepts exactly one name component below the directory, which is not "..": "DIR/pw" passes,
  // while "DIR/a/pw", "DIR/" and "DIR/.." do not.
  return path.size() > prefix.size() && path.starts_with(prefix) &&
         path.find('/', prefix.size()) == std::string::npos && path.substr(prefix.size()) != "..";
}

}  // namespace

void CheckOwnDirectory(const std::vector<std::string>& files) {
  if (files.empty()) return;
  // Only the first file's directory is looked at, since all the files are expected to share it.
  const std::string directory = DirectoryOf(files.front());
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    throw EPubFileError(directory, errno);
  }
  if (info.st_uid != geteuid() && info.st_uid != 0)
    throw EPubFailure(directory + ": owned by another user (uid " + std::to_string(info.st_uid) +
                      "), who may remove or replace " + files.front() + "; choose a directory of your own");
  // A directory that neither its group nor others may write to needs no further check.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return;
  if ((info.st_mode & S_ISVTX) == 0)
    throw EPubFailure(directory + ": other users may write to this directory (mode " + Mode(info.st_mode) +
                      ") and so remove or replace " + files.front() + "; chmod go-w " + directory +
                      ", or choose another");
  for (const std::string& file : files) {
    struct stat own {};
    // lstat looks at a symbolic link itself, so the owner checked is the link's and not its
    // target's.
    if (lstat(file.c_str(), &own) != 0) {
      if (errno == ENOENT) continue;
      throw EPubFileError(file, errno);
    }
    // Here root is not accepted as an owner, unlike the directory check above.
    if (own.st_uid != geteuid())
      throw EPubFailure(file + ": owned by another user (uid " + std::to_string(own.st_uid) +
                        ") in a directory others may write to; remove it, or choose another directory");
  }
}

void CheckSecretFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw EPubFileError(path, errno);
  if (!S_ISREG(info.st_mode)) throw EPubFailure(path + ": not a regular file");
  // Under PrivateUsers= a credential of root's shows as the overflow user's.
  if (info.st_uid != geteuid() && info.st_uid != 0 && !IsSystemdCredential(path))
    throw EPubFailure(path + ": owned by another user (uid " + std::to_string(info.st_uid) +
                      "), who may read or change it; use a file of your own");
  // Any group or other bit refuses the file: 0640 fails, while 0600 and 0400 pass.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && !IsSystemdCredential(path))
    throw EPubFailure(path + ": permissions " + Mode(info.st_mode) +
                      " are too open for a secret, other users may read or change it; chmod 600 " + path);
}

void CheckNoInputOverwritten(const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs) {
  for (const std::string& output : outputs) {
    struct stat written {};
    // Empty or missing names are skipped. stat follows links, so a symbolic or hard link to an
    // input is caught.
    if (output.empty() || stat(output.c_str(), &written) != 0) continue;
    for (const std::string& input : inputs) {
      struct stat read {};
      if (input.empty() || stat(input.c_str(), &read) != 0) continue;
      if (written.st_dev == read.st_dev && written.st_ino == read.st_ino)
        throw EPubFailure(std::string(output)
                              .append(": is also ")
                              .append(input)
                              .append(", which dustpub reads; choose another"));
    }
  }
}

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "dustpub/file_safety.h"
#include "dustpub/pub_errors.h"
#include "dustpub/replace_file.h"

namespace {

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

void CheckOwnDirectory(const std::vector<std::string>& files) {
  if (files.empty()) return;
  const std::string directory = DirectoryOf(files.front());
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    throw EPubFileError(directory, errno);
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return;
  if ((info.st_mode & S_ISVTX) == 0)
    throw EPubFailure(directory + ": other users may write to this directory (mode " + Mode(info.st_mode) +
                      ") and so remove or replace " + files.front() + "; chmod go-w " + directory +
                      ", or choose another");
  for (const std::string& file : files) {
    struct stat own {};
    if (lstat(file.c_str(), &own) != 0) {
      if (errno == ENOENT) continue;
      throw EPubFileError(file, errno);
    }
    if (own.st_uid != geteuid())
      throw EPubFailure(file + ": owned by another user (uid " + std::to_string(own.st_uid) +
                        ") in a directory others may write to; remove it, or choose another directory");
  }
}

void CheckSecretFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw EPubFileError(path, errno);
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    throw EPubFailure(path + ": permissions " + Mode(info.st_mode) +
                      " are too open for a secret, other users may read or change it; chmod 600 " + path);
}

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dustpub/pub_errors.h"
#include "dustpub/replace_file.h"

namespace {

constexpr size_t MaxSmallFile = 64 * size_t{1024};  // bytes: a state record or a password

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void WriteAll(int fd, std::string_view text, const std::string& path) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw EPubFileError(path, errno);
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view text, bool durable) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw EPubFileError(temporary, errno);
  try {
    WriteAll(fd, text, temporary);
    if (durable && fsync(fd) != 0) throw EPubFileError(temporary, errno);
  } catch (...) {
    close(fd);
    unlink(temporary.c_str());
    throw;
  }
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    throw EPubFileError(temporary, error);
  }
  struct stat before {};
  const bool replacing = stat(path.c_str(), &before) == 0;
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    throw EPubFileError(path, error);
  }
  if (!durable || replacing) return;
  // A new name is on disk only once its directory is.
  const std::string directory = DirectoryOf(path);
  const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) throw EPubFileError(directory, errno);
  const int synced = fsync(dirFd);
  const int error = errno;
  close(dirFd);
  if (synced != 0) throw EPubFileError(directory, error);
}

void CheckReplaceable(const std::string& path) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw EPubFileError(temporary, errno);
  close(fd);
  unlink(temporary.c_str());
}

bool ReadSmallFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw EPubFileError(path, errno);
  }
  text.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      throw EPubFileError(path, error);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > MaxSmallFile) {
      close(fd);
      throw EPubFileError(path, EFBIG);
    }
  }
  close(fd);
  return true;
}

void MakeParentDirectories(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    const std::string part = directory.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) throw EPubFileError(part, errno);
    if (slash == std::string::npos) break;
  }
}

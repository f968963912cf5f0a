/*
 * Replaces small files by writing a temporary beside them and renaming it over them, checks that
 * such a temporary can be made, reads small files after checking their kind and owner, and makes a
 * path's missing parent directories. ReplaceFile and CheckReplaceable open the directory once as a
 * DirectoryT and use names relative to its descriptor. The temporary, the look-up of the old name
 * and the rename therefore all land in that one directory, even if its path changes meanwhile.
 * ReplaceFile writes, optionally syncs and closes the temporary before renaming it; on any failure
 * it unlinks the temporary and passes the error on.
 */
#include <cerrno>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dustpub/pub_errors.h"
#include "dustpub/replace_file.h"

namespace {

// Files are read in 4096-byte blocks and refused once the text passes this cap, so a file of 65536
// bytes is read but one of 65537 raises EFBIG.
constexpr size_t MaxSmallFile = 64 * size_t{1024};  // bytes: a state record or a password

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loops because write may take fewer bytes than asked: each pass drops what was written, an
// interrupted call is retried, and any other failure raises EPubFileError naming path.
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

// The directory is opened once and every name is taken relative to it, and
// the temporary is made new under a name nobody can foresee, never through
// a link: whoever else may write to the directory cannot make dustpub (run
// as root, say) write to a file of their choosing.
class DirectoryT {
public:
  // Path is what DirectoryOf gives, so "state" opens "." and "/var/x/state" opens "/var/x";
  // O_DIRECTORY makes the open fail when that is not a directory.
  explicit DirectoryT(const std::string& path) : Path(DirectoryOf(path)) {
    Fd = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) throw EPubFileError(Path, errno);
  }
  ~DirectoryT() { close(Fd); }
  DirectoryT(const DirectoryT&) = delete;
  DirectoryT& operator=(const DirectoryT&) = delete;

  // A new, empty file ".NAME.XXXXXX" for writing; its name is left in temporary.
  int CreateTemporary(const std::string& target, std::string& temporary) const {
    // Sixty-two letters in six places give about 5.7e10 names, so a hundred attempts that all meet
    // an existing file are not expected; any error but EEXIST ends the search at once.
    static constexpr std::string_view Letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int Attempts = 100;
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, Letters.size() - 1);
    const std::string base = "." + BaseNameOf(target) + ".";
    for (int attempt = 0; attempt < Attempts; ++attempt) {
      temporary = base;
      for (int i = 0; i < 6; ++i) temporary += Letters[pick(random)];
      const int fd =
          openat(Fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) return fd;
      if (errno != EEXIST) throw EPubFileError(target, errno);
    }
    throw EPubFileError(target, EEXIST);
  }
  void Remove(const std::string& name) const { unlinkat(Fd, name.c_str(), 0); }
  int Fd = -1;
  const std::string Path;
};

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void ReplaceFile(const std::string& path, std::string_view text, bool durable) {
  const DirectoryT directory(path);
  std::string temporary;
  const int fd = directory.CreateTemporary(path, temporary);
  try {
    WriteAll(fd, text, path);
    if (durable && fsync(fd) != 0) throw EPubFileError(path, errno);
  } catch (...) {
    close(fd);
    directory.Remove(temporary);
    throw;
  }
  if (close(fd) != 0) {
    const int error = errno;
    directory.Remove(temporary);
    throw EPubFileError(path, error);
  }
  const std::string name = BaseNameOf(path);
  struct stat before {};
  // Looked up before the rename, after which the name always exists; with AT_SYMLINK_NOFOLLOW a
  // link at the name counts as present, and renameat replaces the link itself, not what it points
  // to.
  const bool replacing = fstatat(directory.Fd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
  if (renameat(directory.Fd, temporary.c_str(), directory.Fd, name.c_str()) != 0) {
    const int error = errno;
    directory.Remove(temporary);
    throw EPubFileError(path, error);
  }
  // A new name is on disk only once its directory is.
  if (durable && !replacing && fsync(directory.Fd) != 0) throw EPubFileError(directory.Path, errno);
}

void CheckReplaceable(const std::string& path) {
  const DirectoryT directory(path);
  std::string temporary;
  close(directory.CreateTemporary(path, temporary));
  directory.Remove(temporary);
}

bool ReadSmallFile(const std::string& path, std::string& text, bool ownOnly) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw EPubFileError(path, errno);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    throw EPubFileError(path, error);
  }
  if (!S_ISREG(info.st_mode) || (ownOnly && info.st_uid != geteuid())) {
    close(fd);
    throw EPubFailure(path + (S_ISREG(info.st_mode) ? ": owned by another user (uid " +
                                                          std::to_string(info.st_uid) + "); remove it"
                                                    : std::string(": not a regular file")));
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
  // Starting the search at 1 skips a leading '/', so "/var/lib/x" makes "/var", "/var/lib", then
  // "/var/lib/x"; the last pass, with slash at npos, takes the whole directory, and one that
  // exists already (EEXIST) is passed over.
  for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    const std::string part = directory.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) throw EPubFileError(part, errno);
    if (slash == std::string::npos) break;
  }
}

#include <cerrno>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logfollow/log_file_error.h"
#include "logfollow/log_follower.h"

namespace {

// The file tells of its writes, truncation, renaming and removal; the
// directory of a new file under the name. The directory is watched only while
// the name does not lead to the open file: otherwise every file made beside
// the log (a reader's own state file, a metrics file) would wake the reader.
constexpr uint32_t DirEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
constexpr uint32_t FileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t FileGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

FileIdT IdOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

uint64_t SizeOf(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

// Up to size bytes at offset: fewer only at the end of the file.
size_t ReadAtOffset(int fd, const std::string& path, uint64_t offset, char* buffer, size_t size) {
  size_t done = 0;
  while (fd >= 0 && done < size) {
    const ssize_t got = pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ELogFileError(path, errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

std::string BytesBeforeOffset(int fd, const std::string& path, uint64_t offset, size_t count) {
  const uint64_t start = offset > count ? offset - count : 0;
  std::string bytes(static_cast<size_t>(offset - start), '\0');
  bytes.resize(ReadAtOffset(fd, path, start, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

LogFileT::LogFileT(const std::string& path) : Path(path) {
  Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (Fd >= 0 && fstat(Fd, &info) != 0) {
    close(Fd);
    Fd = -1;
  }
  if (Fd < 0) {
    OpenError = errno;
    return;
  }
  Current = IdOf(info);
}

LogFileT::~LogFileT() {
  if (Fd >= 0) close(Fd);
}

uint64_t LogFileT::Size() const { return SizeOf(Fd); }

std::string LogFileT::BytesBefore(uint64_t offset, size_t count) const {
  return BytesBeforeOffset(Fd, Path, offset, count);
}

size_t LogFileT::ReadAt(uint64_t offset, char* buffer, size_t size) const {
  return ReadAtOffset(Fd, Path, offset, buffer, size);
}

LogFollowerT::LogFollowerT(const std::string& path) : Path(path) {
  Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (Watch < 0) throw ELogFileError(path, errno);
  try {
    WatchDirectory();
  } catch (...) {
    close(Watch);
    throw;
  }
}

LogFollowerT::~LogFollowerT() {
  if (Fd >= 0) close(Fd);
  close(Watch);  // and with it every watch
}

// A directory that does not exist yet (a service's log directory made on its
// first start) is waited for like the file: the nearest directory above it
// that exists is watched until it comes, and then the directory itself.
void LogFollowerT::WatchDirectory() {
  if (DirWatch >= 0 && !WatchingAbove) return;
  const std::string directory = DirectoryOf(Path);
  for (std::string watched = directory;; watched = DirectoryOf(watched)) {
    const int watch = inotify_add_watch(Watch, watched.c_str(), DirEvents);
    if (watch >= 0) {
      if (DirWatch >= 0 && DirWatch != watch) inotify_rm_watch(Watch, DirWatch);
      DirWatch = watch;
      WatchingAbove = watched != directory;
      return;
    }
    if (errno != ENOENT || watched == "/" || watched == ".") throw ELogFileError(directory, errno);
  }
}

void LogFollowerT::UnwatchDirectory() {
  if (DirWatch >= 0) inotify_rm_watch(Watch, DirWatch);
  DirWatch = -1;
  WatchingAbove = false;
}

void LogFollowerT::TakeEvents() {
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(Watch, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // EAGAIN: all taken
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      // Renamed away or removed: a new file may come under the name. The
      // check at the end of the file, which follows every wake-up, sees one
      // that came before this watch.
      if (event->wd == FileWatch && (event->mask & FileGone) != 0) WatchDirectory();
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

bool LogFollowerT::Open() {
  if (Fd >= 0) return true;
  Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    if (errno != ENOENT) throw ELogFileError(Path, errno);
    // Waited for: the directory watch says when it comes. Once the watch
    // has moved down, look again for what came before it.
    if (WatchingAbove) {
      const int before = DirWatch;
      WatchDirectory();
      if (DirWatch != before) return Open();
    }
    return false;
  }
  struct stat info {};
  if (fstat(Fd, &info) != 0) throw ELogFileError(Path, errno);
  Current = IdOf(info);
  ForgetPosition();
  WatchFile();
  if (FileWatch >= 0) UnwatchDirectory();
  return true;
}

void LogFollowerT::OpenOlder(LogFileT& older) {
  CloseFile();
  Fd = older.Fd;
  older.Fd = -1;
  Current = older.Current;
  ForgetPosition();
}

void LogFollowerT::ForgetPosition() {
  Offset = 0;
  Tail.clear();
  WasAtEnd = false;
  Rewritten = false;
}

void LogFollowerT::WatchFile() {
  if (FileWatch >= 0) inotify_rm_watch(Watch, FileWatch);
  // Watched by name after opening: should the name move on in between, the
  // check at the end of the file notices.
  FileWatch = inotify_add_watch(Watch, Path.c_str(), FileEvents);
}

void LogFollowerT::CloseFile() {
  WatchDirectory();
  if (FileWatch >= 0) inotify_rm_watch(Watch, FileWatch);
  FileWatch = -1;
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

uint64_t LogFollowerT::Size() const { return SizeOf(Fd); }

void LogFollowerT::SeekTo(uint64_t offset) {
  if (lseek(Fd, static_cast<off_t>(offset), SEEK_SET) < 0) throw ELogFileError(Path, errno);
  Offset = offset;
  Tail = BytesBefore(offset, TailSpan);
  WasAtEnd = false;
  Rewritten = false;
}

std::string LogFollowerT::BytesBefore(uint64_t offset, size_t count) const {
  return BytesBeforeOffset(Fd, Path, offset, count);
}

size_t LogFollowerT::Read(char* buffer, size_t size) {
  if (Fd < 0 || Rewritten) return 0;
  // Cut and written past the old end between two looks: the bytes before
  // the position are no longer the ones read.
  if (WasAtEnd && BytesBefore(Offset, Tail.size()) != Tail) {
    Rewritten = true;
    return 0;
  }
  for (;;) {
    const ssize_t got = read(Fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ELogFileError(Path, errno);
    Offset += static_cast<uint64_t>(got);
    WasAtEnd = got == 0;
    KeepTail(std::string_view(buffer, static_cast<size_t>(got)));
    return static_cast<size_t>(got);
  }
}

void LogFollowerT::KeepTail(std::string_view bytes) {
  if (bytes.size() >= TailSpan) {
    Tail.assign(bytes.substr(bytes.size() - TailSpan));
    return;
  }
  Tail.append(bytes);
  if (Tail.size() > TailSpan) Tail.erase(0, Tail.size() - TailSpan);
}

AtEndT LogFollowerT::CheckAtEnd() {
  if (Fd < 0) return Open() ? AtEndT::Replaced : AtEndT::Wait;
  struct stat open {};
  if (fstat(Fd, &open) != 0) throw ELogFileError(Path, errno);
  if (Rewritten || static_cast<uint64_t>(open.st_size) < Offset) {
    SeekTo(0);
    return AtEndT::Truncated;
  }
  struct stat named {};
  if (stat(Path.c_str(), &named) != 0) {
    if (errno != ENOENT) throw ELogFileError(Path, errno);
    // Renamed away and not yet replaced, the file may still be written: keep
    // it. Removed, it never will be: wait for a new one.
    if (open.st_nlink == 0) CloseFile();
    WatchDirectory();
    return AtEndT::Wait;
  }
  if (IdOf(named) == Current) return AtEndT::Wait;
  CloseFile();
  return Open() ? AtEndT::Replaced : AtEndT::Wait;
}

size_t LogFollowerT::ReadAt(uint64_t offset, char* buffer, size_t size) const {
  return ReadAtOffset(Fd, Path, offset, buffer, size);
}

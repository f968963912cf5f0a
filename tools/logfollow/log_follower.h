#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct FileIdT {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const FileIdT&) const = default;
};

// What a follower found at the end of the file it reads.
enum class AtEndT {
  Wait,       // nothing more yet: wait for the watch
  Truncated,  // cut back below what was read, or cut and rewritten (copy-and-truncate): read again from its
              // start
  Replaced,   // the name now belongs to a new file (rename-and-create): read that from its start
};

// A file of the log read by offset only, never followed: the rotated log
// (LOG.1), looked at when following starts.
class LogFileT {
public:
  // Opens path; when it cannot be, IsOpen() is false and Error() says why
  // (ENOENT: there is none).
  explicit LogFileT(const std::string& path);
  ~LogFileT();
  LogFileT(const LogFileT&) = delete;
  LogFileT& operator=(const LogFileT&) = delete;

  bool IsOpen() const { return Fd >= 0; }
  int Error() const { return OpenError; }
  FileIdT Id() const { return Current; }
  uint64_t Size() const;
  // As LogFollowerT's.
  std::string BytesBefore(uint64_t offset, size_t count) const;
  size_t ReadAt(uint64_t offset, char* buffer, size_t size) const;

private:
  friend class LogFollowerT;
  std::string Path;
  int Fd = -1;
  int OpenError = 0;
  FileIdT Current;
};

// Follows a log by its name, through rotations, waiting for it (and for its
// directory) while it does not exist. Changes are seen through inotify on the file, and on its
// directory while the name does not lead to the open file, so following
// costs nothing between writes.
class LogFollowerT {
public:
  // Raises ELogFileError when the directory cannot be watched.
  explicit LogFollowerT(const std::string& path);
  ~LogFollowerT();
  LogFollowerT(const LogFollowerT&) = delete;
  LogFollowerT& operator=(const LogFollowerT&) = delete;

  // Readable when the file or the directory changed; then call TakeEvents.
  int WatchFd() const { return Watch; }
  void TakeEvents();

  // Opens the file under its name if none is open. True when one is open.
  bool Open();
  // Reads older instead, taking over its descriptor (the log rotated while
  // nobody followed it): read to its end, then the name's file follows.
  void OpenOlder(LogFileT& older);
  bool IsOpen() const { return Fd >= 0; }
  FileIdT Id() const { return Current; }
  uint64_t Size() const;
  void SeekTo(uint64_t offset);

  // Up to count bytes of the open file that end at offset (fewer when the
  // file is shorter now), without moving the read position.
  std::string BytesBefore(uint64_t offset, size_t count) const;

  // Reads the next bytes of the open file; 0 at its end for now.
  size_t Read(char* buffer, size_t size);
  // Reads the open file at offset, where Read goes on unmoved: fewer bytes
  // than size only at its end.
  size_t ReadAt(uint64_t offset, char* buffer, size_t size) const;

  // Call at the end of the file: looks whether it was truncated or replaced,
  // and if so starts over from the beginning of what the name holds now.
  AtEndT CheckAtEnd();

private:
  void WatchFile();
  void WatchDirectory();
  void UnwatchDirectory();
  void CloseFile();
  void ForgetPosition();
  void KeepTail(std::string_view bytes);

  std::string Path;
  int Watch = -1;
  int DirWatch = -1;
  bool WatchingAbove = false;  // DirWatch is on a directory above the log's, which is missing
  int FileWatch = -1;
  int Fd = -1;
  FileIdT Current;
  uint64_t Offset = 0;
  // The last bytes read, compared with the file's when reading goes on
  // after its end: a file cut and written past the position in between
  // would otherwise be read on from the middle of a line.
  static constexpr size_t TailSpan = 256;
  std::string Tail;
  bool WasAtEnd = false;
  bool Rewritten = false;
};

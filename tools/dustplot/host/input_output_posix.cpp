#include "dustplot/host/input_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dustplot/plot_errors.h"

namespace {

constexpr size_t ReadChunk = 1 << 16;  // bytes
constexpr const char* StdoutLabel = "standard output";

// The temporary file being written, for the signal handler to remove. Outputs
// are written one after the other, so there is at most one.
volatile sig_atomic_t TemporaryPending = 0;
char TemporaryPath[PATH_MAX];

extern "C" void RemoveTemporaryAndEnd(int signal) {
  if (TemporaryPending != 0) unlink(TemporaryPath);
  // SA_RESETHAND restored the default action: the signal, raised again, ends the
  // program as it would have without the handler, once the handler returns.
  raise(signal);
}

void CatchEndingSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal ignored by whoever started dustplot (nohup, a background job) stays ignored.
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

void NoteTemporary(const std::string& path) {
  TemporaryPending = 0;
  if (path.size() >= sizeof TemporaryPath) return;
  std::memcpy(TemporaryPath, path.c_str(), path.size() + 1);
  TemporaryPending = 1;
}

bool StatOf(const std::string& path, struct stat& info) {
  if (path == StdStreamName) return fstat(STDIN_FILENO, &info) == 0;
  return stat(path.c_str(), &info) == 0;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr int MaxLinks = 40;  // links followed from one output's name, as the system's ELOOP

// A link or a special file met at an output's name is written through only when the user
// running dustplot or the system made it. Another user's, planted where both may create names
// (a shared /tmp), would turn the output into an overwrite of whatever it leads to, or a hang
// on a pipe no one reads; the output replaces that name instead, or fails where the directory
// does not allow it.
bool Trusted(const struct stat& info) { return info.st_uid == geteuid() || info.st_uid == 0; }

// The name an output replaces and what stands there now.
struct TargetT {
  std::string Name;
  bool Exists = false;
  bool Descriptor = false;  // Name is a link to an open descriptor that only the system can follow
  struct stat Info {};
};

TargetT OutputTarget(const std::string& path) {
  TargetT target{path};
  for (int links = 0;; ++links) {
    if (lstat(target.Name.c_str(), &target.Info) != 0) return target;
    target.Exists = true;
    if (!S_ISLNK(target.Info.st_mode) || !Trusted(target.Info)) return target;
    if (links == MaxLinks) throw EFileError(path, ELOOP);
    char to[PATH_MAX];
    const ssize_t length = readlink(target.Name.c_str(), to, sizeof to);
    if (length < 0) throw EFileError(path, errno);
    if (static_cast<size_t>(length) == sizeof to) throw EFileError(path, ENAMETOOLONG);
    const std::string text(to, static_cast<size_t>(length));
    const std::string next = text[0] == '/' ? text : DirectoryOf(target.Name) + "/" + text;
    struct stat there {};
    if (lstat(next.c_str(), &there) == 0) {
      target.Name = next;
      continue;
    }
    // /dev/stdout ends in a link of /proc whose text ("pipe:[...]") names no file, yet the
    // system follows it.
    struct stat proc {};
    if (stat("/proc/self", &proc) == 0 && proc.st_dev == target.Info.st_dev &&
        stat(target.Name.c_str(), &there) == 0)
      return TargetT{target.Name, true, true, there};
    // A link to nowhere is replaced itself, as a missing file is created.
    return TargetT{path};
  }
}

// Where an output lands: a directory, by identity, and the name in it.
struct PlaceT {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Name;
};

// An existing file is replaced where its trusted links lead, as OutputFileT does; a new one
// lands where its name says, which the system resolves through the directory's links and "..".
std::optional<PlaceT> PlaceOf(const std::string& path) {
  const std::string target = OutputTarget(path).Name;
  struct stat directory {};
  if (stat(DirectoryOf(target).c_str(), &directory) != 0) return std::nullopt;
  return PlaceT{directory.st_dev, directory.st_ino, BaseOf(target)};
}

}  // namespace

void ReadChunks(const std::string& path, const std::function<void(std::string_view)>& onChunk) {
  const bool standard = path == StdStreamName;
  const std::string name = standard ? StdinLabel : path;
  const int fd = standard ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileError(name, errno);
  const std::unique_ptr<char[]> chunk(new char[ReadChunk]);
  for (;;) {
    const ssize_t got = read(fd, chunk.get(), ReadChunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A directory opens but fails its first read (EISDIR).
      const int error = got < 0 ? errno : 0;
      if (!standard) close(fd);
      if (error != 0) throw EFileError(name, error);
      return;
    }
    try {
      onChunk({chunk.get(), static_cast<size_t>(got)});
    } catch (...) {
      if (!standard) close(fd);
      throw;
    }
  }
}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

// Only a regular file can be overwritten: a terminal or a pipe on both sides is no loss.
bool SameFile(const std::string& output, const std::string& input) {
  if (output == StdStreamName) return false;
  const TargetT target = OutputTarget(output);
  const struct stat& out = target.Info;
  struct stat in {};
  if (!target.Exists || !StatOf(input, in)) return false;
  return S_ISREG(out.st_mode) && S_ISREG(in.st_mode) && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

bool SameOutputFile(const std::string& a, const std::string& b) {
  if (a == StdStreamName || b == StdStreamName) return a == b;
  if (SameFile(a, b)) return true;
  const std::optional<PlaceT> placeA = PlaceOf(a);
  const std::optional<PlaceT> placeB = PlaceOf(b);
  return placeA && placeB && placeA->Device == placeB->Device && placeA->Inode == placeB->Inode &&
         placeA->Name == placeB->Name;
}

OutputFileT::OutputFileT(const std::string& path) : Name(path == StdStreamName ? StdoutLabel : path) {
  if (path == StdStreamName) {
    Fd = STDOUT_FILENO;
    Owned = false;
    return;
  }
  const TargetT target = OutputTarget(path);
  const struct stat& info = target.Info;
  if (target.Exists && !S_ISREG(info.st_mode) &&
      (target.Descriptor || (!S_ISLNK(info.st_mode) && Trusted(info)))) {
    // Without O_TRUNC and through no link: should the name have been swapped since it was
    // looked at, nothing is cut short before the check below finds out.
    Fd = open(target.Name.c_str(), O_WRONLY | O_CLOEXEC | (target.Descriptor ? 0 : O_NOFOLLOW));
    if (Fd < 0) throw EFileError(Name, errno);
    struct stat opened {};
    if (fstat(Fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
      close(Fd);
      Fd = -1;
      throw EFileError(Name, "replaced while it was being opened");
    }
    return;
  }
  Target = target.Name;
  CatchEndingSignals();
  const std::string stem = DirectoryOf(Target) + "/." + BaseOf(Target) + "." + std::to_string(getpid()) + ".";
  for (int attempt = 0; Fd < 0; ++attempt) {
    const std::string candidate = stem + std::to_string(attempt) + ".tmp";
    NoteTemporary(candidate);
    Fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd >= 0) {
      Temporary = candidate;
    } else if (errno != EEXIST) {
      const int error = errno;
      TemporaryPending = 0;
      throw EFileError(Name, error);
    }
  }
  // The new version keeps the permissions the user gave the old one; another user's file gives
  // none, and set-id bits are never copied onto a chart.
  if (target.Exists && S_ISREG(info.st_mode) && info.st_uid == geteuid()) fchmod(Fd, info.st_mode & 0777);
}

OutputFileT::~OutputFileT() {
  if (Owned && Fd >= 0) close(Fd);
  if (!Temporary.empty()) {
    unlink(Temporary.c_str());
    TemporaryPending = 0;
  }
}

void OutputFileT::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(Fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFileError(Name, errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void OutputFileT::Commit() {
  if (Temporary.empty()) {
    const int closed = Owned ? close(Fd) : 0;
    Fd = -1;
    if (closed != 0) throw EFileError(Name, errno);
    return;
  }
  // On disk before the name points at it: a crash leaves the old version or the whole new one.
  if (fsync(Fd) != 0) throw EFileError(Name, errno);
  const int closed = close(Fd);
  Fd = -1;
  if (closed != 0) throw EFileError(Name, errno);
  if (rename(Temporary.c_str(), Target.c_str()) != 0) throw EFileError(Name, errno);
  Temporary.clear();
  TemporaryPending = 0;
}

void WriteOutput(const std::string& path, std::string_view text) {
  OutputFileT file(path);
  file.Write(text);
  file.Commit();
}

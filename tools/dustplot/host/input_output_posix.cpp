#include "dustplot/host/input_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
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

// Where an output lands: a directory, by identity, and the name in it.
struct PlaceT {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Name;
};

// An existing file is replaced where its links lead, as OutputFileT does; a new one lands where
// its name says, which the system resolves through the directory's links and "..".
std::optional<PlaceT> PlaceOf(const std::string& path) {
  std::string target = path;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    target = real;
    std::free(real);
  }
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
  struct stat out {};
  struct stat in {};
  if (!StatOf(output, out) || !StatOf(input, in)) return false;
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
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    Fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (Fd < 0) throw EFileError(Name, errno);
    return;
  }
  // Through a link, the file it leads to is the one replaced.
  Target = path;
  if (exists) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) throw EFileError(Name, errno);
    Target = real;
    std::free(real);
  }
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
  // The new version keeps the permissions given to the old one.
  if (exists) fchmod(Fd, info.st_mode & 07777);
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

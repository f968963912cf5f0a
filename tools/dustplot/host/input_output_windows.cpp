#include "dustplot/host/input_output.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "dustplot/host/wide_text_windows.h"
#include "dustplot/plot_errors.h"

namespace {

constexpr DWORD ReadChunk = 1 << 16;  // bytes
constexpr const char* StdoutLabel = "standard output";
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The temporary file being written, for the Ctrl-C handler to remove. Outputs
// are written one after the other, so there is at most one.
volatile LONG TemporaryPending = 0;
wchar_t TemporaryPath[32768];

// Runs on a thread of its own when Ctrl-C or Ctrl-Break is pressed or the
// console closes. The file is open without a lock on deletion, so it goes
// once the last handle to it closes: this process's as it ends, and gnuplot's.
BOOL WINAPI RemoveTemporaryAndEnd(DWORD) {
  if (InterlockedCompareExchange(&TemporaryPending, 0, 1) == 1) DeleteFileW(TemporaryPath);
  return FALSE;  // the next handler, the system's, ends the process
}

void CatchEndingEvents() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  SetConsoleCtrlHandler(RemoveTemporaryAndEnd, TRUE);
}

void NoteTemporary(const std::wstring& path) {
  InterlockedExchange(&TemporaryPending, 0);
  if (path.size() >= sizeof TemporaryPath / sizeof TemporaryPath[0]) return;
  std::wmemcpy(TemporaryPath, path.c_str(), path.size() + 1);
  InterlockedExchange(&TemporaryPending, 1);
}

void ForgetTemporary() { InterlockedExchange(&TemporaryPending, 0); }

[[noreturn]] void Fail(const std::string& name, DWORD error) {
  throw EFileError(name, WindowsErrorText(error));
}

class HandleT {
public:
  explicit HandleT(HANDLE handle = INVALID_HANDLE_VALUE) : Handle(handle) {}
  ~HandleT() {
    if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
  }
  HandleT(const HandleT&) = delete;
  HandleT& operator=(const HandleT&) = delete;
  HANDLE Get() const { return Handle; }
  bool Valid() const { return Handle != INVALID_HANDLE_VALUE; }

private:
  HANDLE Handle;
};

// An existing file or device opened to be looked at, not read or written.
HANDLE OpenToInspect(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IsRegularFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

std::wstring DirectoryOf(const std::wstring& path) {
  const size_t slash = LastSeparator(path);
  if (slash == std::wstring::npos) return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
  return path.substr(0, slash + 1);
}

std::wstring BaseOf(const std::wstring& path) {
  const size_t slash = LastSeparator(path);
  const std::wstring base = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return base.size() >= 2 && base[1] == L':' ? base.substr(2) : base;
}

// The path of the file a link leads to, so that it is the one replaced; the path as given when it has none.
std::wstring FinalPath(HANDLE handle, const std::wstring& path) {
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED);
    if (length == 0) return path;
    if (length < final.size()) {
      final.resize(length);
      return final;
    }
    final.resize(length + 1);
  }
}

HANDLE StandardHandle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Where an output lands: a directory, by identity, and the name in it.
struct PlaceT {
  DWORD Volume = 0;
  DWORD IndexHigh = 0;
  DWORD IndexLow = 0;
  std::wstring Name;
};

// An existing file is replaced where its links lead, as OutputFileT does; a new one lands where
// its name says, which the system resolves through the directory's links and "..".
std::optional<PlaceT> PlaceOf(const std::string& path) {
  std::wstring target = Widen(path);
  {
    const HandleT existing(OpenToInspect(target));
    BY_HANDLE_FILE_INFORMATION info{};
    if (existing.Valid() && IsRegularFile(existing.Get(), info)) target = FinalPath(existing.Get(), target);
  }
  std::wstring directory = DirectoryOf(target);
  // "C:" alone is the drive's current directory, which the system only reads as such with a name after it.
  if (directory.size() == 2 && directory[1] == L':') directory += L".";
  // A directory opens only with backup semantics, even just to be looked at.
  const HandleT opened(OpenToInspect(directory));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!opened.Valid() || !GetFileInformationByHandle(opened.Get(), &info)) return std::nullopt;
  return PlaceT{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, BaseOf(target)};
}

}  // namespace

void ReadChunks(const std::string& path, const std::function<void(std::string_view)>& onChunk) {
  const bool standard = path == StdStreamName;
  const std::string name = standard ? StdinLabel : path;
  // dustlog may be appending to the log while it is read.
  HandleT file(standard ? INVALID_HANDLE_VALUE
                        : CreateFileW(Widen(path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!standard && !file.Valid()) Fail(name, GetLastError());
  const HANDLE handle = standard ? GetStdHandle(STD_INPUT_HANDLE) : file.Get();
  if (!standard) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      Fail(name, ERROR_DIRECTORY);
  }
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return;  // no standard input at all: nothing to read
  const std::unique_ptr<char[]> chunk(new char[ReadChunk]);
  DWORD mode = 0;
  const bool console = GetConsoleMode(handle, &mode) != 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, chunk.get(), ReadChunk, &got, nullptr)) {
      const DWORD error = GetLastError();
      // The writer of a pipe closing it is the end of the input.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return;
      Fail(name, error);
    }
    if (got == 0) return;
    // Ctrl-Z typed at the start of a line ends the input a console gives.
    if (console && got >= 1 && chunk[0] == '\x1a') return;
    onChunk({chunk.get(), got});
  }
}

bool StandardInputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Only a regular file can be overwritten: a console or a pipe on both sides is no loss.
bool SameFile(const std::string& output, const std::string& input) {
  if (output == StdStreamName) return false;
  const HandleT out(OpenToInspect(Widen(output)));
  if (!out.Valid()) return false;
  const HandleT in(input == StdStreamName ? INVALID_HANDLE_VALUE : OpenToInspect(Widen(input)));
  const HANDLE inHandle = input == StdStreamName ? GetStdHandle(STD_INPUT_HANDLE) : in.Get();
  if (inHandle == nullptr || inHandle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return IsRegularFile(out.Get(), a) && IsRegularFile(inHandle, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool SameOutputFile(const std::string& a, const std::string& b) {
  if (a == StdStreamName || b == StdStreamName) return a == b;
  if (SameFile(a, b)) return true;
  const std::optional<PlaceT> placeA = PlaceOf(a);
  const std::optional<PlaceT> placeB = PlaceOf(b);
  // NTFS names differ in case only as spelt: chart.svg and Chart.SVG are one file.
  return placeA && placeB && placeA->Volume == placeB->Volume && placeA->IndexHigh == placeB->IndexHigh &&
         placeA->IndexLow == placeB->IndexLow &&
         CompareStringOrdinal(placeA->Name.c_str(), static_cast<int>(placeA->Name.size()),
                              placeB->Name.c_str(), static_cast<int>(placeB->Name.size()),
                              TRUE) == CSTR_EQUAL;
}

OutputFileT::OutputFileT(const std::string& path) : Name(path == StdStreamName ? StdoutLabel : path) {
  if (path == StdStreamName) {
    // Bytes as they are: text mode would turn each line end into CR LF.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    Fd = _fileno(stdout);
    Owned = false;
    return;
  }
  const std::wstring wide = Widen(path);
  std::wstring target = wide;
  {
    const HandleT existing(OpenToInspect(wide));
    if (existing.Valid()) {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!IsRegularFile(existing.Get(), info)) {
        if (GetFileType(existing.Get()) == FILE_TYPE_DISK) Fail(Name, ERROR_DIRECTORY);
        // A device (NUL, a COM port) is written in place.
        const HANDLE device =
            CreateFileW(wide.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) Fail(Name, GetLastError());
        Fd = _open_osfhandle(reinterpret_cast<intptr_t>(device), _O_BINARY);
        if (Fd < 0) {
          CloseHandle(device);
          Fail(Name, ERROR_TOO_MANY_OPEN_FILES);
        }
        return;
      }
      // Through a link, the file it leads to is the one replaced.
      target = FinalPath(existing.Get(), wide);
    }
  }
  Target = Narrow(target);
  CatchEndingEvents();
  const std::wstring stem =
      DirectoryOf(target) + L"." + BaseOf(target) + L"." + std::to_wstring(GetCurrentProcessId()) + L".";
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
    const std::wstring candidate = stem + std::to_wstring(attempt) + L".tmp";
    NoteTemporary(candidate);
    // Not shared for writing; open to deletion so that Ctrl-C can remove it while gnuplot holds it.
    handle = CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      Temporary = Narrow(candidate);
    } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      const DWORD error = GetLastError();
      ForgetTemporary();
      Fail(Name, error);
    }
  }
  Fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (Fd < 0) {
    CloseHandle(handle);
    DeleteFileW(Widen(Temporary).c_str());
    ForgetTemporary();
    Fail(Name, ERROR_TOO_MANY_OPEN_FILES);
  }
}

OutputFileT::~OutputFileT() {
  if (Owned && Fd >= 0) _close(Fd);
  if (!Temporary.empty()) {
    DeleteFileW(Widen(Temporary).c_str());
    ForgetTemporary();
  }
}

void OutputFileT::Write(std::string_view bytes) {
  const HANDLE handle = StandardHandle(Fd);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) Fail(Name, ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    const DWORD size = bytes.size() < (1U << 30) ? static_cast<DWORD>(bytes.size()) : (1U << 30);
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), size, &written, nullptr)) Fail(Name, GetLastError());
    bytes.remove_prefix(written);
  }
}

void OutputFileT::Commit() {
  if (Temporary.empty()) {
    const int closed = Owned ? _close(Fd) : 0;
    Fd = -1;
    if (closed != 0) Fail(Name, ERROR_WRITE_FAULT);
    return;
  }
  // On disk before the name points at it: a crash leaves the old version or the whole new one.
  if (!FlushFileBuffers(StandardHandle(Fd))) Fail(Name, GetLastError());
  _close(Fd);
  Fd = -1;
  // A rename over the old file, which NTFS does in one step: readers see the old chart
  // or the new one. ReplaceFileW would keep the old file's attributes, but it first moves
  // the old file aside (wine shows it as rf*.tmp), so for a moment there is no chart, and
  // an interruption then leaves that file behind.
  if (!MoveFileExW(Widen(Temporary).c_str(), Widen(Target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    Fail(Name, GetLastError());
  Temporary.clear();
  ForgetTemporary();
}

void WriteOutput(const std::string& path, std::string_view text) {
  OutputFileT file(path);
  file.Write(text);
  file.Commit();
}

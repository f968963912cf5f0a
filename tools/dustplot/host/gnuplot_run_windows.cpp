#include "dustplot/host/gnuplot_run.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <string>

#include "dustplot/host/input_output.h"
#include "dustplot/host/wide_text_windows.h"
#include "dustplot/plot_errors.h"

namespace {

constexpr const wchar_t* GnuplotProgram = L"gnuplot.exe";
// Where gnuplot's own installer puts it, under the Program Files folder.
constexpr const wchar_t* GnuplotInstalled = L"\\gnuplot\\bin\\gnuplot.exe";
constexpr const char* ErMsgNoGnuplotWindows =
    "gnuplot not found on PATH or in C:\\Program Files\\gnuplot\\bin: "
    "install it from http://www.gnuplot.info/download.html to draw charts";

std::wstring Environment(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// gnuplot.exe in a PATH folder, then in its install folder; empty when in neither. Unlike
// SearchPathW, the current folder is not searched: a gnuplot.exe left among the logs is not run.
std::wstring FindGnuplot() {
  const std::wstring path = Environment(L"PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
      if (IsFile(dir + GnuplotProgram)) return dir + GnuplotProgram;
    }
    start = end + 1;
  }
  for (const wchar_t* folder : {L"ProgramW6432", L"ProgramFiles"}) {
    const std::wstring programs = Environment(folder);
    if (!programs.empty() && IsFile(programs + GnuplotInstalled)) return programs + GnuplotInstalled;
  }
  const std::wstring usual = std::wstring(L"C:\\Program Files") + GnuplotInstalled;
  return IsFile(usual) ? usual : std::wstring();
}

class HandleT {
public:
  explicit HandleT(HANDLE handle = nullptr) : Handle(handle) {}
  ~HandleT() { Close(); }
  HandleT(const HandleT&) = delete;
  HandleT& operator=(const HandleT&) = delete;
  HANDLE Get() const { return Handle; }
  HANDLE* Out() { return &Handle; }
  void Close() {
    if (Handle != nullptr && Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
    Handle = nullptr;
  }

private:
  HANDLE Handle;
};

// A copy of handle that the child inherits; null when there is none to copy.
HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

// False when the reader went away: gnuplot stopped early and its status says why.
bool WriteAll(HANDLE pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD size = bytes.size() < (1U << 20) ? static_cast<DWORD>(bytes.size()) : (1U << 20);
    DWORD written = 0;
    if (!WriteFile(pipe, bytes.data(), size, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::string StatusText(DWORD status) {
  if (status < 0x10000) return "exit status " + std::to_string(status);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(status));
  return std::string("ended by exception ") + hex;
}

}  // namespace

void RunGnuplot(std::string_view script, const std::string& output) {
  // Looked up before the chart file is touched, so a missing gnuplot leaves an old chart alone.
  const std::wstring gnuplot = FindGnuplot();
  if (gnuplot.empty()) throw ENoGnuplot(ErMsgNoGnuplotWindows);
  const std::string gnuplotName = Narrow(gnuplot);

  // dustplot opens the chart file itself: gnuplot never sees a file name, so
  // no name can turn into one of its commands. It writes a temporary file that
  // replaces the chart only once gnuplot has finished.
  OutputFileT out(output);

  HandleT readEnd;
  HandleT writeEnd;
  if (!CreatePipe(readEnd.Out(), writeEnd.Out(), nullptr, 0))
    throw EFileError(gnuplotName, WindowsErrorText(GetLastError()));
  // Only these copies are inherited, and they are closed here once gnuplot has them.
  HandleT childIn(Inheritable(readEnd.Get()));
  HandleT childOut(Inheritable(reinterpret_cast<HANDLE>(_get_osfhandle(out.Descriptor()))));
  HandleT childErr(Inheritable(GetStdHandle(STD_ERROR_HANDLE)));
  if (childIn.Get() == nullptr || childOut.Get() == nullptr)
    throw EFileError(gnuplotName, WindowsErrorText(GetLastError()));
  readEnd.Close();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childIn.Get();
  startup.hStdOutput = childOut.Get();
  startup.hStdError = childErr.Get();
  std::wstring commandLine = L"\"" + gnuplot + L"\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(gnuplot.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    throw EFileError(gnuplotName, WindowsErrorText(GetLastError()));
  const HandleT child(process.hProcess);
  CloseHandle(process.hThread);
  childIn.Close();
  childOut.Close();
  childErr.Close();

  const bool sent = WriteAll(writeEnd.Get(), script);
  writeEnd.Close();
  DWORD status = 0;
  if (WaitForSingleObject(child.Get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child.Get(), &status))
    throw EFileError(gnuplotName, WindowsErrorText(GetLastError()));
  if (sent && status == 0) return out.Commit();
  if (status != 0) throw EGnuplotFailed(StatusText(status));
  throw EGnuplotFailed("it stopped reading the script");
}

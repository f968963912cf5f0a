// A stand-in for gnuplot.exe: takes the script on standard input as gnuplot
// would and writes a chart of its own. From the environment:
//   STAND_IN_SCRIPT  file that receives the script as read
//   STAND_IN_WATCH   a chart whose content at that moment is copied to STAND_IN_SEEN
//   STAND_IN_EXIT    the exit status, after a part of a chart has been written
//   STAND_IN_HOLD    any value: waits, with the chart half written, until ended
// Ctrl-C ends it with the status Windows gives a console program it ends.
#include <windows.h>

#include <string>

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[4096];
  const DWORD length = GetEnvironmentVariableW(name, value, sizeof value / sizeof value[0]);
  return length > 0 && length < sizeof value / sizeof value[0] ? std::wstring(value, length) : std::wstring();
}

std::string ReadAll(HANDLE handle) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

void WriteAll(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void WriteFileNamed(const std::wstring& name, const std::string& text) {
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteAll(file, text);
  CloseHandle(file);
}

// wine's own handler ends the process with status 0, as if it had finished.
BOOL WINAPI EndAsWindowsDoes(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

int main() {
  SetConsoleCtrlHandler(EndAsWindowsDoes, TRUE);
  const std::string script = ReadAll(GetStdHandle(STD_INPUT_HANDLE));
  const std::wstring scriptFile = Environment(L"STAND_IN_SCRIPT");
  if (!scriptFile.empty()) WriteFileNamed(scriptFile, script);
  const std::wstring watched = Environment(L"STAND_IN_WATCH");
  if (!watched.empty()) {
    const HANDLE chart =
        CreateFileW(watched.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    const std::string seen = chart == INVALID_HANDLE_VALUE ? "(none)" : ReadAll(chart);
    if (chart != INVALID_HANDLE_VALUE) CloseHandle(chart);
    WriteFileNamed(Environment(L"STAND_IN_SEEN"), seen);
  }
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  WriteAll(out, "stand-in chart, part one\n");
  if (!Environment(L"STAND_IN_HOLD").empty()) Sleep(60000);
  const std::wstring status = Environment(L"STAND_IN_EXIT");
  if (!status.empty()) return _wtoi(status.c_str());
  WriteAll(out, "part two\n");
  return 0;
}

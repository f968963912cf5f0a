#include "dustplot/host/host_process.h"

#include <windows.h>

#include <shellapi.h>

#include "dustplot/host/wide_text_windows.h"

const char* const EndOfInputKeys = "Ctrl-Z and Enter";

namespace {

// A console shows UTF-16 as it is, whatever its code page; a file or pipe gets the bytes.
void Print(DWORD stream, std::string_view text) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Widen(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0)
      return;
    text.remove_prefix(written);
  }
}

}  // namespace

// Windows has no SIGPIPE: a write to a pipe whose reader has gone fails with an error.
void PrepareProcess() {}

// The C runtime's argv holds the command line in the ANSI code page, which loses any
// character outside it; the wide command line has every file name whole.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

void PrintOut(std::string_view text) { Print(STD_OUTPUT_HANDLE, text); }

void PrintErr(std::string_view text) { Print(STD_ERROR_HANDLE, text); }

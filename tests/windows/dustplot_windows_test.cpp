#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/command_line.h"
#include "dustplot/host/input_output.h"
#include "dustplot/host/time_zone.h"
#include "dustplot/host/wide_text_windows.h"
#include "dustplot/plot_errors.h"
#include "dustplot/read/log_reader.h"
#include "dustplot/views/csv_writer.h"
#include "fixture_log.h"
#include "logrow/civil_time.h"

// dustplot's host code on Windows: zones from the system's rules, files by wide names; and
// dustplot.exe itself, run as a console runs it.

namespace {

int64_t Utc(int year, int month, int day, int hour, int minute) {
  return CivilSeconds({year, month, day, hour, minute, 0});
}

struct OffsetCaseT {
  const char* Zone;
  int64_t Instant;
  int64_t Offset;  // seconds
};

// The offsets the time-zone database gives; the instants are either side of a change of the clocks.
const OffsetCaseT OffsetCases[] = {
    {"Europe/Berlin", Utc(2024, 10, 27, 0, 59), 7200},
    {"Europe/Berlin", Utc(2024, 10, 27, 1, 0), 3600},
    {"Europe/Berlin", Utc(2026, 3, 29, 0, 59), 3600},
    {"Europe/Berlin", Utc(2026, 3, 29, 1, 0), 7200},
    {"Europe/Berlin", Utc(2026, 10, 25, 0, 59), 7200},
    {"Europe/Berlin", Utc(2026, 10, 25, 1, 0), 3600},
    {"Europe/Busingen", Utc(2026, 7, 1, 12, 0), 7200},
    {"America/New_York", Utc(2026, 11, 1, 5, 59), -4 * 3600},
    {"America/New_York", Utc(2026, 11, 1, 6, 0), -5 * 3600},
    // Years with rules of their own: the United States from 2007, Moscow's summer time all year in 2011-2014.
    {"America/New_York", Utc(2006, 11, 1, 17, 0), -5 * 3600},
    {"America/New_York", Utc(2007, 11, 1, 16, 0), -4 * 3600},
    {"Europe/Moscow", Utc(2011, 12, 1, 8, 0), 4 * 3600},
    {"Europe/Moscow", Utc(2015, 12, 1, 9, 0), 3 * 3600},
    {"Australia/Sydney", Utc(2026, 1, 15, 0, 0), 11 * 3600},
    {"Australia/Sydney", Utc(2026, 7, 15, 0, 0), 10 * 3600},
    {"Asia/Kolkata", Utc(2026, 7, 1, 0, 0), 5 * 3600 + 1800},  // a name CLDR keeps as another's alias
    {"Asia/Calcutta", Utc(2026, 7, 1, 0, 0), 5 * 3600 + 1800},
    {"Europe/Kyiv", Utc(2026, 7, 1, 0, 0), 3 * 3600},  // newer than the CLDR table
    {"CET", Utc(2026, 7, 1, 0, 0), 2 * 3600},
    {"UTC", Utc(2026, 7, 1, 0, 0), 0},
    {"Etc/UTC", Utc(2026, 7, 1, 0, 0), 0},
    {"Etc/GMT-3", Utc(2026, 7, 1, 0, 0), 3 * 3600},
};

TEST(WindowsTimeZone, NamesOfTheZoneDatabaseGiveTheirOffsets) {
  for (const OffsetCaseT& c : OffsetCases) {
    EXPECT_TRUE(TimeZoneKnown(c.Zone)) << c.Zone;
    ASSERT_TRUE(SelectTimeZone(c.Zone)) << c.Zone;
    EXPECT_EQ(SelectedZoneOffset(c.Instant), c.Offset) << c.Zone << " at " << c.Instant;
  }
  ASSERT_TRUE(SelectTimeZone(""));
}

TEST(WindowsTimeZone, UnknownNamesAreRefused) {
  for (const char* name : {"Mars/Olympus_Mons", "europe/berlin", "Europe/Berlin ", "W. Europe Standard Time",
                           "../Europe/Berlin", "/usr/share/zoneinfo/Europe/Berlin"}) {
    EXPECT_FALSE(TimeZoneKnown(name)) << name;
    EXPECT_FALSE(SelectTimeZone(name)) << name;
  }
  EXPECT_TRUE(TimeZoneKnown(""));
}

// A folder of its own under the temporary folder (or another), emptied and removed at the end.
class TempFolder {
public:
  TempFolder() : TempFolder(TempPath()) {}
  // In base, a folder path ending in a separator.
  explicit TempFolder(const std::wstring& base)
      : Dir(base + L"dustplot-test-" + std::to_wstring(GetCurrentProcessId()) + L"-Ünï-测\\") {
    CreateDirectoryW(Dir.c_str(), nullptr);
  }
  ~TempFolder() {
    for (const std::wstring& name : Names()) DeleteFileW((Dir + name).c_str());
    RemoveDirectoryW(Dir.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Path(const std::wstring& name) const { return Narrow(Dir + name); }
  std::wstring WidePath(const std::wstring& name) const { return Dir + name; }
  bool MakeFolder(const std::wstring& name) const {
    return CreateDirectoryW((Dir + name).c_str(), nullptr) != 0;
  }
  void RemoveFolder(const std::wstring& name) const { RemoveDirectoryW((Dir + name).c_str()); }

  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((Dir + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

private:
  static std::wstring TempPath() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    return base;
  }

  std::wstring Dir;
};

std::string ReadWhole(const std::string& path) {
  std::string text;
  ReadChunks(path, [&text](std::string_view bytes) { text.append(bytes); });
  return text;
}

TEST(WindowsFiles, NamesOutsideTheCodePageAreWrittenReadAndReplaced) {
  const TempFolder dir;
  const std::string name = dir.Path(L"Küche-Ωμέγα-测量.csv");
  const std::string csv = "time,pm2_5\r\n2026-10-25T02:30:00,5\n";
  WriteOutput(name, csv);
  EXPECT_EQ(ReadWhole(name), csv);
  WriteOutput(name, "new\n");
  EXPECT_EQ(ReadWhole(name), "new\n");
  EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"Küche-Ωμέγα-测量.csv"});
  EXPECT_TRUE(SameFile(name, name));
  EXPECT_FALSE(SameFile(name, dir.Path(L"Küche-Ωμέγα-测量.log")));
}

// Two outputs naming one file, before it exists, by any spelling Windows takes for it: the
// folder by its identity, the name without regard to case.
TEST(WindowsFiles, TwoSpellingsOfOneNewOutputAreOneFile) {
  const TempFolder dir;
  ASSERT_TRUE(dir.MakeFolder(L"sub"));
  const std::string chart = dir.Path(L"Küche.svg");
  const struct {
    std::string Other;
    bool Same;
  } cases[] = {
      {dir.Path(L"Küche.svg"), true},        {dir.Path(L"KÜCHE.SVG"), true},
      {dir.Path(L".\\Küche.svg"), true},     {dir.Path(L"sub\\..\\Küche.svg"), true},
      {dir.Path(L"sub/../Küche.svg"), true}, {dir.Path(L"sub\\Küche.svg"), false},
      {dir.Path(L"Küche.csv"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameOutputFile(chart, c.Other), c.Same) << c.Other;
  dir.RemoveFolder(L"sub");
}

// Without Commit the old file stays as it was and the temporary file goes.
TEST(WindowsFiles, AnUnfinishedOutputLeavesTheOldFile) {
  const TempFolder dir;
  const std::string name = dir.Path(L"chart-ä.png");
  WriteOutput(name, "old chart");
  {
    OutputFileT out(name);
    out.Write("half a new ch");
    EXPECT_EQ(dir.Names().size(), 2U) << "the new version is written beside the old one";
    EXPECT_EQ(ReadWhole(name), "old chart");
  }
  EXPECT_EQ(ReadWhole(name), "old chart");
  EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"chart-ä.png"});
}

TEST(WindowsFiles, AMissingInputNamesTheFile) {
  const TempFolder dir;
  const std::string name = dir.Path(L"fehlt-ö.log");
  try {
    ReadWhole(name);
    FAIL() << "no error for a missing file";
  } catch (const EFileError& error) {
    EXPECT_EQ(std::string(error.what()).rfind(name + ": ", 0), 0U) << error.what();
  }
}

// Windows' own programs take "/?" for help anywhere before "--"; dustplot's help is its --help.
TEST(WindowsCommandLine, SlashQuestionMarkAsksForTheHelp) {
  const auto parse = [](std::vector<const char*> args) {
    args.insert(args.begin(), "dustplot");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
  };
  const CommandLineT help = parse({"--help"});
  ASSERT_TRUE(help.Done);
  const std::string usage =
      "Charts, CSV and daily figures from dustlog's logs.\nUsage: dustplot [OPTIONS] [LOG...]\n";
  ASSERT_EQ(help.Out.rfind(usage, 0), 0U) << help.Out;
  const std::vector<std::vector<const char*>> asks = {
      {"/?"}, {"C:\\Logs\\dust.log", "/?"}, {"-o", "week.png", "/?", "/data/dust.log"}};
  for (const std::vector<const char*>& args : asks) {
    const CommandLineT command = parse(args);
    const std::string shown = testing::PrintToString(args);
    EXPECT_TRUE(command.Done) << shown;
    EXPECT_EQ(command.Status, 0) << shown;
    // The same text but for the order of the options an option excludes, which CLI11 lists by
    // where they lie in memory: the program run twice prints the same (a test below).
    EXPECT_EQ(command.Out.rfind(usage, 0), 0U) << shown << command.Out;
    EXPECT_EQ(command.Out.size(), help.Out.size()) << shown << command.Out;
    EXPECT_EQ(command.Err, "") << shown;
  }
  const CommandLineT named = parse({"--", "/?"});
  ASSERT_FALSE(named.Done) << named.Err;
  EXPECT_EQ(named.Options.Logs, std::vector<std::string>{"/?"});
}

struct ExeRunT {
  DWORD Exit = 0;
  std::string Out;
  std::string Err;
};

// dustplot.exe, built at the top of the build tree.
std::wstring DustplotExe() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + Widen(DUSTPLOT_EXE_FROM_TESTS);
}

HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// dustplot.exe run in dir, as from a console there with both outputs redirected to files
// (">out 2>err"): the bytes it writes, as it writes them.
ExeRunT RunExe(const TempFolder& dir, const std::vector<std::wstring>& args) {
  const HANDLE in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = Inheritable(dir.WidePath(L"exe-stdout"), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = Inheritable(dir.WidePath(L"exe-stderr"), GENERIC_WRITE, CREATE_ALWAYS);
  EXPECT_NE(out, INVALID_HANDLE_VALUE);
  EXPECT_NE(err, INVALID_HANDLE_VALUE);
  const std::wstring exe = DustplotExe();
  std::wstring commandLine = L"\"" + exe + L"\"";
  for (const std::wstring& arg : args) commandLine += L" \"" + arg + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring folder = dir.WidePath(L"");
  const BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      folder.c_str(), &startup, &process);
  const DWORD startError = GetLastError();
  ExeRunT run;
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.Exit);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (const HANDLE handle : {in, out, err}) CloseHandle(handle);
  EXPECT_TRUE(started) << Narrow(exe) << ": error " << startError;
  run.Out = ReadWhole(dir.Path(L"exe-stdout"));
  run.Err = ReadWhole(dir.Path(L"exe-stderr"));
  return run;
}

TEST(WindowsDustplotExe, SlashQuestionMarkPrintsTheHelp) {
  const TempFolder dir;
  const ExeRunT help = RunExe(dir, {L"--help"});
  EXPECT_EQ(help.Exit, 0U);
  EXPECT_EQ(help.Out.rfind("Charts, CSV and daily figures from dustlog's logs.", 0), 0U) << help.Out;
  const ExeRunT asked = RunExe(dir, {L"/?"});
  EXPECT_EQ(asked.Exit, 0U);
  EXPECT_EQ(asked.Out, help.Out);
  EXPECT_EQ(asked.Err, "");
}

// A path from the root of the current drive, as a user types it, is a file for input and output
// alike. The CSV ends its lines in LF alone whether it goes to a file or to standard output,
// though the log's end in CR LF; the daily figures fit the console.
TEST(WindowsDustplotExe, SlashPathsAreFilesAndTheCsvEndsLinesInLf) {
  // In the working folder: wine takes a path that begins with '/' for a Linux path, which names
  // the same file as on Windows only on drive Z:, the Linux root, where the build runs.
  wchar_t here[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, here);
  ASSERT_GT(length, 0U);
  std::wstring base(here, length);
  if (base.back() != L'\\') base += L'\\';
  const TempFolder dir(base);
  const std::string log = FixtureLog({2024, 3, 5, 7, 13, 1}, 400);
  ASSERT_NE(log.find("\r\n"), std::string::npos);
  WriteOutput(dir.Path(L"dust.log"), log);
  LogT read;
  ReadLogText(log, "dust.log", read);
  std::string csv;
  AppendCsv(read.Rows, csv);
  ASSERT_EQ(csv.find('\r'), std::string::npos);

  // The folder without its drive, with the slashes a user coming from elsewhere types.
  std::wstring fromRoot = dir.WidePath(L"");
  ASSERT_EQ(fromRoot[1], L':') << Narrow(fromRoot);
  fromRoot = fromRoot.substr(2);
  for (wchar_t& c : fromRoot)
    if (c == L'\\') c = L'/';
  ASSERT_EQ(fromRoot[0], L'/');

  const ExeRunT toStdout = RunExe(dir, {L"--csv", L"-", fromRoot + L"dust.log"});
  EXPECT_EQ(toStdout.Exit, 0U) << toStdout.Err;
  EXPECT_EQ(toStdout.Err, "");
  EXPECT_EQ(toStdout.Out, csv);

  const ExeRunT toFile = RunExe(dir, {L"--csv", fromRoot + L"out.csv", fromRoot + L"dust.log"});
  EXPECT_EQ(toFile.Exit, 0U) << toFile.Err;
  EXPECT_EQ(ReadWhole(dir.Path(L"out.csv")), csv);

  const ExeRunT daily = RunExe(dir, {fromRoot + L"dust.log"});
  EXPECT_EQ(daily.Exit, 0U) << daily.Err;
  EXPECT_EQ(daily.Out.rfind("date         rows  2.5S mean 10.0S mean  above WHO   AQI  category\n", 0), 0U)
      << daily.Out;
  EXPECT_EQ(daily.Out.find('\r'), std::string::npos);
  std::istringstream lines(daily.Out);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80U) << line;
}

}  // namespace

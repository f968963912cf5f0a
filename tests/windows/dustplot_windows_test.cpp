#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/host/input_output.h"
#include "dustplot/host/time_zone.h"
#include "dustplot/host/wide_text_windows.h"
#include "dustplot/plot_errors.h"
#include "logrow/civil_time.h"

// dustplot's host code on Windows: zones from the system's rules, files by wide names.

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

// A folder of its own under the temporary folder, emptied and removed at the end.
class TempFolder {
public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    Dir = std::wstring(base) + L"dustplot-test-" + std::to_wstring(GetCurrentProcessId()) + L"-Ünï-测\\";
    CreateDirectoryW(Dir.c_str(), nullptr);
  }
  ~TempFolder() {
    for (const std::wstring& name : Names()) DeleteFileW((Dir + name).c_str());
    RemoveDirectoryW(Dir.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Path(const std::wstring& name) const { return Narrow(Dir + name); }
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

}  // namespace

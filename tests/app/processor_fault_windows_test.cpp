#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/console_mode.h"
#include "app/process_setup.h"
#include "app/unhandled_error.h"
#include "stand_in_console_windows.h"

namespace {

volatile int* volatile NoWhere = nullptr;
volatile int Zero = 0;
volatile int Sink = 0;
volatile bool Forever = true;  // the compiler may not know the recursion never ends

DUSTLOG_NOINLINE void Dereference() { *NoWhere = 1; }
DUSTLOG_NOINLINE void Divide() { Zero = 10 / Zero; }
// Unbounded recursion, kept a recursion: each frame holds a buffer it uses
// after the call.
DUSTLOG_NOINLINE void Recurse(int depth) {
  volatile char frame[256];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  if (Forever) Recurse(depth + 1);
  Sink = frame[0];
}

// A comparator that faults, called back from the C runtime's qsort (msvcrt.dll).
DUSTLOG_NOINLINE int CompareThroughNowhere(const void* a, const void* b) {
  *NoWhere = *static_cast<const int*>(a);
  return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

DUSTLOG_NOINLINE void SortWithFaultingComparator() {
  int values[] = {3, 1, 2};
  std::qsort(values, sizeof values / sizeof values[0], sizeof values[0], CompareThroughNowhere);
  Sink = values[0];
}

// The program's own start-up, then the fault.
void StartUpThen(void (*fault)()) {
  SetUpProcess();
  Error::Prepare();
  fault();
}

// GoogleTest's regular expressions on Windows know no groups, counts or
// classes, and it reads the child's output in text mode (CR LF as LF).
std::string Report(const char* line) {
  return std::string("^An unhandled exception occurred at \\$\\w+:\r?\n") + line + "\r?\n  \\$\\w+\r?\n";
}

// A processor fault must be reported like any other error, from the faulting
// address, and never bring up the system's crash dialog.
TEST(ProcessorFaultDeathTest, IsReportedWithItsClassAndEndsWith217) {
  EXPECT_EXIT(StartUpThen(Dereference), testing::ExitedWithCode(UnhandledStatus),
              Report("EAccessViolation: Access violation"));
  EXPECT_EXIT(StartUpThen(Divide), testing::ExitedWithCode(UnhandledStatus),
              Report("EDivByZero: Division by zero"));
}

// After a stack overflow the report still needs stack of its own: without
// the guarantee the process ends silently with 0xC00000FD.
TEST(ProcessorFaultDeathTest, StackOverflowIsReportedAndEndsWith217) {
  EXPECT_EXIT(StartUpThen([] { Recurse(0); }), testing::ExitedWithCode(UnhandledStatus),
              Report("EStackOverflow: Stack overflow"));
}

// A fault never returns to main, which puts the user's console mode back on
// its way out: the fault's report does it. (The tests have no console: the
// stand-in's own lines on standard error say which modes were set.)
TEST(ProcessorFaultDeathTest, PutsTheUsersConsoleModeBack) {
  EXPECT_EXIT(
      {
        StandInConsole::Announce = true;
        StartUpThen([] {
          HoldConsoleMode(StandInConsole::Calls);
          Dereference();
        });
      },
      testing::ExitedWithCode(UnhandledStatus), "console input mode 1f7\r?\n");
}

// The code offsets of the report's frames, in order.
std::vector<uint32_t> ReportedFrames(const std::string& report) {
  std::vector<uint32_t> frames;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("  $", 0) == 0)
      frames.push_back(static_cast<uint32_t>(std::stoul(line.substr(3, 8), nullptr, 16)));
  }
  return frames;
}

// The offset of the start of the program's function that holds offset, or
// nothing when no function of the program does.
std::optional<uint32_t> FunctionStart(uint32_t offset) {
  const auto base = reinterpret_cast<DWORD64>(GetModuleHandleW(nullptr));
  DWORD64 imageBase = 0;
  const PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(base + offset, &imageBase, nullptr);
  if (function == nullptr || imageBase != base) return std::nullopt;
  return function->BeginAddress;
}

template <typename FunctionT>
uint32_t OffsetOf(FunctionT* function) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function) -
                               reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)));
}

// Frames outside the program mean nothing to addr2line run on it, and an
// offset into msvcrt.dll read as one into the program points at unrelated
// code: a fault in a comparator that qsort called back reports the
// comparator, then straight away the function that called qsort.
TEST(ProcessorFaultDeathTest, FaultInACallbackFromTheCRuntimeReportsOnlyTheProgramsFrames) {
  // The report goes to standard error; the child points that at a file.
  // The child runs this test again from the start: it takes the file's name
  // from its parent's environment.
  constexpr const char* ReportVariable = "DUSTLOG_TEST_FAULT_REPORT";
  char path[MAX_PATH];
  if (GetEnvironmentVariableA(ReportVariable, path, sizeof path) == 0) {
    char directory[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof directory, directory), 0u);
    ASSERT_NE(GetTempFileNameA(directory, "flt", 0, path), 0u);
    SetEnvironmentVariableA(ReportVariable, path);
  }
  EXPECT_EXIT(
      {
        const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) std::exit(1);
        SetStdHandle(STD_ERROR_HANDLE, file);
        StartUpThen(SortWithFaultingComparator);
      },
      testing::ExitedWithCode(UnhandledStatus), "");
  SetEnvironmentVariableA(ReportVariable, nullptr);
  std::ifstream in(path, std::ios::binary);
  const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  DeleteFileA(path);

  ASSERT_EQ(report.rfind("An unhandled exception occurred at $", 0), 0u) << "[" << report << "] " << path;
  ASSERT_NE(report.find("\r\nEAccessViolation: Access violation\r\n"), std::string::npos) << report;
  const std::vector<uint32_t> frames = ReportedFrames(report);
  ASSERT_GE(frames.size(), 2u) << report;
  EXPECT_EQ(FunctionStart(frames[0]), OffsetOf(CompareThroughNowhere)) << report;
  EXPECT_EQ(FunctionStart(frames[1]), OffsetOf(SortWithFaultingComparator)) << report;
  for (const uint32_t frame : frames)
    EXPECT_TRUE(FunctionStart(frame)) << std::hex << frame << "\n" << report;
}

}  // namespace

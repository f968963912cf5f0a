#include <gtest/gtest.h>

#include <string>

#include "app/process_setup.h"
#include "app/unhandled_error.h"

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

}  // namespace

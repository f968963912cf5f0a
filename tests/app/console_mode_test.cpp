#include "app/console_mode.h"

#include <gtest/gtest.h>

namespace {

// QuickEdit (0x40) and insert mode (0x20) change only when the extended-flags
// bit (0x80) comes with them: without it the console keeps QuickEdit on
// while the program runs, or off after it.
TEST(ConsoleMode, QuickEditIsOffWhileRunningAndTheUsersModeComesBack) {
  const struct {
    uint32_t User;
    uint32_t Running;
    uint32_t Restored;
  } cases[] = {
      {0x1F7, 0x1B7, 0x1F7},  // a classic console's default: QuickEdit and insert on
      {0x047, 0x087, 0x0C7},  // QuickEdit on, reported without the extended-flags bit
      {0x007, 0x087, 0x087},  // QuickEdit already off: it stays off
      {0x0A7, 0x0A7, 0x0A7},  // QuickEdit off, insert mode on: insert mode kept
      {0x2F0, 0x2B0, 0x2F0},  // line input and echo off, virtual-terminal input on: untouched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "user mode 0x" << c.User);
    EXPECT_EQ(RunningInputMode(c.User), c.Running);
    EXPECT_EQ(RestoredInputMode(c.User), c.Restored);
  }
}

}  // namespace

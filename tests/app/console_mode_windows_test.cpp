#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "app/console_mode.h"
#include "stand_in_console_windows.h"

namespace {

using ModesT = std::vector<DWORD>;

// Ctrl-C and Ctrl-Break end dustlog through the system's default handler,
// never through main's return: the handler HoldConsoleMode installs puts the
// user's QuickEdit back first, and leaves the ending to the default one.
// (Wine delivers no console control event to a process without a console,
// so the stand-in's handler is called as the system would call it.)
TEST(ConsoleModeWindows, CtrlCPutsTheUsersModeBack) {
  const struct {
    DWORD User;
    DWORD Running;
    DWORD Restored;
  } modes[] = {
      {0x1F7, 0x1B7, 0x1F7},  // a classic console's default
      // Reported without the extended-flags bit, which QuickEdit needs to be set again.
      {0x047, 0x087, 0x0C7},
  };
  for (const auto& mode : modes) {
    for (const DWORD event : {static_cast<DWORD>(CTRL_C_EVENT), static_cast<DWORD>(CTRL_BREAK_EVENT)}) {
      SCOPED_TRACE(testing::Message() << "user mode " << std::hex << mode.User << ", event " << event);
      const StandInConsole console(mode.User);
      HoldConsoleMode(StandInConsole::Calls);
      ASSERT_EQ(StandInConsole::ModesSet, ModesT{mode.Running}) << "QuickEdit off while running";
      ASSERT_NE(StandInConsole::Handler, nullptr) << "no console control handler installed";
      EXPECT_FALSE(StandInConsole::Handler(event)) << "the default handler must still end the program";
      EXPECT_EQ(StandInConsole::ModesSet, (ModesT{mode.Running, mode.Restored}));
      // Put back once: a later way out sets nothing more.
      RestoreConsoleMode();
      EXPECT_EQ(StandInConsole::ModesSet.size(), 2u);
    }
  }
}

}  // namespace

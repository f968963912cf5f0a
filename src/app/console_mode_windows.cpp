#include "app/console_mode_windows.h"

#include "app/console_mode.h"

static_assert(QuickEditModeBit == ENABLE_QUICK_EDIT_MODE && ExtendedFlagsModeBit == ENABLE_EXTENDED_FLAGS);

namespace {

const ConsoleCallsT* Console = &SystemConsoleCalls;
HANDLE Input = INVALID_HANDLE_VALUE;
DWORD UserMode = 0;
volatile LONG Held = 0;

// Runs on the thread the system starts for the event; the default handler
// that ends the process runs after it.
BOOL WINAPI RestoreOnBreak(DWORD) {
  RestoreConsoleMode();
  return FALSE;
}

}  // namespace

const ConsoleCallsT SystemConsoleCalls = {::GetStdHandle, ::GetConsoleMode, ::SetConsoleMode,
                                          ::SetConsoleCtrlHandler};

void HoldConsoleMode() { HoldConsoleMode(SystemConsoleCalls); }

void HoldConsoleMode(const ConsoleCallsT& console) {
  Console = &console;
  const HANDLE input = console.GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Not a console (a pipe, a file, none): nothing to hold.
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !console.GetConsoleMode(input, &mode)) return;
  Input = input;
  UserMode = mode;
  console.SetConsoleCtrlHandler(RestoreOnBreak, TRUE);
  if (console.SetConsoleMode(input, RunningInputMode(mode))) InterlockedExchange(&Held, 1);
}

void RestoreConsoleMode() {
  if (InterlockedExchange(&Held, 0) == 0) return;
  Console->SetConsoleMode(Input, RestoredInputMode(UserMode));
}

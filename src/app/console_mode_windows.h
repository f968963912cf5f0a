#pragma once

// The console calls behind HoldConsoleMode, so that a test can stand in for
// a console: the tests' processes have none. Windows only.

#include <windows.h>

struct ConsoleCallsT {
  HANDLE(WINAPI* GetStdHandle)(DWORD);
  BOOL(WINAPI* GetConsoleMode)(HANDLE, LPDWORD);
  BOOL(WINAPI* SetConsoleMode)(HANDLE, DWORD);
  BOOL(WINAPI* SetConsoleCtrlHandler)(PHANDLER_ROUTINE, BOOL);
};
extern const ConsoleCallsT SystemConsoleCalls;

// HoldConsoleMode through these calls; RestoreConsoleMode then uses them
// too. HoldConsoleMode() passes SystemConsoleCalls.
void HoldConsoleMode(const ConsoleCallsT& console);

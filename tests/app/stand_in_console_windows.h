#pragma once

#include <windows.h>

#include <cstdio>
#include <vector>

#include "app/console_mode_windows.h"

// A console for the tests' processes, which have none: its input mode is the
// one it is made with, by default a classic console's (QuickEdit and insert
// mode on), it keeps the Ctrl-C handler it is given and every mode set, and
// with Announce on it also writes each mode set to standard error ("console
// input mode 1f7"), for a death test's parent to read.
struct StandInConsole {
  static inline DWORD UserMode = 0x1F7;
  static inline const HANDLE Input = reinterpret_cast<HANDLE>(0x51C0);
  static inline std::vector<DWORD> ModesSet;
  static inline PHANDLER_ROUTINE Handler = nullptr;
  static inline bool Announce = false;

  static HANDLE WINAPI StdHandle(DWORD which) {
    return which == STD_INPUT_HANDLE ? Input : ::GetStdHandle(which);
  }
  static BOOL WINAPI GetMode(HANDLE handle, LPDWORD mode) {
    if (handle != Input) return FALSE;
    *mode = UserMode;
    return TRUE;
  }
  static BOOL WINAPI SetMode(HANDLE handle, DWORD mode) {
    if (handle != Input) return FALSE;
    ModesSet.push_back(mode);
    if (Announce) {
      char line[40];
      const int length = std::snprintf(line, sizeof line, "console input mode %lx\r\n", mode);
      DWORD written = 0;
      WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    }
    return TRUE;
  }
  static BOOL WINAPI CtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    if (add)
      Handler = handler;
    else if (Handler == handler)
      Handler = nullptr;
    return TRUE;
  }

  static constexpr ConsoleCallsT Calls{StdHandle, GetMode, SetMode, CtrlHandler};

  explicit StandInConsole(DWORD userMode = 0x1F7) {
    UserMode = userMode;
    ModesSet.clear();
    Handler = nullptr;
  }
};

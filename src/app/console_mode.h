#pragma once

#include <cstdint>

// A selection in a classic console (QuickEdit) blocks every write to it, and
// with it the readings, until the user ends it. While the readings run, a
// console's QuickEdit is off; the user's own input mode is put back on every
// way out: a return from main, an unhandled error, a processor fault, Ctrl-C.

// Console input mode bits the choice depends on (wincon.h's values).
constexpr uint32_t QuickEditModeBit = 0x0040;      // ENABLE_QUICK_EDIT_MODE
constexpr uint32_t ExtendedFlagsModeBit = 0x0080;  // ENABLE_EXTENDED_FLAGS

// The input mode to run with: the user's with QuickEdit off. QuickEdit and
// insert mode change only with the extended-flags bit set, which is added.
uint32_t RunningInputMode(uint32_t userMode);
// The mode that puts back the user's QuickEdit and insert mode as they were.
uint32_t RestoredInputMode(uint32_t userMode);

// One file per host: console_mode_windows.cpp; console_mode_posix.cpp
// (terminals have no such mode: nothing to do).
// Turns QuickEdit off when standard input is a console, and arranges that
// Ctrl-C puts the user's mode back.
void HoldConsoleMode();
// Puts the user's mode back, once; safe in a fault handler.
void RestoreConsoleMode();

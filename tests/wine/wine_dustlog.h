#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

// dustlog.exe and wine as scripts/test-windows names them:
//   DUSTLOG_EXE   the cross-built dustlog.exe
//   DUSTLOG_WINE  wine's loader (wine64)
//   WINEPREFIX    a prefix whose server is already running
//   DUSTLOG_WINE_PROBE  the tests' Windows helper (wine_probe_windows.cpp), optional
struct WineSetupT {
  std::string Exe;
  std::string Wine;
  std::string Prefix;
  std::string Probe;  // "" when not named
};

// The set-up, or nullopt when the environment does not name one.
std::optional<WineSetupT> WineSetup();

// Skips the test when there is no wine set-up.
#define SKIP_WITHOUT_WINE(setup)                                                   \
  do {                                                                             \
    if (!(setup)) GTEST_SKIP() << "DUSTLOG_EXE, DUSTLOG_WINE or WINEPREFIX unset"; \
  } while (false)

// Skips the test when the set-up names no probe.
#define SKIP_WITHOUT_PROBE(setup)                                           \
  do {                                                                      \
    SKIP_WITHOUT_WINE(setup);                                               \
    if ((setup)->Probe.empty()) GTEST_SKIP() << "DUSTLOG_WINE_PROBE unset"; \
  } while (false)

// The name wine gives a file of the Linux file system (through drive Z:).
std::string WindowsPath(const std::string& path);

// The command that starts wine, to which a Windows program and its arguments are added.
std::vector<std::string> WineCommand(const WineSetupT& setup);

// wine running dustlog.exe with args, quiet (WINEDEBUG=-all).
LaunchT WineLaunch(const WineSetupT& setup, std::initializer_list<std::string> args);

// $WINEPREFIX/dosdevices/comK pointing at target for one scope, so that
// dustlog.exe K opens it. K >= 5: wine remaps COM1..COM4 at each start.
class ComPortMapping {
public:
  ComPortMapping(const WineSetupT& setup, int port, const std::string& target);
  ~ComPortMapping();
  ComPortMapping(const ComPortMapping&) = delete;
  ComPortMapping& operator=(const ComPortMapping&) = delete;

private:
  std::string Link;
};

// The preferred image base of a PE file (where addr2line places its code),
// or nullopt when the file is not a 64-bit PE image.
std::optional<uint64_t> ImageBase(const std::string& exePath);

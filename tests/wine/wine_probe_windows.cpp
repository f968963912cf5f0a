// A Windows helper for the wine tests, which run on Linux and so cannot ask
// Windows themselves. One line of output per finding.
//   wine_probe console CTRLC_MS PROGRAM [ARGS...]
//     runs PROGRAM on this console; prints the console's input mode before
//     it starts ("user"), the first seen while it ran that differs from that
//     ("running"; the user's when none did), after it ended ("after"), and
//     its exit status ("exit"). With CTRLC_MS > 0, presses Ctrl-C on the
//     console that long after the start, as a user would; ignores it itself.
//   wine_probe presence PORT
//     opens COM PORT as dustlog does, prints "present" if it is, then waits
//     up to 10 s for the port to go and prints "gone" when it has.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sensor/port_device.h"
#include "sensor/serial_port.h"

namespace {

void Say(const char* what, unsigned long value) {
  std::printf("%s %lx\n", what, value);
  std::fflush(stdout);
}

DWORD InputMode() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return 0xFFFFFFFF;
  return mode;
}

int RunOnThisConsole(DWORD ctrlCMs, int argc, char** argv) {
  std::string command;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) command += ' ';
    command += '"';
    command += argv[i];
    command += '"';
  }
  SetConsoleCtrlHandler(nullptr, TRUE);
  Say("user", InputMode());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    Say("failed", GetLastError());
    std::printf("command %s\n", command.c_str());
    return 2;
  }
  const DWORD user = InputMode();
  DWORD running = user;
  const ULONGLONG start = GetTickCount64();
  bool pressed = false;
  while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    const DWORD now = InputMode();
    if (running == user) running = now;
    if (ctrlCMs > 0 && !pressed && GetTickCount64() - start >= ctrlCMs) {
      pressed = true;
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
  }
  Say("running", running);
  Say("after", InputMode());
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  Say("exit", status);
  return 0;
}

int WatchPresence(int32_t port) {
  SerialPort serial;
  serial.Connect(PortDevicePath(port));
  serial.Config(9600, 8, 'N', 0, false, false);
  if (!serial.StillPresent()) return 3;
  std::printf("present\n");
  std::fflush(stdout);
  for (int i = 0; i < 200; ++i) {
    if (!serial.StillPresent()) {
      std::printf("gone\n");
      return 0;
    }
    Sleep(50);
  }
  return 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "console") {
    return RunOnThisConsole(static_cast<DWORD>(std::atol(argv[2])), argc - 3, argv + 3);
  }
  if (argc == 3 && std::string(argv[1]) == "presence") return WatchPresence(std::atoi(argv[2]));
  return 2;
}

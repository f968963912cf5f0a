#include "sensor/serial_port.h"

#include <windows.h>

#include "sensor/comm_port_windows.h"
#include "sensor/port_presence.h"
#include "sensor/sensor_errors.h"

namespace {

constexpr DWORD ReadIntervalMs = 50;     // a gap this long after a byte ends the burst
constexpr int64_t MaxReadWaitMs = 1000;  // longest sleep between two checks of the device
constexpr DWORD MaxReadBytes = 4096;

// The number read at once, before anything else can change it.
[[noreturn]] void RaiseLastError() {
  const DWORD code = GetLastError();
  throw ESynaSerError(static_cast<int>(code));
}

// The line errors (framing, parity, overrun) that ClearCommError reports are
// cleared and not raised: a damaged byte fails its frame's checksum, which
// the loop counts. Fails only when the device itself has failed or vanished.
bool QueryPort(HANDLE port, COMSTAT& status) {
  DWORD errors = 0;
  return ClearCommError(port, &errors, &status) != FALSE;
}

}  // namespace

const int VanishedDeviceCode = ERROR_DEVICE_NOT_CONNECTED;

struct SerialPort::HostState {
  HANDLE Port = INVALID_HANDLE_VALUE;
  std::string Path;
  // The read time-out the port is set to, so an unchanged one costs no call.
  int64_t ReadTimeoutMs = -1;

  void Close() {
    if (Port == INVALID_HANDLE_VALUE) return;
    const HANDLE port = Port;
    Port = INVALID_HANDLE_VALUE;
    CloseHandle(port);
  }
};

SerialPort::SerialPort() : State(std::make_unique<HostState>()) {}

SerialPort::~SerialPort() { State->Close(); }

void SerialPort::Connect(const std::string& devicePath) {
  if (devicePath.empty()) throw ESynaSerError(ERROR_FILE_NOT_FOUND);
  State->Close();
  State->ReadTimeoutMs = -1;
  const HANDLE port = OpenCommPort(devicePath, SystemCommDriver);
  State->Port = port;
  State->Path = devicePath;
  // Modem lines and the purge follow the line settings, in Config: some
  // drivers expect their state set before anything else.
  RequestCommQueues(port, SystemCommDriver);
}

void SerialPort::Config(int baud, int bits, char parity, int stopBits, bool softFlow, bool hardFlow) {
  ConfigureCommPort(State->Port, {baud, bits, parity, stopBits, softFlow, hardFlow}, SystemCommDriver);
}

int64_t SerialPort::LongestWaitMs() const { return MaxReadWaitMs; }

bool SerialPort::StillPresent() const { return PortDevicePresent(State->Path); }

size_t SerialPort::Receive(uint8_t* buffer, size_t max, int64_t timeoutMs) {
  const HANDLE port = State->Port;
  // A vanished device may only show as reads that find nothing (wine: after
  // the whole time-out), so the wait is cut into slices and the device
  // checked after each empty one. The caller waits again for the rest, and
  // takes empty reads that return long before their time-out, again and
  // again, for a vanished device too (frame_reader.cpp).
  int64_t waitMs = timeoutMs < 1 ? 1 : timeoutMs;
  if (waitMs > MaxReadWaitMs) waitMs = MaxReadWaitMs;
  if (waitMs != State->ReadTimeoutMs) {
    // ReadFile returns when the buffer is full, an interval passes after the
    // last byte, or waitMs pass with nothing: one sleep, one read per burst.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = ReadIntervalMs;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(waitMs);
    if (!SetCommTimeouts(port, &timeouts)) RaiseLastError();
    State->ReadTimeoutMs = waitMs;
  }

  DWORD got = 0;
  const DWORD want = max < MaxReadBytes ? static_cast<DWORD>(max) : MaxReadBytes;
  if (!ReadFile(port, buffer, want, &got, nullptr)) RaiseLastError();
  if (got > 0) return got;
  COMSTAT status{};
  if (!QueryPort(port, status)) RaiseLastError();
  return 0;
}

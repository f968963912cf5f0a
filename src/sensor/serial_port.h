#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sensor/serial_device.h"

// A serial port opened for exclusive use. serial_port_posix.cpp drives a
// terminal device, serial_port_windows.cpp a COM port.
class SerialPort final : public SerialDevice {
public:
  SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort() override;

  // Opens devicePath ("" names no device: "not found" without touching the
  // file system), takes it exclusively, raises RTS and DTR, discards both
  // queues. On Windows the last two wait for Config, after the line
  // settings: the order its drivers expect.
  void Connect(const std::string& devicePath);
  // Raw mode, 8 data bits, parity 'N', stopBits 0 = one stop bit.
  void Config(int baud, int bits, char parity, int stopBits, bool softFlow, bool hardFlow);

  size_t Receive(uint8_t* buffer, size_t max, int64_t timeoutMs) override;
  int64_t LongestWaitMs() const override;
  // The device named at Connect still exists (port_presence.h).
  bool StillPresent() const override;

  // What each host keeps about the open port, defined in its own file.
  struct HostState;

private:
  std::unique_ptr<HostState> State;
};

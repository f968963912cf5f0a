#pragma once

#include <cstddef>
#include <cstdint>

// What the serial object needs from the port underneath. The real port is a
// terminal device or a COM port; tests script one on a virtual clock. Every
// operation raises ESynaSerError on failure, including a hang-up.
class SerialDevice {
public:
  virtual ~SerialDevice() = default;
  // Waits up to timeoutMs, or LongestWaitMs when that is shorter, for bytes,
  // then takes up to max of them in one read: one wait and one read per
  // burst. 0 when nothing came in that time.
  virtual size_t Receive(uint8_t* buffer, size_t max, int64_t timeoutMs) = 0;
  // The longest one Receive waits; a longer time-out is cut to it, and the
  // caller waits again for the rest.
  virtual int64_t LongestWaitMs() const { return INT64_MAX; }
  // Whether the device is still attached. Asked only when reads keep coming
  // back empty long before their time-out, which some drivers also do for a
  // device that is there. A device that cannot tell says false: such reads
  // then end the run as a vanished device.
  virtual bool StillPresent() const { return false; }
};

// The system's error number for a device that has vanished without saying
// so (its reads find nothing at once, again and again): EIO on POSIX hosts,
// ERROR_DEVICE_NOT_CONNECTED (1167) on Windows. Defined in serial_port_*.cpp.
extern const int VanishedDeviceCode;

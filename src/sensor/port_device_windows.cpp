#include "sensor/port_device.h"

std::string PortDevicePath(int32_t port) {
  // No COM port is numbered 0 or below: "" fails as "not found" without
  // looking for a file of that name in the current directory.
  if (port < 1) return "";
  // The plain name reaches only COM1..COM9; the device namespace reaches all.
  return "\\\\.\\COM" + std::to_string(port);
}

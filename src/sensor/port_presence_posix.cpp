#include "sensor/port_presence.h"

#include <cerrno>

#include <sys/stat.h>

bool PortDevicePresent(const std::string& devicePath) {
  // udev removes an unplugged adapter's node; a closed pseudo-terminal
  // master removes its slave's.
  struct stat node {};
  if (stat(devicePath.c_str(), &node) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

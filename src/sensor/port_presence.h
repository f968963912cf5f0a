#pragma once

#include <string>

// Whether the device a port was opened from still exists, asked while the
// port is open. False only when the system no longer knows the name; when it
// cannot tell, the device counts as present. One file per host:
//   port_presence_posix.cpp    the device node is still in the file system
//   port_presence_windows.cpp  the COM name is still defined
// Neither allocates: it is asked from the acquisition loop.
bool PortDevicePresent(const std::string& devicePath);

#include "sensor/serial_port.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "sensor/port_device.h"
#include "sensor/sensor_errors.h"

namespace {

int ConnectError(const std::string& path) {
  SerialPort port;
  try {
    port.Connect(path);
  } catch (const ESynaSerError& error) {
    return error.ErrorCode();
  }
  return 0;
}

// No COM port is mapped in the test prefix: every name fails with "not found"
// (2), the system's own number, whatever form the name takes.
TEST(SerialPortWindows, MissingPortFailsWithTheSystemsNumber) {
  EXPECT_EQ(ConnectError(""), 2);
  EXPECT_EQ(ConnectError(PortDevicePath(250)), 2);
  EXPECT_EQ(ConnectError(PortDevicePath(-1)), 2);
}

// COM0 and COM-1 are plain names relative to the current directory: a file
// so named there must not be opened as if it were the port.
TEST(SerialPortWindows, PortZeroAndBelowIgnoreFilesOfThatName) {
  for (const char* name : {"COM0", "COM-1"}) {
    const HANDLE file =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    CloseHandle(file);
  }
  EXPECT_EQ(ConnectError(PortDevicePath(0)), 2);
  EXPECT_EQ(ConnectError(PortDevicePath(-1)), 2);
  DeleteFileA("COM0");
  DeleteFileA("COM-1");
}

}  // namespace

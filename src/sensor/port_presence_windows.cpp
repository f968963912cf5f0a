#include "sensor/port_presence.h"

#include <windows.h>

#include <string_view>

namespace {

constexpr std::string_view DeviceNamespace = R"(\\.\)";
constexpr size_t MaxNameLength = 64;      // characters of a COM name
constexpr DWORD TargetLength = MAX_PATH;  // characters of what the name maps to

bool IsNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

bool PortDevicePresent(const std::string& devicePath) {
  // A driver removes its COM name when the adapter goes (unplugged, or lost
  // in sleep); the handle held on it stays valid and only reads fail or
  // come back empty.
  std::string_view name = devicePath;
  if (name.starts_with(DeviceNamespace)) name.remove_prefix(DeviceNamespace.size());
  if (name.empty() || name.size() >= MaxNameLength) return true;
  wchar_t wideName[MaxNameLength];
  for (size_t i = 0; i < name.size(); ++i) wideName[i] = static_cast<unsigned char>(name[i]);
  wideName[name.size()] = L'\0';
  wchar_t target[TargetLength];
  if (QueryDosDeviceW(wideName, target, TargetLength) != 0) return true;
  if (!IsNotFound(GetLastError())) return true;
  // Wine lists only the COM names its mount manager set up, not those
  // mapped into the prefix while it runs: ask for the device itself, with no
  // access at all. On Windows this is reached only when the name is already
  // gone, so the open reaches no driver.
  const HANDLE probe = CreateFileA(devicePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return true;
  }
  return !IsNotFound(GetLastError());
}

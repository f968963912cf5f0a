#include "dustplot/host/time_zone.h"

#include <cstdlib>
#include <ctime>

#include <sys/stat.h>

#include "dustplot/read/offset_cache.h"

const char* const ErMsgUnknownZone = "no such time zone in the time-zone database (see /usr/share/zoneinfo)";

namespace {

constexpr const char* ZoneDirectory = "/usr/share/zoneinfo";

OffsetCacheT Cache;  // of the selected zone

int64_t AskOffset(int64_t instant) {
  const auto time = static_cast<std::time_t>(instant);
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool TimeZoneKnown(const std::string& name) {
  if (name.empty() || name == "UTC") return true;  // the C library knows UTC without a database
  if (name.front() == '/') return IsFile(name);
  if (name.find("..") != std::string::npos) return false;
  const char* dir = std::getenv("TZDIR");
  return IsFile(std::string(dir != nullptr && *dir != '\0' ? dir : ZoneDirectory) + "/" + name);
}

// The C library converts times in the zone TZ names; without TZ it reads /etc/localtime.
bool SelectTimeZone(const std::string& name) {
  if (!TimeZoneKnown(name)) return false;
  if (!name.empty() && setenv("TZ", name.c_str(), 1) != 0) return false;
  tzset();
  Cache.Clear();
  return true;
}

int64_t SelectedZoneOffset(int64_t instant) { return Cache.Offset(instant, AskOffset); }

#include "dustplot/host/time_zone.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "dustplot/read/offset_cache.h"

const char* const ErMsgUnknownZone =
    "no such time zone (names as in the time-zone database, such as Europe/Berlin)";

namespace {

// A log holds the wall-clock time of the PC that wrote it, whose clock followed
// Windows's rules for its zone: read with the same rules, a log across a change
// of the clocks places its rows where that clock did.
struct ZoneNameT {
  const char* Name;        // in the time-zone database
  const wchar_t* Windows;  // the zone's key in the registry
};

constexpr ZoneNameT ZoneNames[] = {
#include "windows_zone_names.inc"
};

constexpr int64_t UnixEpochInFileTime = 11644473600LL;  // seconds from 1601 to 1970
constexpr int64_t FileTimeUnits = 10000000;             // per second

DYNAMIC_TIME_ZONE_INFORMATION Selected{};

const wchar_t* WindowsZoneOf(const std::string& name) {
  const auto* end = std::end(ZoneNames);
  const auto* found = std::lower_bound(
      std::begin(ZoneNames), end, name,
      [](const ZoneNameT& zone, const std::string& n) { return std::strcmp(zone.Name, n.c_str()) < 0; });
  return found != end && name == found->Name ? found->Windows : nullptr;
}

// The rules' fields, named alike in both structures (the dynamic one adds the zone's key).
template <typename From, typename To>
void CopyRules(const From& from, To& to) {
  to.Bias = from.Bias;
  std::memcpy(to.StandardName, from.StandardName, sizeof to.StandardName);
  to.StandardDate = from.StandardDate;
  to.StandardBias = from.StandardBias;
  std::memcpy(to.DaylightName, from.DaylightName, sizeof to.DaylightName);
  to.DaylightDate = from.DaylightDate;
  to.DaylightBias = from.DaylightBias;
}

// The zone's rules from the registry, as the system keeps them; false when it has none under that key.
bool LoadZone(const wchar_t* key, DYNAMIC_TIME_ZONE_INFORMATION& zone) {
  zone = {};
  if (std::wcslen(key) >= sizeof zone.TimeZoneKeyName / sizeof zone.TimeZoneKeyName[0]) return false;
  std::wcscpy(zone.TimeZoneKeyName, key);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  TIME_ZONE_INFORMATION rules{};
  if (!GetTimeZoneInformationForYear(now.wYear, &zone, &rules)) return false;
  CopyRules(rules, zone);
  return true;
}

int64_t FileTimeSeconds(const FILETIME& time) {
  const uint64_t units = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(units / FileTimeUnits) - UnixEpochInFileTime;
}

// The zone's rules for one year: that year's own where the system keeps more than one.
TIME_ZONE_INFORMATION LoadRules(WORD year) {
  TIME_ZONE_INFORMATION rules{};
  if (GetTimeZoneInformationForYear(year, &Selected, &rules)) return rules;
  CopyRules(Selected, rules);
  return rules;
}

// Kept for the year last asked for: rows come in time order, and the registry is slow to read.
WORD RulesYear = 0;
TIME_ZONE_INFORMATION Rules{};

const TIME_ZONE_INFORMATION& RulesFor(WORD year) {
  if (year != RulesYear) {
    Rules = LoadRules(year);
    RulesYear = year;
  }
  return Rules;
}

OffsetCacheT Cache;  // of the selected zone

int64_t AskOffset(int64_t instant) {
  if (instant < -UnixEpochInFileTime) return 0;
  const uint64_t units = static_cast<uint64_t>(instant + UnixEpochInFileTime) * FileTimeUnits;
  const FILETIME utcTime{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  FILETIME localTime{};
  if (!FileTimeToSystemTime(&utcTime, &utc)) return 0;
  const TIME_ZONE_INFORMATION& rules = RulesFor(utc.wYear);
  if (!SystemTimeToTzSpecificLocalTime(&rules, &utc, &local) || !SystemTimeToFileTime(&local, &localTime))
    return 0;
  return FileTimeSeconds(localTime) - instant;
}

}  // namespace

bool TimeZoneKnown(const std::string& name) {
  if (name.empty()) return true;
  const wchar_t* key = WindowsZoneOf(name);
  DYNAMIC_TIME_ZONE_INFORMATION zone;
  return key != nullptr && LoadZone(key, zone);
}

bool SelectTimeZone(const std::string& name) {
  RulesYear = 0;
  Cache.Clear();
  if (name.empty()) return GetDynamicTimeZoneInformation(&Selected) != TIME_ZONE_ID_INVALID;
  const wchar_t* key = WindowsZoneOf(name);
  return key != nullptr && LoadZone(key, Selected);
}

int64_t SelectedZoneOffset(int64_t instant) { return Cache.Offset(instant, AskOffset); }

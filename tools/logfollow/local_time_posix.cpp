#include <ctime>
#include <optional>
#include <utility>

#include "logfollow/local_time.h"

namespace {

std::optional<int> OffsetAtInstant(int64_t instant) {
  const std::time_t when = static_cast<std::time_t>(instant);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  return static_cast<int>(local.tm_gmtoff);
}

}  // namespace

// A time with offset o is the instant civil - o, and is the local time there
// only if o is in force then. The offsets a day either side are the ones a
// time near a change of the clocks may have.
UtcOffsetsT UtcOffsetsAt(const CivilTimeT& localTime) {
  const int64_t civil = CivilSeconds(localTime);
  const std::optional<int> before = OffsetAtInstant(civil - SecondsPerDay);
  const std::optional<int> after = OffsetAtInstant(civil + SecondsPerDay);
  if (!before || !after) return {};  // beyond the C library's range: UTC
  UtcOffsetsT offsets{{}, 0};
  for (const int offset : {*before, *after})
    if (OffsetAtInstant(civil - offset) == offset && (offsets.Count == 0 || offsets.Offsets[0] != offset))
      offsets.Offsets[static_cast<size_t>(offsets.Count++)] = offset;
  if (offsets.Count == 0) return {{*before, 0}, 1};  // skipped by the clocks
  // The larger offset is the earlier instant.
  if (offsets.Count == 2 && offsets.Offsets[0] < offsets.Offsets[1])
    std::swap(offsets.Offsets[0], offsets.Offsets[1]);
  return offsets;
}

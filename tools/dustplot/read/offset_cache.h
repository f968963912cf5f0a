#pragma once

#include <array>
#include <cstdint>

// A zone's offsets by the hour, so that a log's rows ask the host for a few offsets an hour
// instead of several a row. An hour whose first and last second have the same offset has it
// throughout: zones change their offsets at most once in two days. An hour with a change in it
// is not kept; each instant of it is asked for.
class OffsetCacheT {
public:
  template <typename AskT>
  int64_t Offset(int64_t instant, AskT ask) {
    const int64_t hour = instant / HourSeconds - (instant % HourSeconds < 0 ? 1 : 0);
    EntryT& entry = Entries[static_cast<uint64_t>(hour) % Entries.size()];
    if (entry.Known && entry.Hour == hour) return entry.Offset;
    const int64_t first = ask(hour * HourSeconds);
    if (ask(hour * HourSeconds + HourSeconds - 1) != first) return ask(instant);
    entry = {hour, first, true};
    return first;
  }
  void Clear() { Entries = {}; }

private:
  static constexpr int64_t HourSeconds = 3600;
  struct EntryT {
    int64_t Hour = 0;
    int64_t Offset = 0;
    bool Known = false;
  };
  // A row asks for its own hour and those a day either side: a few hours in turn.
  std::array<EntryT, 64> Entries{};
};

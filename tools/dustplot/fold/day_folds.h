#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dustplot/fold/buckets.h"
#include "dustplot/fold/daily_figures.h"
#include "dustplot/fold/hour_profile.h"
#include "logrow/log_row.h"

// A day of a source with more rows than one sensor writes: logs of two sensors put together.
struct CrowdedDayT {
  std::string Source;
  CivilTimeT Day;
  long long Rows = 0;
};

// One sensor writes a row every five minutes: 288 a day, 300 on the day the clocks go back.
constexpr long long MaxSensorRowsPerDay = 300;

// One calendar day of a log, as its rows' printed dates say: their totals, and a key per row
// to know a row met again (see DayFoldsT).
struct DayFoldT {
  BucketT Totals;  // Start: the day's midnight on the log's clock
  // Per row: its instant's place in the day (20 bits), a checksum of its values (28 bits) and
  // the last source it came in (16 bits), in that order of significance, sorted.
  std::vector<uint64_t> Keys;
  uint32_t Source = 0;     // the source whose distinct rows SourceRows counts
  int64_t SourceRows = 0;  // for the note of logs of two sensors in one
};

// What a row read is to the rows before it.
enum class RowNewsT {
  Repeat,       // a row of the same source already has its time and values
  NewToSource,  // only another source has it
  New,
};

// The rows of a log folded into days as they are read, in any order, each row once, so that the
// daily figures, the calendar, the typical day and charts of daily or weekly means need no row
// kept. Memory: 8 bytes a row for its key (a row that came before is known by its instant and a
// 28-bit checksum of its values: two different rows of the same second are taken for one about
// once in 270 million) and about 300 bytes a day.
class DayFoldsT {
public:
  // With a reading for the typical day, its hours are folded too.
  explicit DayFoldsT(std::optional<ReadingsT> profile = std::nullopt);
  // Moved, never copied: a copy's Current would point into the days of another.
  DayFoldsT(const DayFoldsT&) = delete;
  DayFoldsT& operator=(const DayFoldsT&) = delete;
  DayFoldsT(DayFoldsT&&) = default;
  DayFoldsT& operator=(DayFoldsT&&) = default;
  ~DayFoldsT() = default;

  // row.Instant and row.Source are set; sources come one after the other.
  RowNewsT Add(const LogRowT& row);
  // Once a source is read: each day's Covered, and the first day on which the source has more
  // distinct rows than one sensor writes (its Source left for the caller).
  std::optional<CrowdedDayT> FinishSource(uint32_t source);

  int64_t Rows() const { return RowCount; }
  // The first and the last row on the time line, and how their log printed them.
  int64_t FirstInstant() const { return First; }
  int64_t LastInstant() const { return Last; }
  const CivilTimeT& FirstTime() const { return FirstWall; }
  const CivilTimeT& LastTime() const { return LastWall; }

  // Buckets of a day or of whole weeks (see BucketStart), in time order, as Buckets makes them of rows.
  std::vector<BucketT> DayBuckets(int64_t width) const;
  std::vector<DayFiguresT> DailyFigures(ReadingsT readings) const;
  // Empty unless made with a reading for it.
  HourProfileT HourProfile() const;

private:
  std::map<int64_t, DayFoldT> Days;  // by days since 1970-01-01 on the log's clock
  DayFoldT* Current = nullptr;       // rows mostly come in order: most need no look-up
  int64_t CurrentDay = 0;
  int64_t RowCount = 0;
  int64_t First = 0;
  int64_t Last = 0;
  CivilTimeT FirstWall;
  CivilTimeT LastWall;
  std::optional<HourProfileT> Profile;
};

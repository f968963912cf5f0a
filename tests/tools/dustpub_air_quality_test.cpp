// The time and the air quality that go out with each row: folded as the log
// is read, and rebuilt from the log's last hours when dustpub resumes.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustpub/row_json.h"
#include "fixture_log.h"
#include "logfollow/air_quality_feed.h"
#include "logfollow/local_time.h"
#include "logfollow/pending_rows.h"
#include "logfollow/recent_rows.h"
#include "logfollow/row_intake.h"

namespace {

AirQualityFeedT UtcFeed() {
  return AirQualityFeedT([](const CivilTimeT&) { return UtcOffsetsT{}; });
}

void ExpectSameAir(const AirQualityT& got, const AirQualityT& want) {
  EXPECT_EQ(got.Pm25NowCast, want.Pm25NowCast);
  EXPECT_EQ(got.Pm10NowCast, want.Pm10NowCast);
  EXPECT_EQ(got.Aqi, want.Aqi);
  EXPECT_EQ(got.Caqi, want.Caqi);
}

struct RowAtT {
  LogRowT Row;
  uint64_t End;  // where its line ends in the encoded log
};

// The rows of an encoded log, split as dustpub splits it.
std::vector<RowAtT> RowsOf(const std::string& log) {
  std::vector<RowAtT> rows;
  LineSplitterT splitter;
  SplitLines(splitter, log, [&](const LineT& line) {
    LogRowT row;
    if (ParseLogLine(line, row) == LineKindT::Row) rows.push_back({row, line.EndOffset});
  });
  return rows;
}

// dustlog's messages between rows (a sensor that talks back), so that the
// hours the indices need span more than one read.
std::string WithChatter(const std::string& log, size_t length = 700) {
  const std::string chatter = "dustlog: " + std::string(length, 'x') + "\r\n";
  std::string out;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find('\n', at) + 1;
    out += log.substr(at, end - at);
    if (log.compare(at, 2, "24") == 0) out += chatter;
    at = end;
  }
  return out;
}

std::string Utf16(const std::string& ascii, bool little) {
  std::string out = little ? "\xff\xfe" : "\xfe\xff";
  for (const char c : ascii) {
    out += little ? c : '\0';
    out += little ? '\0' : c;
  }
  return out;
}

// Rows whose hourly means stay within a seventh of each other: the NowCast
// then weighs its oldest hour nearly as much as its newest, and a hour
// missing from the twelve shows.
std::string SteadyAir(const CivilTimeT& start, int rows) {
  std::string log;
  for (int i = 0; i < rows; ++i) {
    const CivilTimeT t = CivilFromSeconds(CivilSeconds(start) + int64_t{i} * 300);
    const int hour = i / 12;
    char line[160];
    std::snprintf(line, sizeof line, "%02d-%02d-%02d %02d:%02d:%02d %d %d %d 1 2 3 4 5 6 7 8 9\r\n",
                  t.Year % 100, t.Month, t.Day, t.Hour, t.Minute, t.Second, 40,
                  100 + (hour * 7) % 6 * 3 + i % 2, 100 + (hour * 5) % 8 * 3);
    log += line;
  }
  return log;
}

struct LogCaseT {
  const char* Name;
  std::string Text;
  TextEncodingT Encoding;
  size_t Chunk = RecentRowsChunk;
};

// Resumed at any row, the rows read back give the next rows the indices that
// reading the whole log gives them.
TEST(RecentRows, ResumingAnywhereGivesTheIndicesOfTheWholeLog) {
  const std::string plain = FixtureLog({2024, 3, 5, 0, 0, 0}, 3 * 288);
  const LogCaseT cases[] = {
      {"utf-8", plain, TextEncodingT::Utf8},
      {"utf-8 with messages", WithChatter(plain), TextEncodingT::Utf8},
      {"utf-16le", Utf16(plain, true), TextEncodingT::Utf16Le},
      {"utf-16be, read 1000 bytes at a time", Utf16(WithChatter(plain), false), TextEncodingT::Utf16Be, 1000},
      {"steady air, read 600 bytes at a time", SteadyAir({2024, 3, 5, 0, 0, 0}, 3 * 288), TextEncodingT::Utf8,
       600},
  };
  for (const LogCaseT& log : cases) {
    SCOPED_TRACE(log.Name);
    const std::vector<RowAtT> rows = RowsOf(log.Text);
    ASSERT_EQ(rows.size(), 3u * 288);
    const ReadAtT readAt = [&](uint64_t at, char* buffer, size_t size) {
      return log.Text.copy(buffer, size, static_cast<size_t>(at));
    };
    // At the start, two hours in (not yet twelve), then past twelve hours at
    // every place in the hour.
    std::vector<size_t> resumes = {0, 30};
    for (size_t row = 150; row + 3 <= rows.size(); row += 37) resumes.push_back(row);
    for (const size_t resumeAfter : resumes) {
      SCOPED_TRACE(resumeAfter);
      AirQualityFeedT whole = UtcFeed();
      for (size_t i = 0; i <= resumeAfter; ++i) whole.Add(rows[i].Row);
      AirQualityFeedT resumed = UtcFeed();
      FoldRecentRows(readAt, rows[resumeAfter].End, log.Encoding, resumed, log.Chunk);
      for (size_t next = resumeAfter + 1; next <= resumeAfter + 2; ++next) {
        const AirQualityT want = whole.Add(rows[next].Row).Air;
        ExpectSameAir(resumed.Add(rows[next].Row).Air, want);
        if (resumeAfter >= 30) {
          EXPECT_TRUE(want.Aqi && want.Caqi);  // not a comparison of nulls
        }
      }
    }
  }
}

TEST(RecentRows, ReadsBackOnlyAsFarAsTheHoursTheIndicesNeed) {
  const std::string log = FixtureLog({2024, 3, 1, 0, 0, 0}, 30 * 288);
  uint64_t bytesRead = 0;
  const ReadAtT readAt = [&](uint64_t at, char* buffer, size_t size) {
    const size_t got = log.copy(buffer, size, static_cast<size_t>(at));
    bytesRead += got;
    return got;
  };
  AirQualityFeedT feed = UtcFeed();
  FoldRecentRows(readAt, log.size(), TextEncodingT::Utf8, feed);
  EXPECT_LT(bytesRead, log.size() / 4);
  // ... and still as far as they need.
  ExpectSameAir(feed.Add(RowsOf(FixtureLog({2024, 3, 31, 0, 0, 0}, 1)).front().Row).Air, [&] {
    AirQualityFeedT whole = UtcFeed();
    for (const RowAtT& row : RowsOf(log)) whole.Add(row.Row);
    return whole.Add(RowsOf(FixtureLog({2024, 3, 31, 0, 0, 0}, 1)).front().Row).Air;
  }());
}

// A log rotated less than twelve hours before the resume: the hours before
// its first row are read back from the rotated file, whether that was
// renamed or copied with rows the log has too.
TEST(RecentRows, ALogBegunLessThanTheHoursAgoIsReadBackIntoTheRotatedOne) {
  constexpr size_t FirstOfLog = 300;  // the log's first row; the rotated file holds those before
  std::string whole = SteadyAir({2024, 3, 5, 0, 0, 0}, 2 * 288);
  // The log's first row stands out, so that a row read from both files shows.
  whole.replace(RowsOf(whole)[FirstOfLog - 1].End + std::string("24-03-06 01:00:00 40 ").size(), 3, "160");
  const std::vector<RowAtT> rows = RowsOf(whole);
  ASSERT_EQ(rows[FirstOfLog].Row.Values[AirQualityPm25], 160u);
  const uint64_t split = rows[FirstOfLog - 1].End;
  const std::string log = whole.substr(split);
  const struct {
    const char* Name;
    std::string Rotated;
    size_t Chunk;
  } cases[] = {
      {"renamed", whole.substr(0, split), RecentRowsChunk},
      {"renamed, read 600 bytes at a time", whole.substr(0, split), 600},
      {"copied, with the log's first twenty rows", whole.substr(0, rows[FirstOfLog + 19].End), 600},
  };
  const auto readerOf = [](const std::string& text) {
    return [&text](uint64_t at, char* buffer, size_t size) {
      return text.copy(buffer, size, static_cast<size_t>(at));
    };
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // From the log's first row to past twelve hours into it, when the
    // rotated file is no longer needed.
    for (const size_t resumeAfter : {FirstOfLog, FirstOfLog + 1, FirstOfLog + 60, FirstOfLog + 143,
                                     FirstOfLog + 144, FirstOfLog + 200}) {
      SCOPED_TRACE(resumeAfter);
      AirQualityFeedT whole = UtcFeed();
      for (size_t i = 0; i <= resumeAfter; ++i) whole.Add(rows[i].Row);
      AirQualityFeedT resumed = UtcFeed();
      FoldRecentRows(
          {{readerOf(log), rows[resumeAfter].End - split}, {readerOf(c.Rotated), c.Rotated.size()}},
          TextEncodingT::Utf8, resumed, c.Chunk);
      for (size_t next = resumeAfter + 1; next <= resumeAfter + 2; ++next) {
        const AirQualityT want = whole.Add(rows[next].Row).Air;
        ASSERT_TRUE(want.Pm25NowCast && want.Aqi);  // not a comparison of nulls
        ExpectSameAir(resumed.Add(rows[next].Row).Air, want);
      }
    }
  }
}

// A log never seen goes out as its newest row only, with the indices of the
// hours before it.
TEST(RowIntake, TheNewestRowOfALogNeverSeenCarriesTheIndicesOfItsHistory) {
  const std::string history = FixtureLog({2024, 3, 5, 0, 0, 0}, 200);
  AirQualityFeedT whole = UtcFeed();
  AirQualityT want;
  for (const RowAtT& row : RowsOf(history)) want = whole.Add(row.Row).Air;
  ASSERT_TRUE(want.Aqi);

  PendingRowsT pending(10);
  AirQualityFeedT feed = UtcFeed();
  RowIntakeT intake("dust.log", pending, &feed);
  intake.NewestRowOnlyUntil(history.size());
  std::string messages;
  intake.Take(history, messages);
  ASSERT_EQ(pending.Size(), 1u);
  ExpectSameAir(pending.NextUnsent()->Air, want);
  ExpectSameAir(intake.LatestAir(), want);
}

// Means over the local clock's hours, on a line that a change of the clocks
// does not move back.
TEST(AirQualityFeed, HoursFollowTheLocalClockAndTimeOnlyGoesForward) {
  struct CaseT {
    CivilTimeT Time;
    int UtcOffset;
  };
  const CaseT cases[] = {
      {{2024, 10, 27, 2, 50, 0}, 7200},  // summer time, then the clocks go back
      {{2024, 10, 27, 2, 5, 0}, 3600},   {{2024, 6, 1, 10, 35, 0}, 19800},  // India: +05:30
      {{2024, 6, 1, 10, 20, 0}, -12600},                                    // Newfoundland: -03:30
      {{2024, 6, 1, 10, 45, 30}, 20700},                                    // Nepal: +05:45
  };
  for (const CaseT& c : cases) {
    const int64_t instant = HourClockInstant(c.Time, c.UtcOffset);
    EXPECT_EQ(((instant % 3600) + 3600) % 3600, c.Time.Minute * 60 + c.Time.Second) << c.UtcOffset;
  }
  EXPECT_LT(HourClockInstant(cases[0].Time, cases[0].UtcOffset),
            HourClockInstant(cases[1].Time, cases[1].UtcOffset));
}

// Runs a case under a time zone given as a POSIX rule, so that no zone
// database is needed, and restores the zone before.
class ScopedZoneT {
public:
  explicit ScopedZoneT(const char* rule) {
    if (const char* old = std::getenv("TZ")) Saved = old;
    setenv("TZ", rule, 1);
    tzset();
  }
  ~ScopedZoneT() {
    if (Saved)
      setenv("TZ", Saved->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedZoneT(const ScopedZoneT&) = delete;
  ScopedZoneT& operator=(const ScopedZoneT&) = delete;

private:
  std::optional<std::string> Saved;
};

constexpr const char* Berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* NewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* LordHowe = "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0";  // half an hour's change
constexpr int Hour = 3600;
constexpr int64_t Minute = 60;

std::vector<int> OffsetList(const UtcOffsetsT& offsets) {
  return {offsets.Offsets.begin(), offsets.Offsets.begin() + offsets.Count};
}

// The offsets in force at the row's own time, not now; both where the clocks
// go back and the time comes twice, the first pass's first.
TEST(LocalTime, OffsetsByTheZoneRulesAtTheRowsTime) {
  struct CaseT {
    const char* Zone;
    CivilTimeT Time;
    std::vector<int> Want;
  };
  const CaseT cases[] = {
      {Berlin, {2026, 12, 12, 19, 26, 20}, {Hour}},
      {Berlin, {2026, 7, 1, 12, 0, 0}, {2 * Hour}},
      {Berlin, {2026, 3, 29, 1, 59, 59}, {Hour}},
      {Berlin, {2026, 3, 29, 2, 30, 0}, {Hour}},  // skipped: the clock before the change
      {Berlin, {2026, 3, 29, 3, 0, 0}, {2 * Hour}},
      {Berlin, {2026, 10, 25, 1, 59, 59}, {2 * Hour}},
      {Berlin, {2026, 10, 25, 2, 0, 0}, {2 * Hour, Hour}},
      {Berlin, {2026, 10, 25, 2, 59, 59}, {2 * Hour, Hour}},
      {Berlin, {2026, 10, 25, 3, 0, 0}, {Hour}},
      {NewYork, {2026, 1, 15, 12, 0, 0}, {-5 * Hour}},
      {NewYork, {2026, 3, 8, 2, 30, 0}, {-5 * Hour}},
      {NewYork, {2026, 3, 8, 3, 0, 0}, {-4 * Hour}},
      {NewYork, {2026, 11, 1, 0, 59, 59}, {-4 * Hour}},
      {NewYork, {2026, 11, 1, 1, 30, 0}, {-4 * Hour, -5 * Hour}},
      {NewYork, {2026, 11, 1, 2, 0, 0}, {-5 * Hour}},
      {LordHowe, {2026, 4, 5, 1, 15, 0}, {11 * Hour}},
      {LordHowe, {2026, 4, 5, 1, 45, 0}, {11 * Hour, 10 * Hour + 30 * Minute}},
      {"UTC0", {2026, 7, 1, 12, 0, 0}, {0}},
  };
  for (const CaseT& c : cases) {
    const ScopedZoneT zone(c.Zone);
    EXPECT_EQ(OffsetList(UtcOffsetsAt(c.Time)), c.Want) << c.Zone << " " << IsoText(c.Time);
  }
  EXPECT_EQ(EpochSeconds({2026, 7, 1, 12, 0, 0}, 2 * Hour), 1782900000);
}

// dustlog's rows are in time order: a time that comes twice is the first
// pass unless the row before says the second has begun.
TEST(LocalTime, ATimeThatComesTwiceFollowsTheRowBefore) {
  const CivilTimeT berlinTwice{2026, 10, 25, 2, 30, 0};
  const UtcOffsetsT berlin{{2 * Hour, Hour}, 2};
  const int64_t berlinFirst = EpochSeconds(berlinTwice, 2 * Hour);  // the first pass's instant
  const CivilTimeT newYorkTwice{2026, 11, 1, 1, 30, 0};
  const UtcOffsetsT newYork{{-4 * Hour, -5 * Hour}, 2};
  const int64_t newYorkFirst = EpochSeconds(newYorkTwice, -4 * Hour);
  struct CaseT {
    const char* Name;
    CivilTimeT Time;
    UtcOffsetsT Offsets;
    std::optional<int64_t> Previous;  // the row before's instant
    int Want;
  };
  const CaseT cases[] = {
      {"the first row read", berlinTwice, berlin, std::nullopt, 2 * Hour},
      {"after the first pass's 02:25", berlinTwice, berlin, berlinFirst - 5 * Minute, 2 * Hour},
      {"after the second pass's 02:25", berlinTwice, berlin, berlinFirst + 55 * Minute, Hour},
      {"after the second pass's 02:29:59", berlinTwice, berlin, berlinFirst + 60 * Minute - 1, Hour},
      {"a clock set back ten minutes in the first pass", berlinTwice, berlin, berlinFirst + 10 * Minute,
       2 * Hour},
      {"... more than ten minutes", berlinTwice, berlin, berlinFirst + 10 * Minute + 1, Hour},
      {"a clock set back a day", berlinTwice, berlin, berlinFirst + 24 * Hour, 2 * Hour},
      {"a time that comes once",
       {2026, 10, 25, 3, 0, 0},
       UtcOffsetsT{{Hour, 0}, 1},
       berlinFirst + 24 * Hour,
       Hour},
      {"New York, after the first pass's 01:25", newYorkTwice, newYork, newYorkFirst - 5 * Minute, -4 * Hour},
      {"New York, after the second pass's 01:25", newYorkTwice, newYork, newYorkFirst + 55 * Minute,
       -5 * Hour},
  };
  for (const CaseT& c : cases) EXPECT_EQ(ChooseUtcOffset(c.Time, c.Offsets, c.Previous), c.Want) << c.Name;
}

struct ClockChangeT {
  const char* Name;
  const char* Zone;
  CivilTimeT Change;  // on the clock before the change
  int Before;         // the offsets, seconds east
  int After;

  int64_t Instant() const { return CivilSeconds(Change) - Before; }
  int OffsetAt(int64_t instant) const { return instant < Instant() ? Before : After; }
};

const ClockChangeT ClockChanges[] = {
    {"Berlin, spring", Berlin, {2026, 3, 29, 2, 0, 0}, Hour, 2 * Hour},
    {"Berlin, autumn", Berlin, {2026, 10, 25, 3, 0, 0}, 2 * Hour, Hour},
    {"New York, spring", NewYork, {2026, 3, 8, 2, 0, 0}, -5 * Hour, -4 * Hour},
    {"New York, autumn", NewYork, {2026, 11, 1, 2, 0, 0}, -4 * Hour, -5 * Hour},
    {"Lord Howe, autumn", LordHowe, {2026, 4, 5, 2, 0, 0}, 11 * Hour, 10 * Hour + 30 * Minute},
};

constexpr int RowSeconds = 300;

// dustlog's rows every five minutes from the instant first, their times on
// the local clock; the readings change with the hour, so that hours run
// together show in the means, but little, so that the NowCast weighs its
// oldest hour enough for one missing to show.
std::string LogAcross(const ClockChangeT& change, int64_t first, int rows) {
  std::string log;
  for (int i = 0; i < rows; ++i) {
    const int64_t instant = first + int64_t{i} * RowSeconds;
    const CivilTimeT t = CivilFromSeconds(instant + change.OffsetAt(instant));
    const int64_t hour = instant / Hour;
    char line[160];
    std::snprintf(line, sizeof line, "%02d-%02d-%02d %02d:%02d:%02d 5 %d %d 1 2 3 4 5 6 7 8 9\r\n",
                  t.Year % 100, t.Month, t.Day, t.Hour, t.Minute, t.Second,
                  static_cast<int>(40 + hour % 5 * 2), static_cast<int>(100 + hour % 3 * 6));
    log += line;
  }
  return log;
}

// Across a change of the clocks each row goes out with its own instant (the
// hour that comes twice, twice), and the indices are those of the true hours.
TEST(AirQualityFeed, AcrossAClockChangeEachRowKeepsItsInstantAndItsHour) {
  constexpr int Rows = 8 * 12;
  for (const ClockChangeT& change : ClockChanges) {
    SCOPED_TRACE(change.Name);
    const ScopedZoneT zone(change.Zone);
    const int64_t first = change.Instant() - 4 * Hour + 17;
    AirQualityFeedT feed(UtcOffsetsAt);
    PendingRowsT pending(Rows);
    RowIntakeT intake("dust.log", pending, &feed);
    std::string messages;
    intake.Take(LogAcross(change, first, Rows), messages);
    ASSERT_EQ(pending.Size(), size_t{Rows});

    HourlyMeansT trueHours;
    for (int i = 0; i < Rows; ++i) {
      PendingRowT& row = *pending.NextUnsent();
      pending.MarkSent(row, i + 1);
      const int64_t instant = first + int64_t{i} * RowSeconds;
      EXPECT_EQ(EpochSeconds(row.Row.Time, row.UtcOffset), instant)
          << IsoTimeWithOffset(row.Row.Time, row.UtcOffset);
      const int64_t hourClock = HourClockInstant(row.Row.Time, change.OffsetAt(instant));
      AddRow(trueHours, hourClock, row.Row.Values[AirQualityPm25], row.Row.Values[AirQualityPm10]);
      const AirQualityT want = AirQualityAt(trueHours, hourClock);
      // Not a comparison of nulls. (Half an hour back leaves the local
      // clock's hour after the change half covered.)
      if (i >= 2 * 12 && change.Before % Hour == change.After % Hour) {
        ASSERT_TRUE(want.Aqi && want.Caqi) << i;
      }
      ExpectSameAir(row.Air, want);
    }
  }
}

// Started again anywhere around a change of the clocks, within the hour
// that comes twice too, dustpub reads the times and the hours before as it
// did when it read on.
TEST(RecentRows, ResumingAroundAClockChangeReadsTimesAsReadingOnDoes) {
  for (const ClockChangeT& change : ClockChanges) {
    SCOPED_TRACE(change.Name);
    const ScopedZoneT zone(change.Zone);
    const int64_t first = change.Instant() - 16 * Hour + 17;
    const std::string log = LogAcross(change, first, 33 * 12);
    const std::vector<RowAtT> rows = RowsOf(log);
    AirQualityFeedT whole(UtcOffsetsAt);
    std::vector<AirQualityT> wants;
    for (const RowAtT& row : rows) wants.push_back(whole.Add(row.Row).Air);
    const ReadAtT readAt = [&](uint64_t at, char* buffer, size_t size) {
      return log.copy(buffer, size, static_cast<size_t>(at));
    };
    // From an hour before the change to the time when the hours read back
    // start in the hour that comes twice.
    for (size_t resumeAfter = 15 * 12; resumeAfter < 31 * 12; ++resumeAfter) {
      SCOPED_TRACE(resumeAfter);
      AirQualityFeedT resumed(UtcOffsetsAt);
      FoldRecentRows(readAt, rows[resumeAfter].End, TextEncodingT::Utf8, resumed, 600);
      for (size_t next = resumeAfter + 1; next <= resumeAfter + 2; ++next) {
        const RowAirT got = resumed.Add(rows[next].Row);
        EXPECT_EQ(EpochSeconds(rows[next].Row.Time, got.UtcOffset), first + int64_t(next) * RowSeconds);
        ExpectSameAir(got.Air, wants[next]);
      }
    }
  }
}

// The log rotated within the hour that comes twice, the rotated file ending
// with the first pass and the log starting with the second (or a copy that
// also holds the log's first rows): started again in the log, dustpub reads
// the rows before the rotated file's on, so the second pass keeps the later
// instants and the hours before are those it read on with.
TEST(RecentRows, ALogRotatedInTheRepeatedHourIsReadBackOnFromTheRotatedOne) {
  for (const ClockChangeT& change : ClockChanges) {
    if (change.After >= change.Before) continue;  // no time comes twice
    SCOPED_TRACE(change.Name);
    const ScopedZoneT zone(change.Zone);
    const int64_t first = change.Instant() - 16 * Hour + 17;
    const std::string whole = LogAcross(change, first, 33 * 12);
    const std::vector<RowAtT> rows = RowsOf(whole);
    constexpr size_t FirstOfLog = 16 * 12;  // the second pass's first row
    ASSERT_LT(CivilSeconds(rows[FirstOfLog].Row.Time), CivilSeconds(rows[FirstOfLog - 1].Row.Time));
    AirQualityFeedT reading(UtcOffsetsAt);
    std::vector<AirQualityT> wants;
    for (const RowAtT& row : rows) wants.push_back(reading.Add(row.Row).Air);
    const uint64_t split = rows[FirstOfLog - 1].End;
    const std::string log = whole.substr(split);
    const auto readerOf = [](const std::string& text) {
      return [&text](uint64_t at, char* buffer, size_t size) {
        return text.copy(buffer, size, static_cast<size_t>(at));
      };
    };
    const struct {
      const char* Name;
      std::string Rotated;
    } cases[] = {
        {"renamed", whole.substr(0, split)},
        {"copied, with the log's first row", whole.substr(0, rows[FirstOfLog].End)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      // From the log's first row to past twelve hours into it.
      for (size_t resumeAfter = FirstOfLog; resumeAfter < FirstOfLog + 14 * 12; ++resumeAfter) {
        SCOPED_TRACE(resumeAfter);
        AirQualityFeedT resumed(UtcOffsetsAt);
        FoldRecentRows(
            {{readerOf(log), rows[resumeAfter].End - split}, {readerOf(c.Rotated), c.Rotated.size()}},
            TextEncodingT::Utf8, resumed, 600);
        EXPECT_EQ(resumed.LastInstant(), first + int64_t(resumeAfter) * RowSeconds);
        for (size_t next = resumeAfter + 1; next <= resumeAfter + 2; ++next) {
          const RowAirT got = resumed.Add(rows[next].Row);
          EXPECT_EQ(EpochSeconds(rows[next].Row.Time, got.UtcOffset), first + int64_t(next) * RowSeconds);
          ExpectSameAir(got.Air, wants[next]);
        }
      }
    }
  }
}

}  // namespace

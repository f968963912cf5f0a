// The air quality that goes out with each row: folded as the log is read,
// and rebuilt from the log's last hours when dustpub resumes.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustpub/air_quality_feed.h"
#include "dustpub/pending_rows.h"
#include "dustpub/recent_rows.h"
#include "dustpub/row_intake.h"
#include "fixture_log.h"

namespace {

AirQualityFeedT UtcFeed() {
  return AirQualityFeedT([](const CivilTimeT&) { return 0; });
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
        const AirQualityT want = whole.Add(rows[next].Row);
        ExpectSameAir(resumed.Add(rows[next].Row), want);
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
  ExpectSameAir(feed.Add(RowsOf(FixtureLog({2024, 3, 31, 0, 0, 0}, 1)).front().Row), [&] {
    AirQualityFeedT whole = UtcFeed();
    for (const RowAtT& row : RowsOf(log)) whole.Add(row.Row);
    return whole.Add(RowsOf(FixtureLog({2024, 3, 31, 0, 0, 0}, 1)).front().Row);
  }());
}

// A log never seen goes out as its newest row only, with the indices of the
// hours before it.
TEST(RowIntake, TheNewestRowOfALogNeverSeenCarriesTheIndicesOfItsHistory) {
  const std::string history = FixtureLog({2024, 3, 5, 0, 0, 0}, 200);
  AirQualityFeedT whole = UtcFeed();
  AirQualityT want;
  for (const RowAtT& row : RowsOf(history)) want = whole.Add(row.Row);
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

}  // namespace

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/read/log_reader.h"
#include "dustplot/views/csv_writer.h"
#include "fixture_log.h"

// Reading whole logs: the forms they come in, the notes on bad lines, what is kept.

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string Utf16(const std::string& ascii, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) {
    out += little ? c : '\0';
    out += little ? '\0' : c;
  }
  return out;
}

std::string CsvOf(const std::string& text, size_t chunk) {
  LogT log;
  SourceReaderT reader(log, "dust.log", {});
  for (size_t at = 0; at < text.size(); at += chunk) reader.Take(std::string_view(text).substr(at, chunk));
  reader.Finish();
  EXPECT_TRUE(log.Malformed.empty());
  std::string csv;
  AppendCsv(log.Rows, csv);
  return csv;
}

// A log whose line ends were converted twice, or that a Windows shell appended
// as UTF-16, holds the same rows as the log dustlog wrote.
TEST(LogReader, EveryEncodingGivesTheSameRows) {
  const std::string plain = FixtureLog({2024, 3, 5, 23, 0, 0}, 40);
  const std::string expected = CsvOf(plain, plain.size());
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 41);
  const struct {
    const char* Name;
    std::string Text;
  } forms[] = {
      {"LF", Replaced(plain, "\r\n", "\n")},
      {"CR CR LF", Replaced(plain, "\r\n", "\r\r\n")},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + plain},
      {"UTF-16 LE", Utf16(plain, true)},
      {"UTF-16 BE", Utf16(plain, false)},
  };
  for (const auto& form : forms) {
    for (const size_t chunk : {form.Text.size(), size_t{7}, size_t{1}})
      EXPECT_EQ(CsvOf(form.Text, chunk), expected) << form.Name << " in chunks of " << chunk;
  }
}

// A file of another kind gives a few notes and a count, not a line per line.
TEST(LogReader, NotesTheFirstMalformedLinesAndCountsTheRest) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += "24-03-05 07:13:01 garbage\n";
  LogT log;
  ReadLogText(text, "other.txt", log);
  ReadLogText("24-03-05 07:13:01 x\n", "dust.log", log);
  ASSERT_EQ(log.Malformed.size(), 11u);
  EXPECT_EQ(log.Malformed[9].Source, "other.txt");
  EXPECT_EQ(log.Malformed[9].Line, 10);
  EXPECT_EQ(log.Malformed[10].Source, "dust.log");
  ASSERT_EQ(log.Unnoted.size(), 1u);
  EXPECT_EQ(log.Unnoted[0].Source, "other.txt");
  EXPECT_EQ(log.Unnoted[0].Count, 15);
}

TEST(LogReader, RowsOutsideThePeriodAreNotKept) {
  ReadOptionsT options;
  options.Period = {ParseWhen("2024-03-05 07:20", PeriodEndT::Start),
                    ParseWhen("2024-03-05 07:35", PeriodEndT::End)};
  LogT log;
  ReadLogText(FixtureLog({2024, 3, 5, 7, 0, 0}, 12), "dust.log", log, options);
  EXPECT_EQ(log.RowsSeen, 12);
  ASSERT_EQ(log.Rows.size(), 4u);
  EXPECT_EQ(log.Rows.front().Time.Minute, 20);
  EXPECT_EQ(log.Rows.back().Time.Minute, 35);
}

// Two sensors can print the same row; as separate series neither is dropped.
TEST(LogReader, SeparateSourcesKeepTheirOwnRows) {
  const std::string text = FixtureLog({2024, 3, 5, 7, 0, 0}, 3);
  for (const bool separate : {false, true}) {
    ReadOptionsT options;
    options.SeparateSources = separate;
    LogT log;
    ReadLogText(text, "kitchen.log", log, options);
    ReadLogText(text + text, "outdoor.log", log, options);
    ASSERT_EQ(log.Rows.size(), separate ? 6u : 3u) << separate;
    if (separate) {
      EXPECT_EQ(log.Rows[3].Source, 1u);
    }
  }
}

// Two sensors' logs put into one file give a day with more rows than one sensor writes: said
// once per source. One log twice over, or the day the clocks go back, is one sensor.
TEST(LogReader, TwoSensorsInOneSourceAreNoted) {
  const std::string first = FixtureLog({2024, 1, 5, 0, 0, 0}, 288);
  const std::string second = FixtureLog({2024, 1, 5, 0, 2, 30}, 288);
  const struct {
    const char* Name;
    std::string Text;
    ReadOptionsT Options;
    std::vector<long long> Crowded;  // rows on the noted day; none for no note
  } cases[] = {
      {"two sensors", first + second, {}, {576}},
      {"two sensors and a day more", FixtureLog({2024, 1, 4, 0, 0, 0}, 576) + second, {}, {576}},
      {"one log twice", first + first, {}, {}},
      {"a day of 25 hours",
       FixtureLog({2024, 10, 27, 0, 0, 0}, 36) + FixtureLog({2024, 10, 27, 2, 0, 0}, 264),
       {{}, Berlin2024, false},
       {}},
      {"a day of 25 hours and a row more",
       FixtureLog({2024, 10, 27, 0, 0, 0}, 36) + FixtureLog({2024, 10, 27, 2, 0, 0}, 264) +
           FixtureLog({2024, 10, 27, 23, 57, 0}, 1),
       {{}, Berlin2024, false},
       {301}},
  };
  for (const auto& c : cases) {
    LogT log;
    ReadLogText(c.Text, "two.log", log, c.Options);
    ReadLogText(first, "other.log", log, c.Options);
    std::vector<long long> crowded;
    for (const CrowdedDayT& day : log.Crowded) {
      EXPECT_EQ(day.Source, "two.log") << c.Name;
      EXPECT_EQ(DateText(day.Day), c.Options.Zone == NoOffset ? "2024-01-05" : "2024-10-27") << c.Name;
      crowded.push_back(day.Rows);
    }
    EXPECT_EQ(crowded, c.Crowded) << c.Name;
  }
}

// Rows are kept compactly, values above 16 bits beside the others: every value comes back as
// logged, rows out of order are put in order (equal times by their values), and a row that
// two logs share, wide or not, is kept once.
TEST(LogReader, WideValuesKeepTheirOrderAndAreKeptOnce) {
  const std::string first =
      "24-03-05 07:10:00 1 2 3 4 5 6 70000 8 9 10 11 12\n"
      "24-03-05 07:05:00 1 4294967295 3 4 5 6 7 8 9 10 11 12\n"
      "24-03-05 07:05:00 1 65535 3 4 5 6 7 8 9 10 11 12\n"
      "24-03-05 07:05:00 1 65536 3 4 5 6 7 8 9 10 11 12\n";
  const std::string second =
      "24-03-05 07:05:00 1 65536 3 4 5 6 7 8 9 10 11 12\n"
      "24-03-05 07:10:00 1 2 3 4 5 6 70000 8 9 10 11 12\n"
      "24-03-05 07:15:00 99999 0 0 0 0 0 0 0 0 0 0 4000000000\n";
  LogT log;
  ReadLogText(first, "a.log", log);
  ReadLogText(second, "b.log", log);
  std::string csv;
  AppendCsv(log.Rows, csv);
  std::string expected;
  AppendCsvHeader(expected);
  expected +=
      "2024-03-05T07:05:00,1,65535,3,4,5,6,7,8,9,10,11,12\n"
      "2024-03-05T07:05:00,1,65536,3,4,5,6,7,8,9,10,11,12\n"
      "2024-03-05T07:05:00,1,4294967295,3,4,5,6,7,8,9,10,11,12\n"
      "2024-03-05T07:10:00,1,2,3,4,5,6,70000,8,9,10,11,12\n"
      "2024-03-05T07:15:00,99999,0,0,0,0,0,0,0,0,0,0,4000000000\n";
  EXPECT_EQ(csv, expected);
}

}  // namespace

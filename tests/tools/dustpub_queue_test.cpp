// The rows between the log and the broker: what is published, when, and
// which position may be saved.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_log.h"
#include "logfollow/pending_rows.h"
#include "logfollow/row_intake.h"

namespace {

LogRowT RowAt(int minute) {
  LogRowT row;
  row.Time = {2024, 3, 5, 10, minute, 0};
  return row;
}

std::vector<int> Minutes(PendingRowsT& pending) {
  std::vector<int> minutes;
  while (PendingRowT* row = pending.NextUnsent()) {
    minutes.push_back(row->Row.Time.Minute);
    pending.MarkSent(*row, 100 + row->Row.Time.Minute);
  }
  return minutes;
}

TEST(PendingRows, PositionAdvancesOnlyPastAnUnbrokenRunOfAcks) {
  PendingRowsT pending(10);
  for (int i = 1; i <= 3; ++i) pending.Push(RowAt(i), 100u * i, i);
  EXPECT_EQ(Minutes(pending), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(pending.Ack(102));  // row 1 still waits: nothing may be saved past it
  EXPECT_EQ(pending.AckedOffset(), 0u);
  EXPECT_TRUE(pending.Ack(101));
  EXPECT_EQ(pending.AckedOffset(), 200u);
  EXPECT_EQ(pending.AckedLines(), 2);
  EXPECT_FALSE(pending.Ack(999));  // an ack for something else (the availability message)
  EXPECT_EQ(pending.Size(), 1u);
}

TEST(PendingRows, AfterReconnectUnacknowledgedRowsGoAgainInOrder) {
  PendingRowsT pending(10);
  for (int i = 1; i <= 4; ++i) pending.Push(RowAt(i), 100u * i, i);
  Minutes(pending);
  EXPECT_EQ(pending.InFlight(), 4u);
  pending.Ack(101);
  pending.Ack(103);  // acknowledged, but behind row 2
  pending.Ack(103);  // a duplicate PUBACK counts once
  EXPECT_EQ(pending.InFlight(), 2u);
  pending.Resend();
  EXPECT_EQ(pending.InFlight(), 0u);
  EXPECT_EQ(Minutes(pending), (std::vector<int>{2, 4}));
  EXPECT_EQ(pending.InFlight(), 2u);
  EXPECT_TRUE(pending.Ack(102));
  EXPECT_EQ(pending.AckedOffset(), 300u);
  EXPECT_TRUE(pending.Ack(104));
  EXPECT_TRUE(pending.Empty());
}

TEST(PendingRows, FullQueueDropsTheOldest) {
  PendingRowsT pending(3);
  int dropped = 0;
  for (int i = 1; i <= 5; ++i) dropped += pending.Push(RowAt(i), 100u * i, i) ? 1 : 0;
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(Minutes(pending), (std::vector<int>{3, 4, 5}));
  // A row dropped while in flight no longer holds a place among those in flight.
  pending.Push(RowAt(6), 600, 6);
  EXPECT_EQ(pending.InFlight(), 2u);
}

TEST(RowIntake, ThePositionStaysInTheFileBeingReadUntilOneOfItsRowsIsAcknowledged) {
  PendingRowsT pending(10);
  RowIntakeT intake("dust.log", pending);
  std::string messages;
  intake.Take(FixtureLog({2024, 3, 5, 10, 0, 0}, 2), messages);
  Minutes(pending);
  pending.Ack(100);
  pending.Ack(105);
  const uint64_t oldEnd = pending.AckedOffset();
  ASSERT_GT(oldEnd, 0u);
  // A new file under the log's name: until its first row's PUBACK, the
  // position is its start, not the old file's end.
  intake.StartOver();
  intake.Take(FixtureLog({2024, 3, 5, 10, 10, 0}, 1), messages);
  Minutes(pending);
  EXPECT_EQ(pending.AckedOffset(), 0u);
  // Resumed from a saved position: that position, not 0.
  pending.Ack(110);
  intake.ResumeAt(oldEnd, 9, TextEncodingT::Utf8);
  intake.Take(FixtureLog({2024, 3, 5, 10, 15, 0}, 1), messages);
  EXPECT_EQ(pending.AckedOffset(), oldEnd);
  EXPECT_EQ(pending.AckedLines(), 9);
}

const std::string RowText =
    "24-03-05 10:00:00     1     2     3     4     5     6     7     8     9    10    11    12";

TEST(RowIntake, ALineIsTakenOnlyOnceItsEndArrives) {
  PendingRowsT pending(10);
  RowIntakeT intake("dust.log", pending);
  std::string messages;
  const std::string line = RowText + "3\r\n";              // last value 123
  intake.Take(line.substr(0, line.size() - 3), messages);  // "... 12"
  EXPECT_TRUE(pending.Empty());
  EXPECT_EQ(intake.LineEnd(), 0u);
  intake.Take(line.substr(line.size() - 3, 2), messages);  // "3\r"
  EXPECT_TRUE(pending.Empty());
  intake.Take("\n", messages);
  ASSERT_EQ(pending.Size(), 1u);
  EXPECT_EQ(pending.NextUnsent()->Row.Values[Count100], 123u);
  EXPECT_EQ(pending.NextUnsent()->EndOffset, line.size());
  EXPECT_EQ(messages, "");
}

TEST(RowIntake, MalformedRowsAreNamedByLineAndSkipped) {
  PendingRowsT pending(10);
  RowIntakeT intake("dust.log", pending);
  std::string messages;
  intake.Take("header\r\n24-03-05 10:00:00 1 2 3\r\n" + RowText + "\r\n", messages);
  EXPECT_EQ(messages, "dust.log:2: not a dustlog row\n");
  EXPECT_EQ(pending.Size(), 1u);
}

TEST(RowIntake, ALogNeverSeenGivesItsNewestRowThenEveryNewOne) {
  const std::string history = FixtureLog({2024, 3, 5, 10, 0, 0}, 25);
  const std::string next = FixtureLog({2024, 3, 5, 12, 5, 0}, 2);
  PendingRowsT pending(100);
  RowIntakeT intake("dust.log", pending);
  intake.NewestRowOnlyUntil(history.size());
  std::string messages;
  // Read in pieces, as from a file, the newest row of the history going out once it is all read.
  for (size_t at = 0; at < history.size(); at += 1000) {
    EXPECT_TRUE(intake.InHistory());
    intake.Take(std::string_view(history).substr(at, 1000), messages);
  }
  EXPECT_FALSE(intake.InHistory());
  ASSERT_EQ(pending.Size(), 1u);
  EXPECT_EQ(pending.NextUnsent()->Row.Time.Hour, 12);  // 10:00 + 24 x 5 minutes
  EXPECT_EQ(pending.NextUnsent()->Row.Time.Minute, 0);
  intake.Take(next.substr(next.find("24-03-05 12:05")), messages);
  EXPECT_EQ(pending.Size(), 3u);
}

}  // namespace

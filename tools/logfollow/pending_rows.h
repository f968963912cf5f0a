#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "logfollow/air_quality_feed.h"
#include "logrow/log_row.h"

// Rows taken from the log and not yet acknowledged by the broker, oldest
// first. A log file keeps its rows, so reading stops while this is full;
// standard input cannot wait, so there the oldest are dropped instead.
struct PendingRowT {
  LogRowT Row;
  uint64_t EndOffset = 0;  // input bytes up to the end of the row's line
  long long Line = 0;      // the row's line number
  int Mid = 0;             // the MQTT message id once sent
  bool Sent = false;
  bool Acked = false;
  AirQualityT Air;    // at the row's time, published with it
  int UtcOffset = 0;  // seconds east, published with the row's time
};

class PendingRowsT {
public:
  explicit PendingRowsT(size_t capacity) : Capacity(capacity) {}

  bool Empty() const { return Rows.empty(); }
  bool Full() const { return Rows.size() >= Capacity; }
  size_t Size() const { return Rows.size(); }

  // Adds a row at the end; when full, drops the oldest first and returns true.
  bool Push(const LogRowT& row, uint64_t endOffset, long long line, const RowAirT& air = {});

  // The oldest row not yet sent since the last Resend, or nullptr.
  PendingRowT* NextUnsent();
  // Rows sent and still waiting for their PUBACK.
  size_t InFlight() const { return Unacked; }
  void MarkSent(PendingRowT& row, int mid);

  // A PUBACK. Rows leave from the front only, so the position never passes
  // a row still waiting for its acknowledgement. True when rows left.
  bool Ack(int mid);

  // After a new connection: every row not acknowledged goes out again, in order.
  void Resend();

  // Reading starts at offset of a file (the rows are empty): the position
  // stays there until a row of that file is acknowledged.
  void StartAt(uint64_t offset, long long lines) {
    AckedEnd = offset;
    AckedLine = lines;
  }

  // Input bytes up to the end of the last row that left acknowledged, with
  // everything before it; where reading started until one has.
  uint64_t AckedOffset() const { return AckedEnd; }
  long long AckedLines() const { return AckedLine; }

private:
  size_t Capacity;
  std::deque<PendingRowT> Rows;
  size_t Unsent = 0;   // index of the first row not sent
  size_t Unacked = 0;  // rows sent without their PUBACK yet
  uint64_t AckedEnd = 0;
  long long AckedLine = 0;
};

#include "logfollow/pending_rows.h"

bool PendingRowsT::Push(const LogRowT& row, uint64_t endOffset, long long line, const RowAirT& air) {
  bool dropped = false;
  if (Full() && !Rows.empty()) {
    if (Rows.front().Sent && !Rows.front().Acked) --Unacked;
    Rows.pop_front();
    if (Unsent > 0) --Unsent;
    dropped = true;
  }
  Rows.push_back({row, endOffset, line, 0, false, false, air.Air, air.UtcOffset});
  return dropped;
}

PendingRowT* PendingRowsT::NextUnsent() {
  while (Unsent < Rows.size() && Rows[Unsent].Acked) ++Unsent;
  return Unsent < Rows.size() ? &Rows[Unsent] : nullptr;
}

void PendingRowsT::MarkSent(PendingRowT& row, int mid) {
  row.Mid = mid;
  row.Sent = true;
  ++Unsent;
  ++Unacked;
}

bool PendingRowsT::Ack(int mid) {
  // PUBACKs come in order, so the row is nearly always the first.
  for (size_t i = 0; i < Unsent; ++i)
    if (Rows[i].Sent && !Rows[i].Acked && Rows[i].Mid == mid) {
      Rows[i].Acked = true;
      --Unacked;
      break;
    }
  bool left = false;
  while (!Rows.empty() && Rows.front().Acked) {
    AckedEnd = Rows.front().EndOffset;
    AckedLine = Rows.front().Line;
    Rows.pop_front();
    if (Unsent > 0) --Unsent;
    left = true;
  }
  return left;
}

void PendingRowsT::Resend() {
  for (PendingRowT& row : Rows) {
    if (row.Acked) continue;
    row.Sent = false;
    row.Mid = 0;
  }
  Unacked = 0;
  // Acknowledged rows behind an unacknowledged one stay acknowledged; the
  // first row to send again is the first one without its PUBACK.
  Unsent = 0;
  while (Unsent < Rows.size() && Rows[Unsent].Acked) ++Unsent;
}

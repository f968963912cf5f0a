/*
 * Turns each LogRowT into a compact PackedRowT as it is added and back into a LogRowT as it is
 * read. A row whose values all fit 16 bits keeps them inline; any other row sets the top bit of
 * Source and keeps, in its first two value slots, an index into the Wide table. ValuesOf picks
 * inline or table values, and CompareValues compares narrow rows without widening them. After the
 * reader drops rows through Packed(), DropUnusedWide keeps only the table entries still referenced
 * and rewrites each wide row's index to match.
 */
#include "dustplot/read/packed_rows.h"

#include <algorithm>
#include <limits>
#include <utility>

void PackedRowsT::Add(const LogRowT& row) {
  PackedRowT packed;
  packed.Instant = row.Instant;
  // Printed time minus instant: a row printed at 14:00 whose instant is 12:00 UTC keeps 7200.
  packed.WallOffset = static_cast<int32_t>(CivilSeconds(row.Time) - row.Instant);  // under a day
  packed.Source = row.Source;
  const bool narrow = std::all_of(row.Values.begin(), row.Values.end(),
                                  [](uint32_t v) { return v <= std::numeric_limits<uint16_t>::max(); });
  if (narrow) {
    for (int c = 0; c < ValueCount; ++c) packed.Values[c] = static_cast<uint16_t>(row.Values[c]);
  } else {
    // The 32-bit index is split over two 16-bit slots, low half first: index 70000 is stored as
    // 4464 and 1.
    packed.Source |= PackedRowT::WideFlag;
    const auto index = static_cast<uint32_t>(Wide.size());
    packed.Values[0] = static_cast<uint16_t>(index & 0xffff);
    packed.Values[1] = static_cast<uint16_t>(index >> 16);
    Wide.push_back(row.Values);
  }
  Rows.push_back(packed);
}

namespace {

uint32_t WideIndex(const PackedRowT& row) {
  return uint32_t{row.Values[0]} | (uint32_t{row.Values[1]} << 16);
}

}  // namespace

std::array<uint32_t, ValueCount> PackedRowsT::ValuesOf(const PackedRowT& row) const {
  // A wide row's inline slots hold only its index, so its values come from the table.
  if (row.IsWide()) return Wide[WideIndex(row)];
  std::array<uint32_t, ValueCount> values{};
  for (int c = 0; c < ValueCount; ++c) values[c] = row.Values[c];
  return values;
}

LogRowT PackedRowsT::Unpack(const PackedRowT& row) const {
  LogRowT unpacked;
  unpacked.Time = CivilFromSeconds(row.Wall());
  unpacked.Values = ValuesOf(row);
  unpacked.Instant = row.Instant;
  unpacked.Source = row.SourceIndex();
  return unpacked;
}

int PackedRowsT::CompareValues(const PackedRowT& a, const PackedRowT& b) const {
  // With both rows narrow, the uint16 arrays order the same as their widened values would.
  if (!a.IsWide() && !b.IsWide()) return a.Values < b.Values ? -1 : b.Values < a.Values ? 1 : 0;
  const std::array<uint32_t, ValueCount> va = ValuesOf(a);
  const std::array<uint32_t, ValueCount> vb = ValuesOf(b);
  return va < vb ? -1 : vb < va ? 1 : 0;
}

void PackedRowsT::DropUnusedWide() {
  if (Wide.empty()) return;
  // Add gives each wide row its own entry, so equal counts mean no entry is orphaned.
  const auto kept = static_cast<size_t>(
      std::count_if(Rows.begin(), Rows.end(), [](const PackedRowT& row) { return row.IsWide(); }));
  if (kept == Wide.size()) return;
  std::vector<std::array<uint32_t, ValueCount>> wide;
  wide.reserve(kept);
  for (PackedRowT& row : Rows) {
    if (!row.IsWide()) continue;
    // New indices follow row order, from 0 up.
    const auto index = static_cast<uint32_t>(wide.size());
    wide.push_back(Wide[WideIndex(row)]);
    row.Values[0] = static_cast<uint16_t>(index & 0xffff);
    row.Values[1] = static_cast<uint16_t>(index >> 16);
  }
  Wide = std::move(wide);
}

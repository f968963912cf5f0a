#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <vector>

#include "logrow/log_row.h"

// One row as the reader keeps it: 40 bytes instead of a LogRowT's 88. The printed time is the
// instant plus the clock's offset, and values that fit 16 bits (all a sensor's frame can carry)
// are kept as such; a row with a greater value keeps its values in a table beside the rows.
struct PackedRowT {
  int64_t Instant = 0;
  int32_t WallOffset = 0;                     // seconds from the instant to the printed time
  uint32_t Source = 0;                        // the top bit says the values are in the wide table
  std::array<uint16_t, ValueCount> Values{};  // or, for a wide row, its index in the table

  static constexpr uint32_t WideFlag = uint32_t{1} << 31;
  bool IsWide() const { return (Source & WideFlag) != 0; }
  uint32_t SourceIndex() const { return Source & ~WideFlag; }
  int64_t Wall() const { return Instant + WallOffset; }
};

// The rows of a log, read as LogRowTs. They lie in blocks, so that growing never copies them nor
// holds two copies at once, as a doubling vector does: a five-year log is half a million rows.
class PackedRowsT {
public:
  class ConstIteratorT {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = LogRowT;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = LogRowT;

    ConstIteratorT(const PackedRowsT* rows, size_t at) : Rows(rows), At(at) {}
    LogRowT operator*() const { return (*Rows)[At]; }
    ConstIteratorT& operator++() {
      ++At;
      return *this;
    }
    bool operator==(const ConstIteratorT& other) const { return At == other.At; }
    bool operator!=(const ConstIteratorT& other) const { return At != other.At; }

  private:
    const PackedRowsT* Rows;
    size_t At;
  };

  void Add(const LogRowT& row);

  // Read as a vector of rows is, each row unpacked as it is reached.
  // NOLINTBEGIN(readability-identifier-naming)
  LogRowT operator[](size_t at) const { return Unpack(Rows[at]); }
  LogRowT front() const { return Unpack(Rows.front()); }
  LogRowT back() const { return Unpack(Rows.back()); }
  size_t size() const { return Rows.size(); }
  bool empty() const { return Rows.empty(); }
  ConstIteratorT begin() const { return {this, 0}; }
  ConstIteratorT end() const { return {this, Rows.size()}; }
  // NOLINTEND(readability-identifier-naming)
  // All the rows unpacked: for a few rows, or a caller that needs them so.
  operator std::vector<LogRowT>() const { return {begin(), end()}; }

  LogRowT Unpack(const PackedRowT& row) const;
  std::array<uint32_t, ValueCount> ValuesOf(const PackedRowT& row) const;
  // Lexicographic order of two rows' values, as of the LogRowTs': -1, 0 or 1.
  int CompareValues(const PackedRowT& a, const PackedRowT& b) const;

  // For the reader, which orders the rows and drops repeated ones in place.
  std::deque<PackedRowT>& Packed() { return Rows; }
  // Drops the wide table's entries of rows no longer kept.
  void DropUnusedWide();

private:
  std::deque<PackedRowT> Rows;
  std::vector<std::array<uint32_t, ValueCount>> Wide;
};

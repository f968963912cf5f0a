#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "dustplot/fold/daily_figures.h"
#include "logrow/log_row.h"

// The typical day: the rows of each hour of the local day, weekdays apart from weekends, folded
// into counts of each value as they come, so that a quartile needs no row kept.
enum DayKindT : int { Weekdays, Weekends };
enum ProfileReadingT : int { ProfilePm25, ProfilePm10 };

struct HourFiguresT {
  int64_t Rows = 0;
  uint64_t Sum = 0;
  std::map<uint32_t, int64_t> Counts;  // value -> rows with it

  double Mean() const { return static_cast<double>(Sum) / static_cast<double>(Rows); }
  // The smallest value that at least share of the rows do not exceed (nearest rank).
  uint32_t Quantile(double share) const;
};

struct HourProfileT {
  ReadingsT Readings = ReadingsT::Standard;
  std::array<std::array<std::array<HourFiguresT, 24>, 2>, 2> Hours;  // [kind][reading][hour]
  std::array<int64_t, 2> Days{};                                     // days with rows, of each kind

  // Rows in any order; each day with rows is counted once, by its date.
  void Add(const LogRowT& row);
  void CountDay(const CivilTimeT& date);
  const HourFiguresT& At(DayKindT kind, ProfileReadingT reading, int hour) const {
    return Hours[kind][reading][static_cast<size_t>(hour)];
  }
};

// Monday is 0, Sunday 6.
int WeekdayOf(const CivilTimeT& time);

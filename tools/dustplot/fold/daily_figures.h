#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ReadingsT { Standard, Environment };

// How much of each day the table shows.
enum class DailyFormT {
  Narrow,  // date, rows, means and verdicts, under 80 columns: a console's width
  Wide,    // hours, completeness and maxima too, and the AQI category's whole name
};

// One local calendar day, as the rows' printed dates say.
struct DayFiguresT {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int64_t Rows = 0;
  int64_t Covered = 0;  // seconds of the day that rows report on
  uint64_t Pm25Sum = 0;
  uint64_t Pm10Sum = 0;
  uint32_t Pm25Max = 0;
  uint32_t Pm10Max = 0;
};

constexpr int RowMinutes = 5;  // dustlog's report period
// A day with rows for less than this (75 %, the usual completeness rule) has no
// valid daily mean: it is marked incomplete and never counted as above a guideline.
constexpr int64_t CompleteDaySeconds = int64_t{18} * 3600;

bool IsComplete(const DayFiguresT& day);

// The US AQI of a day's 24-hour means: the higher of PM2.5's and PM10's.
int DayAqi(const DayFiguresT& day);

// Which guideline levels the day's mean is above.
bool MeanAbove(uint64_t sum, int64_t rows, int level);

// The aligned table: a header line, then one line per day. In the narrow form a day that is not
// complete says so, with its hours, where the verdicts stand.
std::string DailyTable(const std::vector<DayFiguresT>& days, ReadingsT readings, DailyFormT form);

// The figures of the whole period, from its complete days: how many, the mean
// of their means, the 99th percentile of their means (how the 24-hour guideline
// is meant to be read), the days above it, and over a year or more the period
// mean against the annual guideline.
std::string PeriodSummary(const std::vector<DayFiguresT>& days, ReadingsT readings, DailyFormT form);

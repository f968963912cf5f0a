/*
 * Turns per-day figures into text. DailyTable writes a header and then one line per day, in either
 * the wide or the narrow form, with means, WHO 24-hour verdicts and the US AQI for complete days.
 * PeriodSummary passes the complete days to SummariseReading once for PM2.5 and once for PM10.
 * From those it reports the mean of the daily means, the 99th percentile and the days above the
 * guideline. When the dates span at least YearDays, it also compares the period mean with the
 * annual guideline.
 */
#include "dustplot/fold/daily_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "airquality/us_aqi.h"
#include "dustplot/views/guidelines.h"
#include "logrow/civil_time.h"

namespace {

// The span is counted inclusively from the first date's day number to the last date's.
constexpr int64_t YearDays = 365;  // a period this long is compared with the annual guideline

// "2.5S mean" and the like: the labels dustlog's own header uses for the columns.
constexpr const char* WideHeader = "%-10s %6s %6s  %-8s%11s %9s %10s %9s  %-24s %4s  %s\n";
// The row count is printed with %lld, which is why callers cast Rows to long long.
constexpr const char* WideRow = "%04d-%02d-%02d %6lld %6s  %-8s%11s %9u %10s %9u  %-24s %4s  %s\n";
// 58 columns before the category, whose short name takes 21 at most: 79 in all, so that a line
// never reaches the last column of an 80-column console, where it would wrap. Means up to the
// sensor's 65535.0 fit their columns; an index above 9999 is Hazardous, a short name.
constexpr const char* NarrowHeader = "%-10s %6s  %9s %10s  %-10s %4s  %s\n";
// NarrowRow keeps the verdict and AQI columns. NarrowPartRow puts the covered hours in their
// place.
constexpr const char* NarrowRow = "%04d-%02d-%02d %6lld  %9s %10s  %-10s %4s  %s\n";
constexpr const char* NarrowPartRow = "%04d-%02d-%02d %6lld  %9s %10s  incomplete: %s h of rows, 18 needed\n";
constexpr const char* SummaryFormat = "%-32s %11s %11s\n";

// numerator / denominator with one decimal, halves rounded up.
std::string OneDecimal(uint64_t numerator, uint64_t denominator) {
  // This computes floor(10·n/d + 0.5) in integers. For 7/2: (140+2)/4 = 35, giving "3.5". For 2/3:
  // (40+3)/6 = 7, giving "0.7".
  const uint64_t tenths = (numerator * 20 + denominator) / (denominator * 2);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string OneDecimal(double value) {
  // The same rounding as above, but for a value that is already a mean, such as the mean of means.
  const auto tenths = static_cast<uint64_t>(std::floor(value * 10 + 0.5));
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

double Mean(uint64_t sum, int64_t rows) { return static_cast<double>(sum) / static_cast<double>(rows); }

std::string ColumnName(ReadingsT readings, bool pm25, const char* what) {
  const bool standard = readings == ReadingsT::Standard;
  // For example, PM2.5 with Standard readings and "mean" gives "2.5S mean", and PM10 with
  // Environment readings gives "10.0E mean".
  return std::string(pm25 ? "2.5" : "10.0") + (standard ? "S " : "E ") + what;
}

int64_t DayNumber(const DayFiguresT& day) {
  // Days since the epoch of the date's midnight, used only to measure how long the period is.
  return CivilSeconds({day.Year, day.Month, day.Day, 0, 0, 0}) / SecondsPerDay;
}

// One reading's figures over the complete days.
struct ReadingSummaryT {
  // The dashes and the empty PeriodMean are what a period with no complete day shows.
  std::string MeanOfMeans = "-";
  std::string Percentile99 = "-";
  int64_t Above = 0;
  std::optional<double> PeriodMean;
};

template <typename SumOf>
ReadingSummaryT SummariseReading(const std::vector<const DayFiguresT*>& complete, SumOf sumOf,
                                 int dailyLevel) {
  ReadingSummaryT summary;
  if (complete.empty()) return summary;
  std::vector<const DayFiguresT*> byMean = complete;
  // Sorts a copy, so the totals below still use the days in calendar order.
  std::sort(byMean.begin(), byMean.end(), [&](const DayFiguresT* a, const DayFiguresT* b) {
    return Mean(sumOf(*a), a->Rows) < Mean(sumOf(*b), b->Rows);
  });
  double total = 0;
  for (const DayFiguresT* day : complete) {
    total += Mean(sumOf(*day), day->Rows);
    if (MeanAbove(sumOf(*day), day->Rows, dailyLevel)) ++summary.Above;
  }
  summary.PeriodMean = total / static_cast<double>(complete.size());
  summary.MeanOfMeans = OneDecimal(*summary.PeriodMean);
  // Nearest rank: the smallest mean that at least 99 % of the days do not exceed.
  const size_t rank = (99 * complete.size() + 99) / 100;
  const DayFiguresT& day = *byMean[rank - 1];
  // Formatted from the exact sum and row count rather than the double mean.
  summary.Percentile99 = OneDecimal(sumOf(day), static_cast<uint64_t>(day.Rows));
  return summary;
}

}  // namespace

bool IsComplete(const DayFiguresT& day) { return day.Covered >= CompleteDaySeconds; }

// DailyTable calls this only for complete days.
int DayAqi(const DayFiguresT& day) {
  return std::max(UsAqi(PollutantT::Pm25, Mean(day.Pm25Sum, day.Rows)),
                  UsAqi(PollutantT::Pm10, Mean(day.Pm10Sum, day.Rows)));
}

// Compared in whole numbers, so a mean of exactly the level is never above it by rounding.
bool MeanAbove(uint64_t sum, int64_t rows, int level) {
  // With level 15 and 5 rows, a sum of 76 (mean 15.2) is above the level, but a sum of 75 (mean
  // exactly 15) is not.
  return rows > 0 && sum > static_cast<uint64_t>(rows) * static_cast<uint64_t>(level);
}

std::string DailyTable(const std::vector<DayFiguresT>& days, ReadingsT readings, DailyFormT form) {
  const bool wide = form == DailyFormT::Wide;
  const std::string pm25Mean = ColumnName(readings, true, "mean");
  const std::string pm10Mean = ColumnName(readings, false, "mean");
  // snprintf cuts a line at 255 characters, so the formats are sized to fit well within that.
  char line[256];
  if (wide)
    std::snprintf(line, sizeof line, WideHeader, "date", "rows", "hours", "complete", pm25Mean.c_str(),
                  ColumnName(readings, true, "max").c_str(), pm10Mean.c_str(),
                  ColumnName(readings, false, "max").c_str(), "above WHO 24-h guideline", "AQI",
                  "US AQI category");
  else
    std::snprintf(line, sizeof line, NarrowHeader, "date", "rows", pm25Mean.c_str(), pm10Mean.c_str(),
                  "above WHO", "AQI", "category");
  std::string table = line;
  for (const DayFiguresT& day : days) {
    const bool complete = IsComplete(day);
    // An incomplete day is never counted as above a guideline, whatever its mean.
    const bool pm25 = complete && MeanAbove(day.Pm25Sum, day.Rows, WhoPm25Daily);
    const bool pm10 = complete && MeanAbove(day.Pm10Sum, day.Rows, WhoPm10Daily);
    const char* above = pm25 && pm10 ? "PM2.5 PM10" : pm25 ? "PM2.5" : pm10 ? "PM10" : "-";
    const auto rows = static_cast<uint64_t>(day.Rows);
    const int aqi = complete ? DayAqi(day) : 0;
    const std::string aqiText = complete ? std::to_string(aqi) : "-";
    // Covered seconds become hours; for example, 64800 gives "18.0", exactly the completeness
    // threshold.
    const std::string hours = OneDecimal(static_cast<uint64_t>(day.Covered), 3600);
    const std::string pm25Text = OneDecimal(day.Pm25Sum, rows);
    const std::string pm10Text = OneDecimal(day.Pm10Sum, rows);
    const auto rowCount = static_cast<long long>(day.Rows);
    // There are three layouts: the wide form prints every column, the narrow form prints verdicts
    // for complete days, and the narrow form shows hours where the verdicts would be for
    // incomplete days.
    if (wide)
      std::snprintf(line, sizeof line, WideRow, day.Year, day.Month, day.Day, rowCount, hours.c_str(),
                    complete ? "yes" : "no", pm25Text.c_str(), day.Pm25Max, pm10Text.c_str(), day.Pm10Max,
                    above, aqiText.c_str(), complete ? UsAqiCategory(aqi).Name : "-");
    else if (complete)
      std::snprintf(line, sizeof line, NarrowRow, day.Year, day.Month, day.Day, rowCount, pm25Text.c_str(),
                    pm10Text.c_str(), above, aqiText.c_str(), UsAqiCategory(aqi).ShortName);
    else
      std::snprintf(line, sizeof line, NarrowPartRow, day.Year, day.Month, day.Day, rowCount,
                    pm25Text.c_str(), pm10Text.c_str(), hours.c_str());
    table += line;
  }
  return table;
}

std::string PeriodSummary(const std::vector<DayFiguresT>& days, ReadingsT readings, DailyFormT form) {
  // With no days there is no period to describe, so nothing is printed.
  if (days.empty()) return {};
  std::vector<const DayFiguresT*> complete;
  for (const DayFiguresT& day : days)
    if (IsComplete(day)) complete.push_back(&day);
  const ReadingSummaryT pm25 = SummariseReading(
      complete, [](const DayFiguresT& day) { return day.Pm25Sum; }, WhoPm25Daily);
  const ReadingSummaryT pm10 = SummariseReading(
      complete, [](const DayFiguresT& day) { return day.Pm10Sum; }, WhoPm10Daily);

  char line[256];
  // The period runs from the first day to the last in the vector, so days must be in calendar
  // order.
  const DayFiguresT& first = days.front();
  const DayFiguresT& last = days.back();
  // A year's counts would take the wide form's line to 80 columns; the narrow table has said
  // which days are incomplete and why.
  std::snprintf(
      line, sizeof line,
      form == DailyFormT::Wide
          ? "\nperiod %04d-%02d-%02d to %04d-%02d-%02d: %zu day%s with rows, %zu complete (18 h or more)\n"
          : "\nperiod %04d-%02d-%02d to %04d-%02d-%02d: %zu day%s with rows, %zu complete\n",
      first.Year, first.Month, first.Day, last.Year, last.Month, last.Day, days.size(),
      days.size() == 1 ? "" : "s", complete.size());
  std::string text = line;
  // Each summary line reuses the same buffer, formatted to the label and two value columns.
  auto add = [&](const char* label, const std::string& a, const std::string& b) {
    std::snprintf(line, sizeof line, SummaryFormat, label, a.c_str(), b.c_str());
    text += line;
  };
  add("", ColumnName(readings, true, "mean"), ColumnName(readings, false, "mean"));
  add("mean of the complete days", pm25.MeanOfMeans, pm10.MeanOfMeans);
  add("99th percentile of daily means", pm25.Percentile99, pm10.Percentile99);
  add("days above WHO 24-h guideline", std::to_string(pm25.Above), std::to_string(pm10.Above));
  // Requiring a complete day guarantees that PeriodMean is set before it is dereferenced below.
  if (DayNumber(last) - DayNumber(first) + 1 >= YearDays && !complete.empty()) {
    add("WHO annual guideline", std::to_string(WhoPm25Annual), std::to_string(WhoPm10Annual));
    add("period mean above it", *pm25.PeriodMean > WhoPm25Annual ? "yes" : "no",
        *pm10.PeriodMean > WhoPm10Annual ? "yes" : "no");
  }
  return text;
}

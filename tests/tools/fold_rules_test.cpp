#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/views/profile_script.h"
#include "fixture_log.h"
#include "folded_rows.h"

// What the folded days and hours mean once drawn: a lone hour of the typical day, the AQI of a
// day, and when a day, a week or two weeks count as complete.

namespace {

constexpr int64_t Minute = 60;

// count rows five minutes apart from instant from, on a clock without changes.
std::vector<LogRowT> Rows(int64_t from, int count, uint32_t pm25, uint32_t pm10) {
  std::vector<LogRowT> rows(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    LogRowT& row = rows[static_cast<size_t>(i)];
    row.Instant = from + i * 5 * Minute;
    row.Time = CivilFromSeconds(row.Instant);
    row.Values[Pm25Std] = pm25;
    row.Values[Pm10Std] = pm10;
  }
  return rows;
}

// The plot clause that draws block's column 2, the hour's mean.
std::string MeanClause(const std::string& script, const std::string& block) {
  std::smatch found;
  const std::regex clause("\\" + block + " using 1:2 with [^,\\n]*");
  return std::regex_search(script, found, clause) ? found.str() : "(none)";
}

// An hour whose neighbours have no rows is drawn as a point: a line between points alone shows
// nothing of it.
TEST(TypicalDay, LoneHourIsDrawnAsAPoint) {
  // Tuesday 5 March 2024, 13:00 to 13:55, and nothing else.
  const HourProfileT profile =
      FoldedDays(Rows(CivilSeconds({2024, 3, 5, 13, 0, 0}), 12, 52, 70), ReadingsT::Standard).HourProfile();
  const std::string script = ProfileScript(profile, "", {});
  EXPECT_EQ(Block(script, "$weekdays_pm25"), "13.50 52.00 52 52\n");
  EXPECT_EQ(Block(script, "$weekdays_pm10"), "13.50 70.00 70 70\n");
  EXPECT_NE(script.find("set title \"Weekdays (Mon to Fri), 1 day\""), std::string::npos);
  for (const char* block : {"$weekdays_pm25", "$weekdays_pm10"}) {
    const std::string clause = MeanClause(script, block);
    EXPECT_TRUE(std::regex_search(clause, std::regex(" with (linespoints|points) "))) << clause;
  }
  // The key shows the mean as it is drawn.
  EXPECT_NE(script.find("keyentry with linespoints"), std::string::npos);
}

}  // namespace

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart_svg.h"
#include "child_process.h"
#include "dustlog_output.h"
#include "fixture_log.h"
#include "temp_dir.h"

// dustplot's calendars as gnuplot draws them: every text clear of the others and of the cells.

namespace {

class CalendarRun : public testing::Test {
protected:
  void SetUp() override {
    if (!FindProgram("gnuplot")) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  }

  // The chart's SVG, drawn with args.
  std::string Draw(std::vector<std::string> args) {
    const std::string chart = Dir.Path("calendar.svg");
    LaunchT launch;
    launch.Argv = TargetCommand(DUSTPLOT_BIN);
    launch.Argv.insert(launch.Argv.end(), args.begin(), args.end());
    launch.Argv.insert(launch.Argv.end(), {"--calendar", "-o", chart});
    const ResultT run = RunProcess(launch);
    EXPECT_EQ(run.ExitCode(), 0) << testing::PrintToString(args) << run.Err;
    EXPECT_EQ(run.Err, "") << testing::PrintToString(args);
    return ReadFile(chart);
  }

  TempDir Dir;
};

bool IsFigure(const std::string& text) { return text.find_first_not_of("0123456789.") == std::string::npos; }

// At the smallest size, the default, a large one and an A4 page, for one log and for two and
// three compared: names, weekdays, title and key stand clear of each other and of every cell,
// and a figure stays inside its own cell.
TEST_F(CalendarRun, TextsStandClearOfEachOtherAndOfCells) {
  const std::string year = Dir.Write("year.log", FixtureLog({2024, 3, 30, 12, 0, 0}, 365 * 288));
  const std::string month = Dir.Write("month.log", FixtureLog({2024, 11, 20, 0, 2, 11}, 30 * 288));
  const std::string days = Dir.Write("days.log", FixtureLog({2024, 3, 5, 7, 13, 1}, 600));
  const std::vector<std::vector<std::string>> logs = {{year}, {days, year}, {year, month, days}};
  const std::vector<std::vector<std::string>> sizes = {{"--size", "640x360"},   {},
                                                       {"--size", "2560x1440"}, {"--size", "842x595"},
                                                       {"--size", "10000x360"}, {"--size", "640x2000"}};
  for (const auto& named : logs) {
    for (const auto& size : sizes) {
      for (const char* scale : {"who", "aqi"}) {
        std::vector<std::string> args = size;
        if (named.size() > 1) args.push_back("--compare");
        args.insert(args.end(), named.begin(), named.end());
        args.insert(args.end(), {"--scale", scale});
        const std::string what = testing::PrintToString(args);
        const std::string svg = Draw(args);
        const std::vector<TextBoxT> texts = SvgTexts(svg);
        const std::vector<TextBoxT> cells = SvgBoxes(svg);
        ASSERT_GT(cells.size(), 365u) << what;
        size_t figures = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
          const TextBoxT& a = texts[i];
          for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(Overlap(a, texts[j]))
                << what << ": \"" << a.Text << "\" over \"" << texts[j].Text << "\"";
          size_t covered = 0;
          for (const TextBoxT& cell : cells) covered += Overlap(a, cell) ? 1 : 0;
          if (IsFigure(a.Text)) {
            ++figures;
            EXPECT_EQ(covered, 1u) << what << ": figure " << a.Text << " spills out of its cell";
          } else {
            EXPECT_EQ(covered, 0u) << what << ": \"" << a.Text << "\" over a cell";
          }
        }
        // Figures print in a year's cells from an A4 page up, in two compared logs' from the
        // default size up, and in three's at the large size.
        const bool roomy = size.empty()
                               ? named.size() <= 2
                               : size[1] == "2560x1440" || (size[1] == "842x595" && named.size() == 1);
        if (roomy) {
          EXPECT_GT(figures, 300u) << what;
        }
      }
    }
  }
}

}  // namespace

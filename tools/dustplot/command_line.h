#pragma once

#include <string>
#include <vector>

#include "cmdline/command_end.h"
#include "dustplot/fold/daily_figures.h"
#include "dustplot/read/period.h"
#include "dustplot/views/chart_script.h"

struct DustplotOptionsT {
  std::vector<std::string> Logs;              // in order; "-" is standard input
  std::string Chart;                          // -o: empty for none
  std::string Csv;                            // --csv: empty for none, "-" for standard output
  bool Daily = false;                         // asked for, or implied by no other output or by --wide
  DailyFormT DailyForm = DailyFormT::Narrow;  // --wide: in full
  bool Compare = false;                       // each log its own line and its own daily figures
  std::vector<std::string> Labels;            // with Compare: one per log, or none for the file names
  ChartOptionsT ChartOptions;
  PeriodT Period;
  std::string TimeZone;  // --tz: the zone the logs' clocks kept; empty for the local zone
  bool Utc = false;      // --utc: CSV times in UTC
};

using CommandLineT = CommandLineOfT<DustplotOptionsT>;

CommandLineT ParseCommandLine(int argc, const char* const* argv);

// "1280x720", at least 640x360 and at most 10000 each side; false when not such a size.
bool ParseSize(const std::string& text, int& width, int& height);

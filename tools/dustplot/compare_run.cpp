#include "dustplot/compare_run.h"

#include <filesystem>

#include "dustplot/fold/daily_figures.h"
#include "dustplot/host/gnuplot_run.h"
#include "dustplot/host/input_output.h"
#include "dustplot/plot_errors.h"
#include "dustplot/views/calendar_script.h"
#include "dustplot/views/chart_script.h"
#include "logrow/printable_text.h"

std::string LogName(const std::string& path) {
  if (path == StdStreamName) return "standard input";
  const std::string stem = std::filesystem::path(path).stem().string();
  return stem.empty() ? path : stem;
}

void RunCompare(const DustplotOptionsT& options, LogT log, const std::vector<long long>& seen) {
  std::vector<NamedDaysOfT> logs;
  for (uint32_t source = 0; source < options.Logs.size(); ++source) {
    const std::string& path = options.Logs[source];
    if (log.SourceDays[source].Rows() == 0) {
      // With several logs the message must say which one.
      const std::string name = path == StdStreamName ? StdinLabel : path;
      throw ENoRows((name + ": " + (seen[source] > 0 ? ErMsgNoRowsInPeriod : ErMsgNoRows)).c_str());
    }
    logs.push_back(
        {options.Labels.empty() ? LogName(path) : options.Labels[source], &log.SourceDays[source]});
  }
  // The rows, where they are kept, for a chart that draws them as logged or as hourly means.
  std::vector<NamedRowsT> rows;
  size_t from = 0;
  for (uint32_t source = 0; source < logs.size() && !log.RowsDropped; ++source) {
    size_t to = from;
    while (to < log.Rows.size() && log.Rows.Packed()[to].SourceIndex() == source) ++to;
    NamedRowsT named;
    named.Name = logs[source].Name;
    named.Rows.reserve(to - from);
    for (size_t i = from; i < to; ++i) named.Rows.push_back(log.Rows[i]);
    rows.push_back(std::move(named));
    from = to;
  }
  log.Rows = {};

  const ReadingsT readings = options.ChartOptions.Readings;
  if (!options.Chart.empty() && options.ChartOptions.View == ViewT::Calendar) {
    std::vector<NamedDaysT> days;
    days.reserve(logs.size());
    for (const NamedDaysOfT& named : logs) days.push_back({named.Name, named.Days->DailyFigures(readings)});
    RunGnuplot(CalendarScript(days, options.ChartOptions), options.Chart);
  } else if (!options.Chart.empty()) {
    RunGnuplot(CompareScript(logs, rows, options.ChartOptions), options.Chart);
  }
  if (options.Daily) {
    std::string text;
    for (const NamedDaysOfT& named : logs) {
      const std::vector<DayFiguresT> days = named.Days->DailyFigures(readings);
      text += (text.empty() ? "" : "\n") + PrintableText(named.Name) + ":\n";
      text += DailyTable(days, readings) + PeriodSummary(days, readings);
    }
    WriteOutput(StdStreamName, text);
  }
}

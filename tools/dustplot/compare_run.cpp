#include "dustplot/compare_run.h"

#include <filesystem>
#include <vector>

#include "dustplot/chart_script.h"
#include "dustplot/daily_figures.h"
#include "dustplot/dustplot.h"
#include "dustplot/gnuplot_run.h"
#include "dustplot/input_output.h"
#include "dustplot/plot_errors.h"

std::string LogName(const std::string& path) {
  if (path == StdStreamName) return "standard input";
  const std::string stem = std::filesystem::path(path).stem().string();
  return stem.empty() ? path : stem;
}

void RunCompare(const DustplotOptionsT& options, std::string& err) {
  std::vector<NamedRowsT> logs;
  for (size_t i = 0; i < options.Logs.size(); ++i) {
    const std::string& path = options.Logs[i];
    NamedRowsT log;
    log.Name = options.Labels.empty() ? LogName(path) : options.Labels[i];
    try {
      log.Rows = ReadRows({path}, options.Period, err);
    } catch (const ENoRows& none) {
      // With several logs the message must say which one.
      const std::string source = path == StdStreamName ? StdinLabel : path;
      throw ENoRows((source + ": " + none.what()).c_str());
    }
    logs.push_back(std::move(log));
  }

  if (!options.Chart.empty()) RunGnuplot(CompareScript(logs, options.ChartOptions), options.Chart);
  if (options.Daily) {
    const ReadingsT readings = options.ChartOptions.Readings;
    std::string text;
    for (const NamedRowsT& log : logs) {
      text += (text.empty() ? "" : "\n") + log.Name + ":\n";
      text += DailyTable(DailyFigures(log.Rows, readings), readings);
    }
    WriteOutput(StdStreamName, text);
  }
}

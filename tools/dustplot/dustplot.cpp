#include "dustplot/dustplot.h"

#include "dustplot/compare_run.h"
#include "dustplot/csv_writer.h"
#include "dustplot/daily_figures.h"
#include "dustplot/gnuplot_run.h"
#include "dustplot/input_output.h"
#include "dustplot/log_reader.h"
#include "dustplot/plot_errors.h"

std::vector<LogRowT> ReadRows(const std::vector<std::string>& paths, const PeriodT& period,
                              std::string& err) {
  LogT log;
  for (const std::string& path : paths) {
    const std::string text = ReadInput(path);
    ReadLogText(text, path == StdStreamName ? StdinLabel : path, log);
  }
  for (const MalformedLineT& line : log.Malformed)
    err += line.Source + ":" + std::to_string(line.Line) + ": not a dustlog row\n";
  if (log.Rows.empty()) throw ENoRows(ErMsgNoRows);
  KeepPeriod(log.Rows, period);
  if (log.Rows.empty()) throw ENoRows(ErMsgNoRowsInPeriod);
  return std::move(log.Rows);
}

void RunDustplot(const DustplotOptionsT& options, std::string& err) {
  if (options.Compare) return RunCompare(options, err);
  const std::vector<LogRowT> rows = ReadRows(options.Logs, options.Period, err);

  if (!options.Chart.empty()) RunGnuplot(ChartScript(rows, options.ChartOptions), options.Chart);
  if (!options.Csv.empty()) {
    std::string csv;
    AppendCsv(rows, csv);
    WriteOutput(options.Csv, csv);
  }
  if (options.Daily) {
    const ReadingsT readings = options.ChartOptions.Readings;
    WriteOutput(StdStreamName, DailyTable(DailyFigures(rows, readings), readings));
  }
}

// dustplot on a year of rows: reading a log and writing it as CSV; charts of 2 days to 20 years
// of rows, drawn by gnuplot, from the rows and from the log file, beside gnuplot alone drawing
// the same script; and the calendar and the typical day of a year.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "dustplot/host/gnuplot_run.h"
#include "dustplot/host/input_output.h"
#include "dustplot/read/log_reader.h"
#include "dustplot/views/calendar_script.h"
#include "dustplot/views/chart_script.h"
#include "dustplot/views/csv_writer.h"
#include "dustplot/views/profile_script.h"
#include "fixture_log.h"
#include "folded_rows.h"

namespace {

constexpr int YearOfRows = 365 * 288;  // one row every five minutes

// The year's log, written once to a file under TMPDIR and removed at exit.
class YearLog {
public:
  YearLog() {
    Text = FixtureLog({2024, 1, 1, 0, 2, 11}, YearOfRows);
    const char* dir = std::getenv("TMPDIR");
    LogPath = std::string(dir != nullptr ? dir : "/tmp") + "/dustplot-bench-" + std::to_string(getpid());
    CsvPath = LogPath + ".csv";
    LogPath += ".log";
    WriteOutput(LogPath, Text);
  }
  ~YearLog() {
    std::remove(LogPath.c_str());
    std::remove(CsvPath.c_str());
  }

  std::string Text;
  std::string LogPath;
  std::string CsvPath;
};

const YearLog& Year() {
  static const YearLog year;
  return year;
}

void Report(benchmark::State& state, size_t rows) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Year().Text.size()));
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["log_MB"] = static_cast<double>(Year().Text.size()) / 1e6;
}

// What `dustplot --csv FILE LOG` does: read the file as a stream, find the rows, write the CSV file.
void BM_YearLogFileToCsvFile(benchmark::State& state) {
  size_t rows = 0;
  for (auto _ : state) {
    LogT log;
    SourceReaderT reader(log, Year().LogPath, {});
    ReadChunks(Year().LogPath, [&reader](std::string_view bytes) { reader.Take(bytes); });
    reader.Finish();
    std::string csv;
    AppendCsv(log.Rows, csv);
    WriteOutput(Year().CsvPath, csv);
    rows = log.Rows.size();
  }
  Report(state, rows);
}
BENCHMARK(BM_YearLogFileToCsvFile)->Unit(benchmark::kMillisecond);

// The two halves from memory: finding the rows, and formatting them.
void BM_YearLogRows(benchmark::State& state) {
  size_t rows = 0;
  for (auto _ : state) {
    LogT log;
    ReadLogText(Year().Text, "year.log", log);
    rows = log.Rows.size();
    benchmark::DoNotOptimize(log.Rows.front());
  }
  Report(state, rows);
}
BENCHMARK(BM_YearLogRows)->Unit(benchmark::kMillisecond);

void BM_YearCsvText(benchmark::State& state) {
  LogT log;
  ReadLogText(Year().Text, "year.log", log);
  for (auto _ : state) {
    std::string csv;
    AppendCsv(log.Rows, csv);
    benchmark::DoNotOptimize(csv.data());
  }
  Report(state, log.Rows.size());
}
BENCHMARK(BM_YearCsvText)->Unit(benchmark::kMillisecond);

// The rows of a log of days days, from the fixture, made once per length.
const std::vector<LogRowT>& RowsOfDays(int days) {
  static std::map<int, std::vector<LogRowT>> logs;
  std::vector<LogRowT>& rows = logs[days];
  if (rows.empty()) {
    LogT log;
    ReadLogText(FixtureLog({2024, 3, 30, 12, 0, 0}, days * 288), "span.log", log);
    rows.assign(log.Rows.begin(), log.Rows.end());
  }
  return rows;
}

void ReportChart(benchmark::State& state, const std::vector<LogRowT>& rows, size_t scriptBytes) {
  state.counters["days"] = static_cast<double>(state.range(0));
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["script_kB"] = static_cast<double>(scriptBytes) / 1e3;
}

// What `dustplot -o chart.png LOG` does once the rows are read: the script, and gnuplot
// drawing it to a 1280x720 PNG under TMPDIR.
void BM_ChartPng(benchmark::State& state) {
  const std::vector<LogRowT>& rows = RowsOfDays(static_cast<int>(state.range(0)));
  const std::string chart = Year().LogPath + ".png";
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string script = ChartScript(rows, {});
    RunGnuplot(script, chart);
    bytes = script.size();
  }
  std::remove(chart.c_str());
  ReportChart(state, rows, bytes);
}
BENCHMARK(BM_ChartPng)->Arg(2)->Arg(30)->Arg(365)->Arg(1826)->Unit(benchmark::kMillisecond)->UseRealTime();

// The script alone: the rows gathered into buckets and written as text.
void BM_ChartScript(benchmark::State& state) {
  const std::vector<LogRowT>& rows = RowsOfDays(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string script = ChartScript(rows, {});
    bytes = script.size();
    benchmark::DoNotOptimize(script.data());
  }
  ReportChart(state, rows, bytes);
}
BENCHMARK(BM_ChartScript)->Arg(2)->Arg(30)->Arg(365)->Arg(1826)->Unit(benchmark::kMillisecond);

// A log of days days written to a file under TMPDIR, once per length, removed at exit.
class SpanLogT {
public:
  explicit SpanLogT(int days) {
    const char* dir = std::getenv("TMPDIR");
    Path = std::string(dir != nullptr ? dir : "/tmp") + "/dustplot-bench-" + std::to_string(getpid()) + "-" +
           std::to_string(days) + ".log";
    const std::string text = FixtureLog({2024, 3, 30, 12, 0, 0}, days * 288);
    Bytes = text.size();
    WriteOutput(Path, text);
  }
  ~SpanLogT() { std::remove(Path.c_str()); }
  SpanLogT(const SpanLogT&) = delete;
  SpanLogT& operator=(const SpanLogT&) = delete;

  std::string Path;
  size_t Bytes = 0;
};

const SpanLogT& SpanLog(int days) {
  static std::map<int, std::unique_ptr<SpanLogT>> logs;
  std::unique_ptr<SpanLogT>& log = logs[days];
  if (!log) log = std::make_unique<SpanLogT>(days);
  return *log;
}

// As dustplot reads a log for a chart: rows kept only while the chart may draw them as logged.
LogT ReadLogFile(const std::string& path) {
  ReadOptionsT options;
  options.DrawnRows = RowsDrawnAsLogged(PlotWidth({}));
  LogT log;
  SourceReaderT reader(log, path, options);
  ReadChunks(path, [&reader](std::string_view bytes) { reader.Take(bytes); });
  reader.Finish();
  return log;
}

// What `dustplot -o chart.png LOG` does from start to end: the log file read, the script made,
// gnuplot drawing it. Compare 1826 days (and 7305) with 365.
void BM_ChartFromLogFile(benchmark::State& state) {
  const SpanLogT& file = SpanLog(static_cast<int>(state.range(0)));
  const std::string chart = file.Path + ".png";
  int64_t rows = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    const LogT log = ReadLogFile(file.Path);
    const std::string script = ChartScript(log.Days, log.Rows, {});
    RunGnuplot(script, chart);
    rows = log.Days.Rows();
    bytes = script.size();
  }
  std::remove(chart.c_str());
  state.counters["days"] = static_cast<double>(state.range(0));
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["log_MB"] = static_cast<double>(file.Bytes) / 1e6;
  state.counters["script_kB"] = static_cast<double>(bytes) / 1e3;
}
BENCHMARK(BM_ChartFromLogFile)->Arg(365)->Arg(1826)->Arg(7305)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: gnuplot alone drawing the script of the same points, made before the timing.
void BM_GnuplotAlone(benchmark::State& state) {
  const SpanLogT& file = SpanLog(static_cast<int>(state.range(0)));
  const LogT log = ReadLogFile(file.Path);
  const std::string script = ChartScript(log.Days, log.Rows, {});
  const std::string chart = file.Path + "-floor.png";
  for (auto _ : state) RunGnuplot(script, chart);
  std::remove(chart.c_str());
  state.counters["days"] = static_cast<double>(state.range(0));
  state.counters["rows"] = static_cast<double>(log.Days.Rows());
  state.counters["script_kB"] = static_cast<double>(script.size()) / 1e3;
}
BENCHMARK(BM_GnuplotAlone)->Arg(365)->Arg(1826)->Arg(7305)->Unit(benchmark::kMillisecond)->UseRealTime();

// `dustplot --calendar -o` and `dustplot --profile -o` once the rows are read: the days or hours
// folded as the reader folds them, the script, gnuplot drawing it; and gnuplot alone on the same
// script.
std::string ViewScript(const std::vector<LogRowT>& rows, int view) {
  ChartOptionsT options;
  if (view == 0) return CalendarScript({{"", FoldedDays(rows).DailyFigures(ReadingsT::Standard)}}, options);
  return ProfileScript(FoldedDays(rows, ReadingsT::Standard).HourProfile(), "a year", options);
}

void BM_YearView(benchmark::State& state) {
  const std::vector<LogRowT>& rows = RowsOfDays(365);
  const int view = static_cast<int>(state.range(0));
  const std::string chart = Year().LogPath + "-view.png";
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string script = ViewScript(rows, view);
    RunGnuplot(script, chart);
    bytes = script.size();
  }
  std::remove(chart.c_str());
  state.SetLabel(view == 0 ? "calendar" : "profile");
  state.counters["script_kB"] = static_cast<double>(bytes) / 1e3;
}
BENCHMARK(BM_YearView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YearViewGnuplotAlone(benchmark::State& state) {
  const int view = static_cast<int>(state.range(0));
  const std::string script = ViewScript(RowsOfDays(365), view);
  const std::string chart = Year().LogPath + "-view-floor.png";
  for (auto _ : state) RunGnuplot(script, chart);
  std::remove(chart.c_str());
  state.SetLabel(view == 0 ? "calendar" : "profile");
}
BENCHMARK(BM_YearViewGnuplotAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

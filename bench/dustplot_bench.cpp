// dustplot on a year of rows: reading a log and writing it as CSV; and charts of 2 days to
// 5 years of rows, drawn by gnuplot.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "dustplot/chart_script.h"
#include "dustplot/csv_writer.h"
#include "dustplot/gnuplot_run.h"
#include "dustplot/input_output.h"
#include "dustplot/log_reader.h"
#include "fixture_log.h"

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
    benchmark::DoNotOptimize(log.Rows.data());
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
    rows = std::move(log.Rows);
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

}  // namespace

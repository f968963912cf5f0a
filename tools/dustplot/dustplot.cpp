#include "dustplot/dustplot.h"

#include <optional>

#include "dustplot/compare_run.h"
#include "dustplot/fold/daily_figures.h"
#include "dustplot/host/gnuplot_run.h"
#include "dustplot/host/input_output.h"
#include "dustplot/host/time_zone.h"
#include "dustplot/plot_errors.h"
#include "dustplot/read/log_reader.h"
#include "dustplot/views/calendar_script.h"
#include "dustplot/views/chart_script.h"
#include "dustplot/views/csv_writer.h"
#include "dustplot/views/profile_script.h"
#include "logrow/printable_text.h"

namespace {

constexpr size_t CsvBlock = 1 << 16;  // bytes gathered before each write

// Refused before anything is read, so the input is still whole, and before anything is
// written, so no output replaces another.
void RefuseOutputOverInput(const DustplotOptionsT& options) {
  for (const std::string& output : {options.Chart, options.Csv}) {
    if (output.empty()) continue;
    for (const std::string& input : options.Logs)
      if (SameFile(output, input)) throw EOutputIsInput(output, input == StdStreamName ? StdinLabel : input);
  }
  if (!options.Chart.empty() && !options.Csv.empty() && SameOutputFile(options.Chart, options.Csv))
    throw EOutputsCollide(options.Chart, options.Csv);
}

void WriteCsv(const PackedRowsT& rows, const std::string& path, CsvTimesT times) {
  OutputFileT file(path);
  std::string block;
  AppendCsvHeader(block);
  for (const LogRowT& row : rows) {
    AppendCsvRow(row, times, block);
    if (block.size() < CsvBlock) continue;
    file.Write(block);
    block.clear();
  }
  file.Write(block);
  file.Commit();
}

std::optional<DayFiguresT> FirstCrowdedDay(const DayFoldsT& days) {
  for (const DayFiguresT& day : days.DailyFigures(ReadingsT::Standard))
    if (day.Rows > MaxSensorRowsPerDay) return day;
  return std::nullopt;
}

// Every log through one reader, in order. seen gets the rows each log had, also outside the period.
LogT ReadLogs(const DustplotOptionsT& options, std::vector<long long>& seen, std::string& err) {
  ReadOptionsT read;
  read.Period = options.Period;
  read.Zone = SelectedZoneOffset;
  read.SeparateSources = options.Compare;
  const ChartOptionsT& chart = options.ChartOptions;
  // The CSV needs every row; a chart, those it may draw as logged.
  if (options.Csv.empty())
    read.DrawnRows =
        options.Chart.empty() || chart.View != ViewT::Time ? 1 : RowsDrawnAsLogged(PlotWidth(chart));
  LogT log;
  if (!options.Chart.empty() && chart.View == ViewT::Profile) log.Days = DayFoldsT(chart.Readings);
  for (const std::string& path : options.Logs) {
    const long long before = log.RowsSeen;
    SourceReaderT reader(log, path == StdStreamName ? StdinLabel : path, read);
    ReadChunks(path, [&reader](std::string_view bytes) { reader.Take(bytes); });
    reader.Finish();
    seen.push_back(log.RowsSeen - before);
  }
  for (const MalformedLineT& line : log.Malformed) err += NotARowNote(line.Source, line.Line);
  for (const UnnotedLinesT& lines : log.Unnoted)
    err += PrintableText(lines.Source) + ": " + std::to_string(lines.Count) +
           " more lines that are not dustlog rows\n";
  for (const CrowdedDayT& day : log.Crowded)
    err += PrintableText(day.Source) + ": looks like more than one sensor: " + std::to_string(day.Rows) +
           " rows on " + DateText(day.Day) + "\n";
  // Logs that merge into one series count a row met in two of them once, so a log given twice
  // or a rotated log beside the current one stays within one sensor's rows; two sensors' do not.
  // A log already named above says the same thing more precisely.
  if (!options.Compare && options.Logs.size() > 1 && log.Crowded.empty())
    if (const std::optional<DayFiguresT> day = FirstCrowdedDay(log.Days))
      err += "dustplot: the logs together look like more than one sensor: " + std::to_string(day->Rows) +
             " rows on " + DateText({day->Year, day->Month, day->Day}) + "; --compare keeps them apart\n";
  return log;
}

// The script of the view asked for.
std::string ViewScript(const LogT& log, const ChartOptionsT& chart) {
  const DayFoldsT& days = log.Days;
  switch (chart.View) {
    case ViewT::Calendar: return CalendarScript({{"", days.DailyFigures(chart.Readings)}}, chart);
    case ViewT::Profile:
      return ProfileScript(days.HourProfile(),
                           MinuteText(days.FirstTime()) + " to " + MinuteText(days.LastTime()), chart);
    case ViewT::Time: break;
  }
  return ChartScript(days, log.Rows, chart);
}

}  // namespace

bool ReadsTerminal(const DustplotOptionsT& options) {
  for (const std::string& path : options.Logs)
    if (path == StdStreamName) return StandardInputIsTerminal();
  return false;
}

void RunDustplot(const DustplotOptionsT& options, std::string& err) {
  RefuseOutputOverInput(options);
  if (!SelectTimeZone(options.TimeZone)) throw EPlotFailure("unknown time zone: " + options.TimeZone);
  std::vector<long long> seen;
  LogT log = ReadLogs(options, seen, err);
  if (options.Compare) return RunCompare(options, std::move(log), seen);
  if (log.Days.Rows() == 0) throw ENoRows(log.RowsSeen > 0 ? ErMsgNoRowsInPeriod : ErMsgNoRows);

  if (!options.Chart.empty()) RunGnuplot(ViewScript(log, options.ChartOptions), options.Chart);
  if (!options.Csv.empty()) WriteCsv(log.Rows, options.Csv, options.Utc ? CsvTimesT::Utc : CsvTimesT::Local);
  if (options.Daily) {
    const ReadingsT readings = options.ChartOptions.Readings;
    const std::vector<DayFiguresT> days = log.Days.DailyFigures(readings);
    WriteOutput(StdStreamName, DailyTable(days, readings, options.DailyForm) +
                                   PeriodSummary(days, readings, options.DailyForm));
  }
}

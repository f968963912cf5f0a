/*
 * Names the logs being compared and runs the compare mode. LogNames gives each log its file stem,
 * and on each pass it lengthens every clashing name by one more directory until no name changes.
 * Any names still alike at that point become whole paths. RunCompare needs every source to have
 * rows. It splits the packed rows into one run per source, then draws either a calendar or a
 * comparison chart. With --daily it also prints one block of daily figures per log.
 */
#include "dustplot/compare_run.h"

#include <algorithm>
#include <filesystem>

#include "dustplot/fold/daily_figures.h"
#include "dustplot/host/gnuplot_run.h"
#include "dustplot/host/input_output.h"
#include "dustplot/plot_errors.h"
#include "dustplot/views/calendar_script.h"
#include "dustplot/views/chart_script.h"
#include "logrow/printable_text.h"

// Standard input gets a fixed name. A path with an empty stem, such as one ending in a separator,
// keeps its whole text.
std::string LogName(const std::string& path) {
  if (path == StdStreamName) return "standard input";
  const std::string stem = std::filesystem::path(path).stem().string();
  return stem.empty() ? path : stem;
}

namespace {

// A forward slash always counts as a separator; a backslash counts only where it is the platform's
// preferred separator.
bool IsSeparator(char c) {
  return c == '/' || (std::filesystem::path::preferred_separator == '\\' && c == '\\');
}

// The last parts of path, its ending dropped, as spelt: "a/dust" for "logs/a/dust.log" and 2.
std::string LastParts(const std::string& path, size_t parts) {
  // The ending is cut off by its length, so "logs/a/dust.log" becomes "logs/a/dust".
  const std::string named =
      path.substr(0, path.size() - std::filesystem::path(path).extension().string().size());
  size_t start = named.size();
  // Trace for "logs/a/dust" and 2: the first part walks back from 11 to 7, giving "dust". The
  // second starts at 6, just past that slash, and walks back to 5, giving "a/dust".
  for (size_t part = 0; part < parts && start > 0; ++part) {
    size_t at = part == 0 ? start : start - 1;  // past the separator before the last part taken
    while (at > 0 && !IsSeparator(named[at - 1])) --at;
    start = at;
  }
  return named.substr(start);
}

// Counts exact matches, so a name that occurs once returns 1.
size_t Count(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

}  // namespace

// Every name starts at one part. For "x/dust.log" and "y/dust.log", the first pass gives "dust"
// twice, so both grow to two parts. The second pass gives "x/dust" and "y/dust", nothing grows,
// and the loop stops.
std::vector<std::string> LogNames(const std::vector<std::string>& paths) {
  std::vector<size_t> parts(paths.size(), 1);
  std::vector<std::string> names(paths.size());
  for (bool longer = true; longer;) {
    longer = false;
    for (size_t i = 0; i < paths.size(); ++i)
      names[i] =
          parts[i] == 1 || paths[i] == StdStreamName ? LogName(paths[i]) : LastParts(paths[i], parts[i]);
    // Growth goes into a copy, so every clash in one pass is judged against the same set of names.
    std::vector<size_t> grown = parts;
    for (size_t i = 0; i < paths.size(); ++i) {
      if (paths[i] == StdStreamName || Count(names, names[i]) == 1) continue;
      // A name that one more part would not change is already the whole path. Leaving it alone is
      // what lets the loop end.
      if (LastParts(paths[i], parts[i] + 1) == names[i]) continue;  // the whole path already
      ++grown[i];
      longer = true;
    }
    parts = grown;
  }
  // Logs named alike to the root differ in their endings: "dust.log" and "dust.csv".
  std::vector<std::string> distinct = names;
  // These duplicates differ only in their endings, so only the whole path tells them apart.
  for (size_t i = 0; i < paths.size(); ++i)
    if (paths[i] != StdStreamName && Count(names, names[i]) > 1) distinct[i] = paths[i];
  return distinct;
}

void RunCompare(const DustplotOptionsT& options, LogT log, const std::vector<long long>& seen) {
  // Labels from --label replace the computed names and are indexed by source in the same way.
  const std::vector<std::string> names = options.Labels.empty() ? LogNames(options.Logs) : options.Labels;
  std::vector<NamedDaysOfT> logs;
  for (uint32_t source = 0; source < options.Logs.size(); ++source) {
    const std::string& path = options.Logs[source];
    // A source with no rows stops the whole run. seen tells "no rows at all" apart from "none
    // inside the period".
    if (log.SourceDays[source].Rows() == 0) {
      // With several logs the message must say which one.
      const std::string name = path == StdStreamName ? StdinLabel : path;
      throw ENoRows((name + ": " + (seen[source] > 0 ? ErMsgNoRowsInPeriod : ErMsgNoRows)).c_str());
    }
    // Stores a pointer into log, which is a by-value parameter, so the pointer is valid until this
    // function returns.
    logs.push_back({names[source], &log.SourceDays[source]});
  }
  // The rows, where they are kept, for a chart that draws them as logged or as hourly means.
  std::vector<NamedRowsT> rows;
  size_t from = 0;
  // The packed rows are grouped by source in ascending order. Each source's run begins where the
  // previous one ended, and a source with no kept rows gets an empty run.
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
  // The rows have all been copied into rows by this point, so the packed store is released.
  log.Rows = {};

  const ReadingsT readings = options.ChartOptions.Readings;
  // The calendar view needs only each log's daily figures. Every other view gets the days and the
  // split rows.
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
      // Blocks after the first are separated by a blank line, and each is headed by its log's
      // printable name.
      text += (text.empty() ? "" : "\n") + PrintableText(named.Name) + ":\n";
      text +=
          DailyTable(days, readings, options.DailyForm) + PeriodSummary(days, readings, options.DailyForm);
    }
    WriteOutput(StdStreamName, text);
  }
}

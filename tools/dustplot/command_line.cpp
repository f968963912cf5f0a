/*
 * Turns dustplot's arguments into a DustplotOptionsT, or into a usage error or early end. CLI11
 * declares the options with their validators and the needs and excludes links between them, and
 * ParseOrEnd runs the parse. Rules that span several options are then checked by hand, in order.
 * Defaults are filled in after those checks: the chart format from the file's suffix, an A4 page
 * for a PDF, the daily figures when nothing else is asked for, and standard input when no log is
 * named.
 */
#include "dustplot/command_line.h"

#include "dustplot/host/input_output.h"
#include "dustplot/host/time_zone.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include <CLI/CLI.hpp>

namespace {

// The smallest chart whose labels, title and key still stand clear of each other.
constexpr int MinWidth = 640;  // pixels
constexpr int MinHeight = 360;
// The counts panel takes a share of the height, so the lower limit is raised above MinHeight when
// --counts is given.
constexpr int MinCountsHeight = 480;  // two panels, each with its key
constexpr int MaxSide = 10000;
constexpr int MaxYMax = 100000;  // ug/m3, beyond any sensor's range
// A PDF is for printing: an A4 page across, in points, so that the 10 pt text prints at 10 pt.
constexpr int PdfPageWidth = 842;
constexpr int PdfPageHeight = 595;

constexpr const char* ErMsgChartName = "the chart's name must end in .png, .svg or .pdf";
constexpr const char* ErMsgSize = "expected WIDTHxHEIGHT in pixels, at least 640x360 and at most 10000 each";
constexpr const char* ErMsgCountsHeight = "--counts needs a chart at least 480 pixels high";
constexpr const char* ErMsgLabels = "--label is given once per LOG when it is given";
constexpr const char* ErMsgWhen = "expected YYYY-MM-DD, \"YYYY-MM-DD HH:MM[:SS]\" or YYYY-MM-DDTHH:MM[:SS]";
constexpr const char* ErMsgFromAfterTo = "--from is later than --to";
constexpr const char* ErMsgPmNeeds = "--pm requires --compare or --calendar";
constexpr const char* ErMsgCalendarPm = "--calendar draws --pm 2.5 or 10";
constexpr const char* ErMsgSameLog = "--compare: the same log twice: ";

bool EndsWith(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  // Only the text's character is lowered, so the suffix must be given in lower case. With that,
  // "Chart.PNG" matches ".png".
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}

// On false, format is left as it was. The suffixes are tested in turn, and the first match sets
// format.
bool ChartFormatOf(const std::string& file, ChartFormatT& format) {
  if (EndsWith(file, ".png")) {
    format = ChartFormatT::Png;
    return true;
  }
  if (EndsWith(file, ".svg")) {
    format = ChartFormatT::Svg;
    return true;
  }
  if (EndsWith(file, ".pdf")) {
    format = ChartFormatT::Pdf;
    return true;
  }
  return false;
}

// Only the suffix is checked here. The format itself is set later, once parsing has passed.
const CLI::Validator ChartFile = Checked(
    [](const std::string& file) {
      ChartFormatT format;
      return ChartFormatOf(file, format);
    },
    ErMsgChartName);

const CLI::Validator ChartSize = Checked(
    [](const std::string& text) {
      int width = 0;
      int height = 0;
      return ParseSize(text, width, height);
    },
    ErMsgSize);

// A date alone means a whole day: end tells ParseWhen whether that day's start or its end is
// meant.
CLI::Validator When(PeriodEndT end) {
  return Checked([end](const std::string& text) { return ParseWhen(text, end).has_value(); }, ErMsgWhen);
}

const CLI::Validator TimeZone = Checked(TimeZoneKnown, ErMsgUnknownZone);

// The message may quote an argument, and an argument may hold anything.
CommandLineT UsageError(const std::string& message) { return UsageEnd("dustplot", message); }

// A log compared with itself draws two lines over each other, under two names: a slip of the
// hand. Standard input cannot be read twice either.
std::optional<CommandLineT> RefuseLogTwice(const std::vector<std::string>& logs) {
  // Each pair is tested once, so n logs cost n(n-1)/2 tests. Plain string equality catches "-"
  // given twice. SameFile is asked both ways, so a match does not depend on the order of its
  // arguments.
  for (size_t i = 0; i < logs.size(); ++i)
    for (size_t j = i + 1; j < logs.size(); ++j)
      if (logs[i] == logs[j] || SameFile(logs[i], logs[j]) || SameFile(logs[j], logs[i]))
        return UsageError(ErMsgSameLog + logs[i] + " and " + logs[j]);
  return std::nullopt;
}

}  // namespace

bool ParseSize(const std::string& text, int& width, int& height) {
  const char* end = text.data() + text.size();
  // The width must be followed by an 'x' or 'X'. If the text ends there, the size is rejected.
  const auto [afterWidth, widthError] = std::from_chars(text.data(), end, width);
  if (widthError != std::errc{} || afterWidth == end || (*afterWidth != 'x' && *afterWidth != 'X'))
    return false;
  const auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, height);
  // Nothing may follow the height. For example, "1280x720" gives 1280 and 720, but "1280x720px"
  // fails here.
  if (heightError != std::errc{} || afterHeight != end) return false;
  // Both numbers are written before the bounds are tested. So a size such as 600x400 returns
  // false, yet leaves 600 and 400 in width and height.
  return width >= MinWidth && width <= MaxSide && height >= MinHeight && height <= MaxSide;
}

CommandLineT ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app("Charts, CSV and daily figures from dustlog's logs.", "dustplot");
  app.footer(
      "With no LOG, or with '-', reads standard input. Without -o and --csv, prints the daily figures.");
  AddVersionFlag(app);

  DustplotOptionsT options;
  std::string size;
  std::string from;
  std::string to;
  bool env = false;
  std::string pm;
  bool calendarView = false;
  bool profileView = false;
  app.add_option("LOG", options.Logs, "dustlog output to read, in order")->type_name("");
  CLI::Option* chart =
      app.add_option("-o,--output", options.Chart, "Draw a chart: FILE.png, FILE.svg or FILE.pdf")
          ->type_name("FILE")
          ->check(ChartFile);
  app.add_option("--csv", options.Csv, "Write the rows as CSV; '-' is standard output")->type_name("FILE");
  app.add_flag("--daily", options.Daily, "Print the daily figures (the default without -o and --csv)");
  bool wide = false;
  app.add_flag("--wide", wide, "Print the daily figures in full, up to 139 columns wide");
  app.add_flag("--env", env, "Use the environment readings instead of the standard ones");
  app.add_flag("--counts", options.ChartOptions.Counts, "Add a panel with the six particle counts")
      ->needs(chart);
  app.add_option("--from", from, "Keep rows from this time on (local)")
      ->type_name("WHEN")
      ->check(When(PeriodEndT::Start));
  app.add_option("--to", to, "Keep rows up to this time (local), inclusive")
      ->type_name("WHEN")
      ->check(When(PeriodEndT::End));
  app.add_option("--tz", options.TimeZone,
                 "The zone the logs' clock kept, such as Europe/Berlin (default: the local zone)")
      ->type_name("ZONE")
      ->check(TimeZone);
  app.add_flag("--utc", options.Utc, "Write CSV times in UTC, ending in Z");
  app.add_option("--size", size, "Chart size in pixels, points for a PDF (default 1280x720, A4 for a PDF)")
      ->type_name("WxH")
      ->check(ChartSize)
      ->needs(chart);
  app.add_option("--ymax", options.ChartOptions.YMax,
                 "Top of the chart's axis in µg/m³; values above are marked")
      ->type_name("N")
      ->check(CLI::Range(1, MaxYMax))
      ->needs(chart);
  CLI::Option* compare =
      app.add_flag("--compare", options.Compare, "One line per LOG for one reading; daily figures per LOG");
  CLI::Option* calendar =
      app.add_flag("--calendar", calendarView, "With -o: a calendar of daily means coloured by --scale");
  CLI::Option* profile = app.add_flag(
      "--profile", profileView, "With -o: the typical day, PM2.5 and PM10 by hour, weekdays and weekends");
  std::string scale;
  app.add_option("--scale", scale,
                 "The calendar's categories: who (WHO 2021 levels, default) or aqi (US AQI)")
      ->type_name("SCALE")
      ->check(CLI::IsMember({"who", "aqi"}))
      ->needs(calendar);
  CLI::Option* pmOption =
      app.add_option("--pm", pm,
                     "The reading --compare draws: 1.0, 2.5 (default) or 10; --calendar: 2.5 or 10")
          ->type_name("SIZE")
          ->check(CLI::IsMember({"1.0", "2.5", "10"}));
  app.add_option("--label", options.Labels,
                 "Name of the next LOG's line with --compare (default its file name)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->needs(compare);
  // Compare's own links are set once the options they refer to exist, because get_option finds
  // options by name.
  compare->excludes(app.get_option("--counts"))->excludes(app.get_option("--csv"));
  calendar->needs(chart)
      ->excludes(profile)
      ->excludes(app.get_option("--counts"))
      ->excludes(app.get_option("--ymax"));
  profile->needs(chart)
      ->excludes(compare)
      ->excludes(app.get_option("--counts"))
      ->excludes(app.get_option("--ymax"));

  if (std::optional<CommandEndT> end =
          ParseOrEnd(app, argc, argv, [](const CLI::ParseError& error) { return std::string(error.what()); }))
    return *end;

  // count() tells a given --pm apart from the default empty string, which stands for PM2.5.
  if (pmOption->count() > 0 && !options.Compare && !calendarView) return UsageError(ErMsgPmNeeds);
  if (calendarView && pm == "1.0") return UsageError(ErMsgCalendarPm);
  // Calendar is tested before profile, but the two exclude each other, so at most one can be set.
  options.ChartOptions.View = calendarView ? ViewT::Calendar : profileView ? ViewT::Profile : ViewT::Time;
  options.ChartOptions.Scale = scale == "aqi" ? ScaleT::Aqi : ScaleT::Who;
  // The validators have already accepted these texts, so the parse is repeated here only to keep
  // its value.
  if (!from.empty()) options.Period.From = ParseWhen(from, PeriodEndT::Start);
  if (!to.empty()) options.Period.To = ParseWhen(to, PeriodEndT::End);
  if (options.Period.From && options.Period.To && *options.Period.From > *options.Period.To)
    return UsageError(ErMsgFromAfterTo);
  // With no LOG, standard input is read as one log, so exactly one label is then expected.
  if (!options.Labels.empty() && options.Labels.size() != std::max<size_t>(options.Logs.size(), 1))
    return UsageError(ErMsgLabels);
  options.ChartOptions.Compared = pm == "1.0" ? PmT::Pm1 : pm == "10" ? PmT::Pm10 : PmT::Pm25;
  // The result is ignored because ChartSize has already accepted the text. Without --size, the
  // defaults of 1280x720 stay.
  if (!size.empty()) ParseSize(size, options.ChartOptions.Width, options.ChartOptions.Height);
  // This runs before the PDF page size is set. With the default sizes it can only fail through an
  // explicit --size.
  if (options.ChartOptions.Counts && options.ChartOptions.Height < MinCountsHeight)
    return UsageError(ErMsgCountsHeight);
  // Without -o the format keeps its default, Png, which nothing then draws.
  if (!options.Chart.empty()) ChartFormatOf(options.Chart, options.ChartOptions.Format);
  // An explicit --size is used as given, in points for a PDF. Without it, a PDF gets an A4 page on
  // its side, 842x595.
  if (size.empty() && options.ChartOptions.Format == ChartFormatT::Pdf) {
    options.ChartOptions.Width = PdfPageWidth;
    options.ChartOptions.Height = PdfPageHeight;
  }
  options.ChartOptions.Readings = env ? ReadingsT::Environment : ReadingsT::Standard;
  options.ChartOptions.Zone = SelectedZoneOffset;  // the zone --tz selects, which places the rows too
  options.DailyForm = wide ? DailyFormT::Wide : DailyFormT::Narrow;
  // --wide on its own still asks for the daily figures, even alongside -o or --csv.
  if ((options.Chart.empty() && options.Csv.empty()) || wide) options.Daily = true;
  // The "-" is added before the duplicate check, so naming "-" twice is caught there. A single
  // implied "-" has no pair to clash with.
  if (options.Logs.empty()) options.Logs.emplace_back("-");
  // Duplicates are refused only with --compare. Without it, the same log may be given more than
  // once.
  if (options.Compare)
    if (std::optional<CommandLineT> refused = RefuseLogTwice(options.Logs)) return *refused;

  CommandLineT result;
  result.Options = std::move(options);
  return result;
}

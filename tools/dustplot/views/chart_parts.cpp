#include "dustplot/views/chart_parts.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "logrow/printable_text.h"

namespace {

constexpr int TickWidth = 110;       // pixels per time-axis label
constexpr int MonthTickWidth = 80;   // a month's label is short
constexpr int KeyCharPixels = 9;     // a character of a key entry, as gnuplot reckons it
constexpr int KeySamplePixels = 61;  // a key entry's sample line and the gaps either side
constexpr int YLabelPixels = 25;     // room for each y-axis label
constexpr int64_t Minute = 60;
constexpr int64_t Hour = 3600;
constexpr int64_t Day = SecondsPerDay;
constexpr int64_t Week = 7 * Day;
constexpr int64_t AverageMonth = 2629746;  // seconds in a Gregorian month on average

struct StepT {
  int64_t Seconds;
  int Minor;  // minor intervals per step, on round times too
};
constexpr StepT Steps[] = {
    {5 * Minute, 5}, {10 * Minute, 2}, {15 * Minute, 3}, {30 * Minute, 3}, {Hour, 4},
    {2 * Hour, 2},   {3 * Hour, 3},    {6 * Hour, 6},    {12 * Hour, 2},   {Day, 4},
    {2 * Day, 2},    {Week, 7},        {2 * Week, 2},
};
// Month steps that divide a year or a number of years, so January always carries a tick.
constexpr int MonthSteps[] = {1, 2, 3, 6, 12, 24, 60};
constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int64_t FirstMonday = 4 * Day;      // 1970-01-05
constexpr int64_t LonePadding = 30 * Minute;  // each side of a log with a single row

int64_t RoundUp(int64_t value, int64_t step, int64_t origin) {
  const int64_t offset = value - origin;
  const int64_t steps = offset / step + (offset % step > 0 ? 1 : 0);
  return origin + steps * step;
}

// A tick's label in gnuplot's time format, as far as the ticks use it, from its wall-clock time.
std::string WallLabel(const std::string& format, const CivilTimeT& time) {
  const std::string iso = IsoText(time);  // "2024-03-05T07:13:01"
  std::string label;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      label += format[i];
      continue;
    }
    switch (format[++i]) {
      case 'Y': label += iso.substr(0, 4); break;
      case 'b': label += MonthNames[time.Month - 1]; break;
      case 'd': label += iso.substr(8, 2); break;
      case 'H': label += iso.substr(11, 2); break;
      case 'M': label += iso.substr(14, 2); break;
      default: label += format.substr(i - 1, 2);
    }
  }
  return label;
}

// Each step's tick where the zone's clocks show it on the axis first..last (instants plus shift):
// gnuplot would label the axis by the first row's clock, an hour off past a change. A time the
// clocks show twice gets both ticks, one they skip none.
void ListSteps(int64_t first, int64_t last, UtcOffsetT zone, int64_t shift, TicksT& ticks) {
  const int64_t grid = ticks.Step / ticks.Minor;
  const int64_t origin = ticks.Step % Week == 0 ? FirstMonday : 0;
  // The clocks go back by less than a day: wall-clock times beyond these show nowhere on the axis.
  const int64_t from = first - shift + zone(first - shift) - Day;
  const int64_t to = last - shift + zone(last - shift) + Day;
  for (int64_t wall = RoundUp(from, grid, origin); wall <= to; wall += grid) {
    const ShownAtT shown = InstantsShowing(wall, zone);
    const bool major = (wall - origin) % ticks.Step == 0;
    for (int i = 0; i < shown.Count; ++i) {
      const int64_t at = shown.At[i] + shift;
      if (at < first || at > last) continue;
      ticks.Marks.push_back({at, major ? WallLabel(ticks.Format, CivilFromSeconds(wall)) : "", major});
    }
  }
}

}  // namespace

// For the script's own texts, which hold gnuplot escapes such as \n on purpose.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// For names from outside (file names, labels): they stay text, whatever they hold. gnuplot runs
// `...` inside double quotes as a shell command; in single quotes it substitutes nothing. A
// quote is joined on as "'" (a doubled one is not read as a quote at the start of a string or
// after another). A control character could end the line, and the command; "]]>" cannot stand
// in an SVG's text.
std::string QuotedText(const std::string& text) {
  std::string printable = PrintableText(text);
  for (size_t at = printable.find("]]>"); at != std::string::npos; at = printable.find("]]>", at))
    printable[at + 2] = '?';
  std::string quoted = "'";
  for (char c : printable) quoted += c == '\'' ? std::string("'.\"'\".'") : std::string(1, c);
  return quoted + "'";
}

std::string TimeText(int64_t seconds) { return IsoText(CivilFromSeconds(seconds)); }

// "2024-03-05 07:13"
std::string MinuteText(const CivilTimeT& time) { return IsoText(time).substr(0, 16).replace(10, 1, " "); }

void AppendNumber(uint32_t value, std::string& out) {
  char number[16];
  out.append(number, std::to_chars(number, number + sizeof number, value).ptr);
}

void AppendNumber(double value, std::string& out, std::chars_format format) {
  char number[32];
  const int precision = format == std::chars_format::fixed ? 2 : 6;
  out.append(number, std::to_chars(number, number + sizeof number, value, format, precision).ptr);
}

std::string PlotCommand(const std::vector<std::string>& clauses) {
  std::string plot = "plot ";
  for (size_t i = 0; i < clauses.size(); ++i) plot += (i == 0 ? "" : ", \\\n  ") + clauses[i];
  return plot + "\n";
}

namespace {

// A guideline's label in the margin: where its line and its middle stand, in pixels over the axis.
struct MarginLabelT {
  const GuidelineT* Guideline;
  double Line;
  double Middle;
};

// Labels of rows lines of text each, levels ascending, each beside its line or lifted clear of
// the one below it by gap.
std::vector<MarginLabelT> StackedLabels(const std::vector<GuidelineT>& levels, int top, int plotPixels,
                                        int rows, double gap) {
  std::vector<MarginLabelT> placed;
  const double half = rows * LabelLinePixels / 2.0;
  double clearAbove = 0;  // where the last label ends, gap included
  for (const GuidelineT& g : levels) {
    if (g.Level > top) continue;
    const double line = static_cast<double>(g.Level) * plotPixels / top;
    const double middle = placed.empty() ? line : std::max(line, clearAbove + half);
    clearAbove = middle + half + gap;
    placed.push_back({&g, line, middle});
  }
  return placed;
}

// Whether each label stands nearer its own line than any other line drawn: a label lifted
// level with another line would be read as that line's.
bool EachNearestItsLine(const std::vector<MarginLabelT>& placed, const std::vector<double>& lines) {
  return std::all_of(placed.begin(), placed.end(), [&](const MarginLabelT& label) {
    const double own = std::abs(label.Middle - label.Line);
    return std::all_of(lines.begin(), lines.end(), [&](double line) {
      return line == label.Line || own < std::abs(label.Middle - line);
    });
  });
}

}  // namespace

// Dashed lines in the colour of what they judge, labelled in the right margin where no data
// can cover the label. A label stands beside its line; one that would run into the label below
// is lifted clear of it. Where that would lift a label nearer another line than its own, every
// label is one short line instead ("WHO 24-h PM10: 45"), which fits twice where the two-line
// one would not. A line already drawn on a level is not drawn again in another colour: the first
// on it (in levels' order) keeps it, each gets its label. elsewhere are guidelines drawn
// without a margin label, which a label must not stand nearer to either.
// plotPixels may be less than the plot's height, never more: it only adds room.
void MarginGuidelines(std::vector<GuidelineT> levels, const std::vector<GuidelineT>& elsewhere, int top,
                      int plotPixels, std::string& labels, std::vector<std::string>& clauses) {
  std::stable_sort(levels.begin(), levels.end(),
                   [](const GuidelineT& a, const GuidelineT& b) { return a.Level < b.Level; });
  std::vector<double> lines;
  for (const std::vector<GuidelineT>* drawn : {&std::as_const(levels), &elsewhere})
    for (const GuidelineT& g : *drawn)
      if (g.Level <= top) lines.push_back(static_cast<double>(g.Level) * plotPixels / top);
  for (size_t i = 0; i < levels.size(); ++i)
    if (i == 0 || levels[i - 1].Level != levels[i].Level)
      clauses.push_back(std::to_string(levels[i].Level) + " with lines dt 2 lw 1.5 lc rgb " +
                        Quoted(levels[i].Colour) + " notitle");
  std::vector<MarginLabelT> placed = StackedLabels(levels, top, plotPixels, 2, LabelLinePixels / 2.0);
  const bool full = EachNearestItsLine(placed, lines);
  if (!full) placed = StackedLabels(levels, top, plotPixels, 1, 0);
  for (const MarginLabelT& label : placed) {
    const GuidelineT& g = *label.Guideline;
    const std::string value = std::to_string(g.Level);
    // gnuplot stands a label's first line at its place, the second under it.
    std::string offset;
    AppendNumber((label.Middle - label.Line) / LabelLinePixels + (full ? 0.5 : 0), offset);
    const std::string text =
        full ? std::string("WHO ") + g.Mean + " guideline\\n" + g.Name + ": " + value + " µg/m³"
             : std::string("WHO ") + g.Mean + " " + g.Name + ": " + value;
    labels += "set label " + Quoted(text);
    labels += " at graph 1, first ";
    labels += value;
    labels += " left offset 1,";
    labels += offset;
    labels += " tc rgb " + Quoted(g.Colour) + "\n";
  }
}

// Fainter and dotted, named in the key: the margin holds the 24-hour labels.
void AnnualGuidelines(const std::vector<GuidelineT>& levels, std::vector<std::string>& keys,
                      std::vector<size_t>& titles, std::vector<std::string>& clauses) {
  for (const GuidelineT& g : levels) {
    const std::string look = " with lines dt 3 lw 1 lc rgb " + Quoted(g.Colour);
    const std::string title = std::string("WHO annual ") + g.Name + ": " + std::to_string(g.Level);
    keys.push_back("keyentry" + look + " title " + Quoted(title));
    titles.push_back(title.size());
    clauses.push_back(std::to_string(g.Level) + look + " notitle");
  }
}

void AppendTimeTicks(const TicksT& ticks, bool labelled, std::string& out) {
  out += "set xtics (";
  for (size_t i = 0; i < ticks.Marks.size(); ++i) {
    const TickMarkT& mark = ticks.Marks[i];
    out += (i == 0 ? "" : ", ") + Quoted(labelled ? mark.Label : "") + " " + Quoted(TimeText(mark.At)) +
           (mark.Major ? "" : " 1");
  }
  out += ")\n";
  // gnuplot leaves room under the axis for labels of its format, also when they are listed.
  if (ticks.Months == 0) out += "set format x " + Quoted(labelled ? ticks.Format : "") + "\n";
}

// The time axis over first..last, widened around a single row. Its ticks read the zone's clock
// (see ListSteps).
TicksT AppendTimeAxis(int64_t first, int64_t last, int width, UtcOffsetT zone, int64_t shift,
                      std::string& out) {
  if (first == last) {
    first -= LonePadding;
    last += LonePadding;
  }
  TicksT ticks = ChooseTicks(first, last, width);
  if (ticks.Months == 0) ListSteps(first, last, zone, shift, ticks);
  out += "set xdata time\nset timefmt \"%Y-%m-%dT%H:%M:%S\"\n";
  out += "set xrange [" + Quoted(TimeText(first)) + ":" + Quoted(TimeText(last)) + "]\n";
  return ticks;
}

std::string Terminal(const ChartOptionsT& options) {
  std::string size;
  std::string terminal;
  switch (options.Format) {
    case ChartFormatT::Png: terminal = "pngcairo"; break;
    case ChartFormatT::Svg: terminal = "svg"; break;
    case ChartFormatT::Pdf: terminal = "pdfcairo"; break;
  }
  if (options.Format == ChartFormatT::Pdf) {
    // A point per pixel.
    constexpr double PointsPerInch = 72;
    std::string inches[2];
    for (int i = 0; i < 2; ++i) {
      AppendNumber((i == 0 ? options.Width : options.Height) / PointsPerInch, inches[i]);
    }
    // The cairo PDF terminal draws a font of n points at n * 4/3 times its scale, 0.5 unless set:
    // scaled so, the text prints at the size named.
    size = inches[0] + "in," + inches[1] + "in fontscale 0.75";
  } else {
    size = std::to_string(options.Width) + "," + std::to_string(options.Height);
  }
  // The cairo and svg terminals take the labels' UTF-8 as it is; "set encoding utf8" would only
  // make gnuplot warn under the C locale.
  return "set terminal " + terminal + " size " + size + " noenhanced font \"sans,10\" background \"white\"\n";
}

// The rows gnuplot gives a key under the plot: as many columns of the longest entry as fit.
int KeyRows(const std::vector<size_t>& titles, int width) {
  if (titles.empty()) return 0;
  const size_t longest = *std::max_element(titles.begin(), titles.end());
  const int column = static_cast<int>(longest) * KeyCharPixels + KeySamplePixels;
  const int columns = std::max(1, (width - MarginPixels) / column);
  return (static_cast<int>(titles.size()) + columns - 1) / columns;
}

int PlotWidth(const ChartOptionsT& options) { return std::max(options.Width - MarginPixels, 1); }

// Two panels each have a key of their own.
int PlotHeight(const ChartOptionsT& options) {
  if (!options.Counts) return std::max(options.Height - ChromePixels, 1);
  return std::max((options.Height - ChromePixels) / 2 - PanelKeyPixels, 1);
}

// A round step for the y axis that leaves each label room of its own.
int YStep(int top, int plotPixels) {
  const int most = std::max(2, plotPixels / YLabelPixels);
  for (int step = 1;; step *= 10) {
    for (int times : {1, 2, 5}) {
      if (top / (step * times) <= most) return step * times;
    }
  }
}

TicksT ChooseTicks(int64_t first, int64_t last, int width) {
  const int64_t span = std::max<int64_t>(last - first, 1);
  const int64_t most = std::max(2, width / TickWidth);
  TicksT ticks;
  const CivilTimeT from = CivilFromSeconds(first);
  const CivilTimeT to = CivilFromSeconds(last);
  if (span / std::prev(std::end(Steps))->Seconds > most) {
    const int64_t mostMonths = std::max(2, width / MonthTickWidth);
    ticks.Months = MonthSteps[std::size(MonthSteps) - 1];
    for (int step : MonthSteps) {
      if (span / (step * AverageMonth) <= mostMonths) {
        ticks.Months = step;
        break;
      }
    }
    // Minor ticks on months, or on quarters and years for longer steps: never on weeks.
    const int minor = ticks.Months <= 3 ? 1 : ticks.Months <= 12 ? 3 : 12;
    CivilTimeT month{from.Year, from.Month, 1, 0, 0, 0};
    if (CivilSeconds(month) < first) ++month.Month;
    for (;; ++month.Month) {
      if (month.Month > 12) {
        month.Month = 1;
        ++month.Year;
      }
      const int64_t at = CivilSeconds(month);
      if (at > last) break;
      const int index = month.Year * 12 + month.Month - 1;
      TickMarkT mark;
      mark.At = at;
      mark.Major = index % ticks.Months == 0;
      if (!mark.Major && index % minor != 0) continue;
      if (mark.Major) {
        const bool firstMajor =
            std::none_of(ticks.Marks.begin(), ticks.Marks.end(), [](const TickMarkT& m) { return m.Major; });
        const std::string year = std::to_string(month.Year);
        if (ticks.Months >= 12)
          mark.Label = year;
        else
          mark.Label =
              std::string(MonthNames[month.Month - 1]) + (month.Month == 1 || firstMajor ? " " + year : "");
      }
      ticks.Marks.push_back(mark);
    }
    return ticks;
  }
  const StepT* chosen = std::prev(std::end(Steps));
  for (const StepT& step : Steps) {
    if (span / step.Seconds <= most) {
      chosen = &step;
      break;
    }
  }
  ticks.Step = chosen->Seconds;
  ticks.Minor = chosen->Minor;
  ticks.First = RoundUp(first, ticks.Step, ticks.Step % Week == 0 ? FirstMonday : 0);
  if (ticks.Step < Day) {
    const bool oneDay = from.Year == to.Year && from.Month == to.Month && from.Day == to.Day;
    ticks.Format = oneDay ? "%H:%M" : "%H:%M\\n%b %d";
  } else {
    ticks.Format = from.Year == to.Year ? "%b %d" : "%b %d\\n%Y";
  }
  return ticks;
}

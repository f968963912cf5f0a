#include "dustplot/chart_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "dustplot/buckets.h"
#include "dustplot/guidelines.h"
#include "dustplot/segments.h"
#include "dustplot/time_line.h"

namespace {

constexpr int TickWidth = 110;       // pixels per time-axis label
constexpr int MonthTickWidth = 80;   // a month's label is short
constexpr int MarginPixels = 220;    // the left and right margins beside the plot
constexpr int ChromePixels = 110;    // title, time labels and key above and below the plot
constexpr int LabelPixels = 30;      // a guideline's two-line label
constexpr int LabelLinePixels = 15;  // a line of text, with its spacing
constexpr int KeyCharPixels = 9;     // a character of a key entry, as gnuplot reckons it
constexpr int KeySamplePixels = 40;  // a key entry's sample line and spacing
constexpr int TitleCharPixels = 7;   // a character of the title, on average
constexpr int PanelKeyPixels = 50;   // the upper panel's key, over two or three rows
constexpr int YLabelPixels = 25;     // room for each y-axis label
constexpr int TitlePadding = 40;
constexpr const char* PartDayName = "day under 18 h";
constexpr size_t BandTopPercentile = 95;  // of a band's tops, that the axis covers
constexpr int64_t Minute = 60;
constexpr int64_t Hour = 3600;
constexpr int64_t Day = SecondsPerDay;
constexpr int64_t Week = 7 * Day;
constexpr int64_t AverageMonth = 2629746;  // seconds in a Gregorian month on average
constexpr int64_t YearSpan = 364 * Day;    // a year of rows, give or take its last day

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

// Columns of the inline data: the time, then the twelve values in log order (rows as logged),
// or for each value drawn its bucket's mean, least and greatest value.
constexpr int TimeColumn = 1;
constexpr int ValueColumn1 = 2;
constexpr int BucketColumns = 3;

struct SeriesT {
  int Column;  // a ValueColumn
  const char* Title;
  const char* Colour;
};

constexpr SeriesT MassSeries[2][3] = {
    {{Pm1Std, "PM1.0", "#2a9d3f"}, {Pm25Std, "PM2.5", "#e07b00"}, {Pm10Std, "PM10", "#1f5fbf"}},
    {{Pm1Env, "PM1.0", "#2a9d3f"}, {Pm25Env, "PM2.5", "#e07b00"}, {Pm10Env, "PM10", "#1f5fbf"}},
};
// PM2.5, the reading that matters most, is drawn last so nothing covers it.
constexpr size_t MassDrawOrder[] = {2, 0, 1};

// None of these is a PM series' colour: the two panels share no colour.
constexpr SeriesT CountSeries[] = {
    {Count03, "> 0.3 µm", "#7f7f7f"}, {Count05, "> 0.5 µm", "#8e44ad"}, {Count10, "> 1.0 µm", "#c0392b"},
    {Count25, "> 2.5 µm", "#000000"}, {Count50, "> 5.0 µm", "#d6479b"}, {Count100, "> 10 µm", "#17a2b8"},
};

constexpr const char* ComparePalette[] = {"#1f5fbf", "#e07b00", "#2a9d3f", "#c0392b",
                                          "#8e44ad", "#8c564b", "#d6479b", "#4d4d4d"};
constexpr const char* CompareGuidelineColour = "#555555";

int64_t RoundUp(int64_t value, int64_t step, int64_t origin) {
  const int64_t offset = value - origin;
  const int64_t steps = offset / step + (offset % step > 0 ? 1 : 0);
  return origin + steps * step;
}

// For the script's own texts, which hold gnuplot escapes such as \n on purpose.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// For names from outside (file names, labels): they stay text, whatever they hold.
std::string QuotedText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
  }
  return quoted + "\"";
}

std::string TimeText(int64_t seconds) { return IsoText(CivilFromSeconds(seconds)); }

// "2024-03-05 07:13"
std::string MinuteText(const CivilTimeT& time) { return IsoText(time).substr(0, 16).replace(10, 1, " "); }

void AppendNumber(uint32_t value, std::string& out) {
  char number[16];
  out.append(number, std::to_chars(number, number + sizeof number, value).ptr);
}

void AppendNumber(double value, std::string& out, std::chars_format format = std::chars_format::fixed) {
  char number[32];
  const int precision = format == std::chars_format::fixed ? 2 : 6;
  out.append(number, std::to_chars(number, number + sizeof number, value, format, precision).ptr);
}

// One set of rows as the chart draws it: as logged, or as buckets of Width seconds.
struct DataT {
  std::string Suffix;  // of its blocks' names: "$rows" + Suffix, "$lone" + Suffix
  int64_t Width = 0;
  bool Runs = false;  // which blocks hold data: gnuplot warns about an empty one
  bool Lone = false;
  bool Part = false;                           // days with too few rows for a daily mean
  std::array<uint32_t, ValueCount> Highest{};  // the greatest value drawn, band included
  std::array<double, ValueCount> HighestMean{};
  std::array<std::vector<uint32_t>, ValueCount> Tops;  // each bucket's greatest row, per column
  std::array<double, ValueCount> Fewest{};             // the least value above zero drawn; 0 for none
  std::string Blocks;                                  // the script's data blocks
  // Where the line is above the axis's cap, per column: "time cap" lines.
  std::array<std::string, ValueCount> Above;

  // Where each value's columns are in a row of the data: buckets hold only the values drawn.
  std::array<int, ValueCount> Position{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

  int MeanColumn(int column) const {
    return ValueColumn1 + Position[column] * (Width > 0 ? BucketColumns : 1);
  }
  int MinColumn(int column) const { return MeanColumn(column) + 1; }
  int MaxColumn(int column) const { return MeanColumn(column) + 2; }
};

void NoteDrawn(int column, uint32_t highest, double shown, DataT& data) {
  data.Highest[column] = std::max(data.Highest[column], highest);
  data.HighestMean[column] = std::max(data.HighestMean[column], shown);
  double& fewest = data.Fewest[column];
  if (shown > 0 && (fewest == 0 || shown < fewest)) fewest = shown;
}

// Where the line runs above the axis's cap: a mark at the top edge. A band above it needs
// none, since it is seen to meet the edge.
void NoteAbove(int64_t at, int column, double shown, int cap, DataT& data) {
  if (cap > 0 && column < Count03 && shown > cap)
    data.Above[column] += TimeText(at) + " " + std::to_string(cap) + "\n";
}

// The time axis runs on the rows' time line, shifted to the first row's wall clock, so the hours
// around a change of the clocks draw as one line.
int64_t AxisTime(const LogRowT& row, int64_t shift) { return row.Instant + shift; }

void AppendRow(const LogRowT& row, int64_t shift, std::string& out) {
  out += TimeText(AxisTime(row, shift));
  for (uint32_t value : row.Values) {
    out += ' ';
    AppendNumber(value, out);
  }
  out += '\n';
}

void AppendBucket(const BucketT& bucket, int64_t at, const std::vector<int>& columns, std::string& out) {
  out += TimeText(at);
  for (int c : columns) {
    out += ' ';
    AppendNumber(bucket.Mean(c), out);
    out += ' ';
    AppendNumber(bucket.Min[c], out);
    out += ' ';
    AppendNumber(bucket.Max[c], out);
  }
  out += '\n';
}

// A blank line between runs: gnuplot never joins points, nor fills a band, across it.
// Runs of one point get their own block, drawn as dots since a line needs two.
void FinishBlocks(const std::string& runs, const std::string& lone, const std::string& part, DataT& data) {
  data.Runs = !runs.empty();
  data.Lone = !lone.empty();
  data.Part = !part.empty();
  if (data.Runs) data.Blocks += "$rows" + data.Suffix + " << EOD\n" + runs + "EOD\n";
  if (data.Lone) data.Blocks += "$lone" + data.Suffix + " << EOD\n" + lone + "EOD\n";
  if (data.Part) data.Blocks += "$part" + data.Suffix + " << EOD\n" + part + "EOD\n";
  for (int c = 0; c < ValueCount; ++c) {
    if (data.Above[c].empty()) continue;
    data.Blocks += "$above" + data.Suffix + "_" + std::to_string(c) + " << EOD\n" + data.Above[c] + "EOD\n";
  }
}

DataT RowData(const std::vector<LogRowT>& rows, int64_t shift, std::string suffix, int cap) {
  DataT data;
  data.Suffix = std::move(suffix);
  const std::vector<size_t> starts = SegmentStarts(rows);
  std::string runs;
  std::string lone;
  for (size_t s = 0; s < starts.size(); ++s) {
    const size_t end = s + 1 < starts.size() ? starts[s + 1] : rows.size();
    std::string& out = end - starts[s] == 1 ? lone : runs;
    for (size_t i = starts[s]; i < end; ++i) {
      AppendRow(rows[i], shift, out);
      for (int c = 0; c < ValueCount; ++c) {
        NoteDrawn(c, rows[i].Values[c], rows[i].Values[c], data);
        NoteAbove(AxisTime(rows[i], shift), c, rows[i].Values[c], cap, data);
      }
    }
    if (&out == &runs) runs += '\n';
  }
  FinishBlocks(runs, lone, "", data);
  return data;
}

// A day whose rows cover too little of it has no daily mean to join into the line: a day
// with one row would read as a day of clean air.
bool IsPartDay(const BucketT& bucket, int64_t width) {
  return width == DayBucket && bucket.Covered < CompleteDaySeconds;
}

// Each point at its bucket's middle; a bucket with no rows is a gap, and so is a part day,
// which is drawn as a point of its own.
DataT BucketData(const std::vector<LogRowT>& rows, int64_t width, int64_t shift,
                 const std::vector<int>& columns, std::string suffix, int cap) {
  DataT data;
  data.Suffix = std::move(suffix);
  data.Width = width;
  for (size_t i = 0; i < columns.size(); ++i) data.Position[columns[i]] = static_cast<int>(i);
  const std::vector<BucketT> buckets = Buckets(rows, width, shift);
  std::string runs;
  std::string lone;
  std::string part;
  for (size_t start = 0; start < buckets.size();) {
    const bool partDay = IsPartDay(buckets[start], width);
    size_t end = start + 1;
    while (!partDay && end < buckets.size() && !IsPartDay(buckets[end], width) &&
           buckets[end].Start == buckets[end - 1].Start + width)
      ++end;
    std::string& out = partDay ? part : end - start == 1 ? lone : runs;
    for (size_t i = start; i < end; ++i) {
      const int64_t middle = buckets[i].Start + width / 2;
      AppendBucket(buckets[i], middle, columns, out);
      for (int c : columns) {
        NoteDrawn(c, buckets[i].Max[c], buckets[i].Mean(c), data);
        NoteAbove(middle, c, buckets[i].Mean(c), cap, data);
        data.Tops[c].push_back(buckets[i].Max[c]);
      }
    }
    if (&out == &runs) runs += '\n';
    start = end;
  }
  FinishBlocks(runs, lone, part, data);
  return data;
}

// A line of the chart: a column of one data set, and how it looks.
struct LineT {
  const DataT* Data;
  int Column;
  std::string Title;  // from outside for a comparison
  std::string Colour;
};

std::string Using(const std::string& y) { return " using " + std::to_string(TimeColumn) + ":" + y; }

std::string Column(int column) { return std::to_string(column); }

// The band of each bucket's range, in the line's colour made light by the fill style. Part days
// have none: their few rows say little of the day's range.
void BandClauses(const std::vector<LineT>& lines, std::vector<std::string>& clauses) {
  for (const LineT& line : lines) {
    const DataT& d = *line.Data;
    if (d.Width == 0 || !d.Runs) continue;
    clauses.push_back("$rows" + d.Suffix +
                      Using(Column(d.MinColumn(line.Column)) + ":" + Column(d.MaxColumn(line.Column))) +
                      " with filledcurves lc rgb " + Quoted(line.Colour) + " notitle");
  }
}

// On a log scale a count of 0 has no place: it is drawn at the panel's floor, labelled 0.
std::string ValueOrFloor(int column, const std::string& floor) {
  const std::string value = "$" + std::to_string(column);
  return "(" + value + " > 0 ? " + value + " : " + floor + ")";
}

void LineClauses(const std::vector<LineT>& lines, const std::string& floor,
                 std::vector<std::string>& clauses) {
  for (const LineT& line : lines) {
    const DataT& d = *line.Data;
    const int mean = d.MeanColumn(line.Column);
    const std::string y = floor.empty() ? Column(mean) : ValueOrFloor(mean, floor);
    if (d.Runs)
      clauses.push_back("$rows" + d.Suffix + Using(y) + " with lines lw 1.5 lc rgb " + Quoted(line.Colour) +
                        " notitle");
  }
  for (const LineT& line : lines) {
    const DataT& d = *line.Data;
    if (d.Part && floor.empty())
      clauses.push_back("$part" + d.Suffix + Using(Column(d.MeanColumn(line.Column))) +
                        " with points pt 6 ps 0.7" + " lc rgb " + Quoted(line.Colour) + " notitle");
    if (!d.Lone) continue;
    const int mean = d.MeanColumn(line.Column);
    const std::string colour = " lc rgb " + Quoted(line.Colour) + " notitle";
    if (!floor.empty())
      clauses.push_back("$lone" + d.Suffix + Using(ValueOrFloor(mean, floor)) + " with points pt 7 ps 0.6" +
                        colour);
    else if (d.Width == 0)
      clauses.push_back("$lone" + d.Suffix + Using(Column(mean)) + " with points pt 7 ps 0.6" + colour);
    else
      clauses.push_back("$lone" + d.Suffix +
                        Using(Column(mean) + ":" + Column(d.MinColumn(line.Column)) + ":" +
                              Column(d.MaxColumn(line.Column))) +
                        " with yerrorbars pt 7 ps 0.6" + colour);
  }
}

// Values above the axis's cap: a triangle on the top edge in the line's colour.
void AboveClauses(const std::vector<LineT>& lines, std::vector<std::string>& clauses) {
  for (const LineT& line : lines) {
    const DataT& d = *line.Data;
    if (d.Above[line.Column].empty()) continue;
    clauses.push_back("$above" + d.Suffix + "_" + std::to_string(line.Column) +
                      " using 1:2 with points pt 9 ps 1 lc rgb " + Quoted(line.Colour) + " notitle");
  }
}

std::string PlotCommand(const std::vector<std::string>& clauses) {
  std::string plot = "plot ";
  for (size_t i = 0; i < clauses.size(); ++i) plot += (i == 0 ? "" : ", \\\n  ") + clauses[i];
  return plot + "\n";
}

struct GuidelineT {
  int Level;  // ug/m3
  const char* Name;
  const char* Colour;
};

// Dashed lines in the colour of what they judge, labelled in the right margin where no data
// can cover the label; a label that would run into the next one up goes under its line.
// Labels stand just above their line; one that would run into the label below is lifted
// clear of it. plotPixels may be less than the plot's height, never more: it only adds room.
void DailyGuidelines(std::vector<GuidelineT> levels, int top, int plotPixels, std::string& labels,
                     std::vector<std::string>& clauses) {
  std::sort(levels.begin(), levels.end(),
            [](const GuidelineT& a, const GuidelineT& b) { return a.Level < b.Level; });
  double clearAbove = 0;  // pixels over the axis where the last label ends
  for (const GuidelineT& g : levels) {
    const std::string value = std::to_string(g.Level);
    clauses.push_back(value + " with lines dt 2 lw 1.5 lc rgb " + Quoted(g.Colour) + " notitle");
    if (g.Level > top) continue;
    const double line = static_cast<double>(g.Level) * plotPixels / top;
    const double bottom = std::max(line + LabelLinePixels / 2.0, clearAbove);
    clearAbove = bottom + LabelPixels + LabelLinePixels / 2.0;
    std::string lines;
    AppendNumber((bottom - line) / LabelLinePixels, lines);
    const std::string text = std::string("WHO 24-h guideline\\n") + g.Name + ": " + value + " µg/m³";
    labels += "set label " + Quoted(text) + " at graph 1, first " + value + " left offset 1," + lines +
              " tc rgb " + Quoted(g.Colour) + "\n";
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

// What one point of the chart is, for its title.
std::string PointName(int64_t width) {
  if (width == HourBucket) return "hourly means, ";
  if (width == DayBucket) return "daily means, ";
  return "";
}

// Everything a chart of one or more data sets shares.
struct ChartT {
  std::vector<DataT> Data;
  std::vector<LineT> Legend;  // in the key's order
  std::vector<LineT> Drawn;   // in drawing order, the last on top
  std::vector<LineT> Banded;  // the lines whose buckets' range is drawn as a band
  std::string BandName;       // its key entry, before "range within each hour"
  std::vector<GuidelineT> Daily;
  std::vector<GuidelineT> Annual;
  std::string Title;
  int64_t Shift = 0;  // from the rows' instants to the axis (see AxisShift)
  int64_t First = 0;  // the rows' first and last time on the axis
  int64_t Last = 0;
  CivilTimeT FirstTime;  // and as their log printed them
  CivilTimeT LastTime;
};

void Span(const std::vector<LogRowT>& rows, int64_t shift, ChartT& chart) {
  for (const LogRowT& row : rows) {
    const int64_t at = AxisTime(row, shift);
    if (at < chart.First) {
      chart.First = at;
      chart.FirstTime = row.Time;
    }
    if (at > chart.Last) {
      chart.Last = at;
      chart.LastTime = row.Time;
    }
  }
}

// Where the first row's wall clock reads as printed: the same axis for every log compared.
void StartSpan(const LogRowT& first, int64_t shift, ChartT& chart) {
  chart.First = AxisTime(first, shift);
  chart.Last = chart.First;
  chart.FirstTime = first.Time;
  chart.LastTime = first.Time;
}

// columns: the values drawn, which are all a bucket's data holds.
DataT MakeData(const std::vector<LogRowT>& rows, int64_t width, int64_t shift,
               const std::vector<int>& columns, std::string suffix, int cap) {
  if (width > 0) return BucketData(rows, width, shift, columns, std::move(suffix), cap);
  return RowData(rows, shift, std::move(suffix), cap);
}

// The axis covers the means drawn and the guidelines, and the bands up to a high percentile of
// their tops: one hour of fireworks must not squeeze a year of means into the bottom tenth.
// A band above the axis is seen to meet its top edge.
int AutomaticTop(const ChartT& chart) {
  double highest = 0;
  for (const GuidelineT& g : chart.Daily) highest = std::max<double>(highest, g.Level);
  for (const LineT& line : chart.Drawn) {
    const DataT& d = *line.Data;
    highest = std::max<double>(highest, d.Width == 0 ? d.Highest[line.Column] : d.HighestMean[line.Column]);
  }
  for (const LineT& line : chart.Banded) {
    std::vector<uint32_t> tops = line.Data->Tops[line.Column];
    if (tops.empty()) continue;
    const size_t rank = (tops.size() * BandTopPercentile + 99) / 100;
    std::nth_element(tops.begin(), tops.begin() + static_cast<std::ptrdiff_t>(rank - 1), tops.end());
    highest = std::max<double>(highest, tops[rank - 1]);
  }
  const auto whole = static_cast<int>(std::ceil(highest));
  return whole + whole / 10 + 1;
}

void AppendCountsPanel(const ChartT& chart, const TicksT& ticks, std::string& out) {
  const DataT& data = chart.Data.front();
  uint32_t most = 0;
  double fewest = 0;
  for (const SeriesT& s : CountSeries) {
    most = std::max(most, data.Highest[s.Column]);
    const double least = data.Fewest[s.Column];
    if (least > 0 && (fewest == 0 || least < fewest)) fewest = least;
  }
  // The floor is a decade below the least count drawn, so "0" and the next label never touch.
  const int floorPower = fewest > 0 ? static_cast<int>(std::floor(std::log10(fewest))) - 1 : -1;
  std::string floorText;
  AppendNumber(std::pow(10.0, floorPower), floorText, std::chars_format::general);
  std::string tics = "set ytics (\"0\" " + floorText;
  for (int power = floorPower + 1; std::pow(10.0, power - 1) <= std::max<double>(most, 1); ++power) {
    std::string decade;
    AppendNumber(std::pow(10.0, power), decade, std::chars_format::general);
    tics += ", " + Quoted(decade) + " " + decade;
  }
  AppendTimeTicks(ticks, true, out);
  out += "unset title\nunset label\nset logscale y\nset ylabel \"particles per 0.1 L of air\"\n";
  out += tics + ")\nset mytics 1\n";
  out += "set yrange [" + floorText + (most == 0 ? ":10]\n" : ":*]\n");
  std::vector<LineT> lines;
  std::vector<std::string> clauses;
  for (const SeriesT& s : CountSeries) {
    lines.push_back({&data, s.Column, s.Title, s.Colour});
    clauses.push_back("keyentry with lines lw 1.5 lc rgb " + Quoted(s.Colour) + " title " + Quoted(s.Title));
  }
  LineClauses(lines, floorText, clauses);
  out += PlotCommand(clauses);
  out += "unset multiplot\n";
}

std::string Script(const ChartT& chart, const ChartOptionsT& options) {
  std::string out = Terminal(options);
  int64_t first = chart.First;
  int64_t last = chart.Last;
  const int64_t width = chart.Data.front().Width;
  if (width > 0) {
    // Whole buckets: a day's mean stands at noon, inside its day.
    first -= (first % width + width) % width;
    last += width - 1 - ((last % width + width) % width);
  }
  for (const DataT& data : chart.Data) out += data.Blocks;
  // Daily means stand at their calendar day: a time line without changes.
  const bool calendar = width == DayBucket;
  const TicksT ticks = AppendTimeAxis(first, last, options.Width, calendar ? NoOffset : options.Zone,
                                      calendar ? 0 : chart.Shift, out);
  out += "set grid xtics mxtics ytics lc rgb \"#d8d8d8\" lt 1, lc rgb \"#eeeeee\" lt 1\n";
  out += "set key outside bottom center horizontal Left reverse samplen 2 width -1\n";
  out += "set lmargin 10\nset rmargin 20\n";
  out += "set style fill transparent solid 0.2 noborder\n";
  const std::string period = MinuteText(chart.FirstTime) + " to " + MinuteText(chart.LastTime);
  // A title wider than the chart breaks before its period rather than lose both ends.
  const std::string head = chart.Title + PointName(width);
  const bool wide =
      static_cast<int>(head.size() + period.size()) * TitleCharPixels > options.Width - TitlePadding;
  out +=
      "set title " + Quoted(wide ? head.substr(0, head.size() - 2) + "\\n" + period : head + period) + "\n";

  // Headroom above the highest line, so a guideline never lies on the frame.
  const int top = options.YMax > 0 ? options.YMax : AutomaticTop(chart);
  out += "set ylabel \"µg/m³\"\nset yrange [0:" + std::to_string(top) + "]\n";
  out += "set ytics 0, " + std::to_string(YStep(top, PlotHeight(options))) + "\n";
  // The panels share the time axis: its labels go under the lower one only.
  if (options.Counts) out += "set multiplot layout 2,1\n";
  AppendTimeTicks(ticks, !options.Counts, out);

  std::vector<std::string> keys;
  std::vector<size_t> titles;  // each key entry's length
  for (const LineT& line : chart.Legend) {
    keys.push_back("keyentry with lines lw 1.5 lc rgb " + Quoted(line.Colour) + " title " +
                   QuotedText(line.Title));
    titles.push_back(line.Title.size());
  }
  if (width > 0) {
    const std::string range = chart.BandName + (width == HourBucket ? "hourly range" : "daily range");
    const std::string colour = chart.Banded.size() == 1 ? chart.Banded.front().Colour : "#808080";
    keys.push_back("keyentry with filledcurves lc rgb " + Quoted(colour) + " title " + Quoted(range));
    titles.push_back(range.size());
  }
  if (std::any_of(chart.Drawn.begin(), chart.Drawn.end(),
                  [](const LineT& line) { return line.Data->Part; })) {
    keys.push_back("keyentry with points pt 6 ps 0.7 lc rgb \"#606060\" title " + Quoted(PartDayName));
    titles.push_back(std::string_view(PartDayName).size());
  }
  std::vector<std::string> annual;
  if (chart.Last - chart.First >= YearSpan) AnnualGuidelines(chart.Annual, keys, titles, annual);
  // The plot's height less what the key's rows and a title over two lines take from it.
  const int plotPixels = PlotHeight(options) - (KeyRows(titles, options.Width) - 1) * LabelLinePixels -
                         (wide ? LabelLinePixels : 0);
  std::vector<std::string> clauses;
  BandClauses(chart.Banded, clauses);
  std::string labels;
  // Above the bands, so a band never hides them; the lines then go on top.
  DailyGuidelines(chart.Daily, top, std::max(plotPixels, 1), labels, clauses);
  clauses.insert(clauses.end(), annual.begin(), annual.end());
  LineClauses(chart.Drawn, "", clauses);
  AboveClauses(chart.Drawn, clauses);
  keys.insert(keys.end(), clauses.begin(), clauses.end());
  out += labels;
  out += PlotCommand(keys);
  if (options.Counts) AppendCountsPanel(chart, ticks, out);
  return out;
}

}  // namespace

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

std::string ChartScript(const std::vector<LogRowT>& rows, const ChartOptionsT& options) {
  const bool standard = options.Readings == ReadingsT::Standard;
  const SeriesT(&mass)[3] = MassSeries[standard ? 0 : 1];
  ChartT chart;
  const int64_t shift = AxisShift(rows);
  chart.Shift = shift;
  StartSpan(rows.front(), shift, chart);
  Span(rows, shift, chart);
  const int64_t width = BucketWidth(rows.size(), chart.First, chart.Last, PlotWidth(options));
  std::vector<int> columns;
  for (const SeriesT& s : mass) columns.push_back(s.Column);
  if (options.Counts)
    for (const SeriesT& s : CountSeries) columns.push_back(s.Column);
  chart.Data.push_back(MakeData(rows, width, shift, columns, "", options.YMax));
  for (const SeriesT& s : mass) chart.Legend.push_back({&chart.Data.front(), s.Column, s.Title, s.Colour});
  for (size_t i : MassDrawOrder) chart.Drawn.push_back(chart.Legend[i]);
  // Three bands over each other blend into one muddy area: only the reading that matters most,
  // drawn on top, has its range.
  chart.Banded = {chart.Legend[1]};
  chart.BandName = "PM2.5 ";
  chart.Daily = {{WhoPm25Daily, "PM2.5", mass[1].Colour}, {WhoPm10Daily, "PM10", mass[2].Colour}};
  chart.Annual = {{WhoPm25Annual, "PM2.5", mass[1].Colour}, {WhoPm10Annual, "PM10", mass[2].Colour}};
  chart.Title = std::string("Particulate matter, ") + (standard ? "standard" : "environment") + " readings, ";
  return Script(chart, options);
}

std::string CompareScript(const std::vector<NamedRowsT>& logs, const ChartOptionsT& options) {
  const bool standard = options.Readings == ReadingsT::Standard;
  const int pm = options.Compared == PmT::Pm1 ? 0 : options.Compared == PmT::Pm25 ? 1 : 2;
  const SeriesT& series = MassSeries[standard ? 0 : 1][pm];
  // One axis for all: the wall clock of the earliest row of any log.
  const NamedRowsT* earliest = &logs.front();
  for (const NamedRowsT& log : logs)
    if (log.Rows.front().Instant < earliest->Rows.front().Instant) earliest = &log;
  const int64_t shift = AxisShift(earliest->Rows);
  ChartT chart;
  chart.Shift = shift;
  StartSpan(earliest->Rows.front(), shift, chart);
  size_t most = 0;
  for (const NamedRowsT& log : logs) {
    Span(log.Rows, shift, chart);
    most = std::max(most, log.Rows.size());
  }
  // One rule for every log, so their points mean the same.
  const int64_t width = BucketWidth(most, chart.First, chart.Last, PlotWidth(options));
  chart.Data.reserve(logs.size());
  for (size_t i = 0; i < logs.size(); ++i) {
    chart.Data.push_back(
        MakeData(logs[i].Rows, width, shift, {series.Column}, std::to_string(i + 1), options.YMax));
    chart.Legend.push_back(
        {&chart.Data.back(), series.Column, logs[i].Name, ComparePalette[i % std::size(ComparePalette)]});
  }
  chart.Drawn = chart.Legend;
  chart.Banded = chart.Legend;
  if (options.Compared == PmT::Pm25) {
    chart.Daily = {{WhoPm25Daily, "PM2.5", CompareGuidelineColour}};
    chart.Annual = {{WhoPm25Annual, "PM2.5", CompareGuidelineColour}};
  } else if (options.Compared == PmT::Pm10) {
    chart.Daily = {{WhoPm10Daily, "PM10", CompareGuidelineColour}};
    chart.Annual = {{WhoPm10Annual, "PM10", CompareGuidelineColour}};
  }
  chart.Title = std::string(series.Title) + ", " + (standard ? "standard" : "environment") + " readings, ";
  return Script(chart, options);
}

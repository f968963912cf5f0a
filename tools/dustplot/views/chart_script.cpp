#include "dustplot/views/chart_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "dustplot/fold/buckets.h"
#include "dustplot/fold/daily_figures.h"
#include "dustplot/read/segments.h"
#include "dustplot/read/time_line.h"
#include "dustplot/views/chart_data.h"
#include "dustplot/views/guidelines.h"

namespace {

constexpr size_t BandTopPercentile = 95;  // of a band's tops, that the axis covers
constexpr int64_t Day = SecondsPerDay;
constexpr int64_t YearSpan = 364 * Day;  // a year of rows, give or take its last day
constexpr int PointMarginPixels = 6;     // between the frame and a point at either end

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

// Logs compared: none is a PM series' colour, which would read as PM10 or PM2.5 as it does
// everywhere else, nor the guideline's grey.
constexpr const char* ComparePalette[] = {"#8e44ad", "#138d90", "#c0392b", "#8c564b",
                                          "#d6479b", "#808000", "#000000", "#5d6d7e"};
constexpr const char* CompareGuidelineColour = "#555555";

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

// What one point of the chart is, for its title.
std::string PointName(int64_t width) { return width > 0 ? BucketName(width) + " means, " : ""; }

// The key's name for a bucket with too few rows for its mean to join the line.
std::string PartName(int64_t width) {
  const int64_t days = width / Day;
  if (days == 1) return "day under 18 h";
  const std::string hours = std::to_string(CompleteDaySeconds * days / 3600);
  return (days == 7 ? std::string("week") : std::to_string(days / 7) + " weeks") + " under " + hours + " h";
}

// Everything a chart of one or more data sets shares.
struct ChartT {
  std::vector<DataT> Data;
  std::vector<LineT> Legend;  // in the key's order
  std::vector<LineT> Drawn;   // in drawing order, the last on top
  std::vector<LineT> Banded;  // the lines whose buckets' range is drawn as a band
  std::string BandName;       // a single band's key entry, before "daily range"
  std::vector<GuidelineT> Daily;
  std::vector<GuidelineT> Annual;
  std::string Title;
  int64_t Shift = 0;  // from the rows' instants to the axis (see AxisShift)
  int64_t First = 0;  // the rows' first and last time on the axis
  int64_t Last = 0;
  CivilTimeT FirstTime;  // and as their log printed them
  CivilTimeT LastTime;
};

template <typename RowsT>
void Span(const RowsT& rows, int64_t shift, ChartT& chart) {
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
  // Half a decade under the floor: a count that stays 0 is a line inside the panel, not one
  // hidden in its frame.
  std::string bottom;
  AppendNumber(std::pow(10.0, floorPower - 0.5), bottom, std::chars_format::general);
  out += "set yrange [" + bottom + (most == 0 ? ":10]\n" : ":*]\n");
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
    first = BucketStart(first, width);
    last = BucketStart(last, width) + width - 1;
  }
  // Half a bucket can be less than a pixel, and a row as logged stands on the very first or
  // last moment: a margin keeps the end points, often part days or lone rows drawn as dots,
  // off the frame.
  const int64_t ends = (last - first) * PointMarginPixels / PlotWidth(options);
  first -= ends;
  last += ends;
  for (const DataT& data : chart.Data) out += data.Blocks;
  // Daily means stand at their calendar day: a time line without changes.
  const bool calendar = width >= DayBucket;
  const TicksT ticks = AppendTimeAxis(first, last, options.Width, calendar ? NoOffset : options.Zone,
                                      calendar ? 0 : chart.Shift, out);
  out += "set grid xtics mxtics ytics lc rgb \"#d8d8d8\" lt 1, lc rgb \"#eeeeee\" lt 1\n";
  // Columns three characters wider than gnuplot's tightest: the gap after a title is then
  // clearly wider than the one before it, so each sample line reads as its own title's.
  out += "set key outside bottom center horizontal Left reverse samplen 2 width 2\n";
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
  const std::string range = BucketName(width) + " range";
  auto rangeKey = [&](const std::string& title, const std::string& colour) {
    keys.push_back("keyentry with filledcurves lc rgb " + Quoted(colour) + " title " + QuotedText(title) +
                   NoEnhanced);
    titles.push_back(title.size());
  };
  // Several bands each have their own entry beside their line's, in its colour.
  const bool bandEach = chart.Banded.size() > 1;
  for (const LineT& line : chart.Legend) {
    keys.push_back("keyentry with lines lw 1.5 lc rgb " + Quoted(line.Colour) + " title " +
                   QuotedText(line.Title) + NoEnhanced);
    titles.push_back(line.Title.size());
    if (bandEach && width > 0 && line.Data->Runs) rangeKey(line.Title + " " + range, line.Colour);
  }
  if (!bandEach && width > 0) rangeKey(chart.BandName + range, chart.Banded.front().Colour);
  if (std::any_of(chart.Drawn.begin(), chart.Drawn.end(),
                  [](const LineT& line) { return line.Data->Part; })) {
    const std::string part = PartName(width);
    keys.push_back("keyentry with points pt 6 ps 0.7 lc rgb \"#606060\" title " + Quoted(part));
    titles.push_back(part.size());
  }
  // An annual level on a 24-hour one shares its line, and is labelled beside it: a key entry
  // would show a line of its own that no one could find.
  std::vector<GuidelineT> margin = chart.Daily;
  std::vector<std::string> annual;
  std::vector<GuidelineT> keyed;
  if (chart.Last - chart.First >= YearSpan) {
    for (const GuidelineT& g : chart.Annual) {
      const bool shared = std::any_of(chart.Daily.begin(), chart.Daily.end(),
                                      [&](const GuidelineT& daily) { return daily.Level == g.Level; });
      (shared ? margin : keyed).push_back({g.Level, g.Name, g.Colour, "annual"});
    }
    AnnualGuidelines(keyed, keys, titles, annual);
  }
  // The plot's height less what the key's rows and a title over two lines take from it.
  const int plotPixels = PlotHeight(options) - (KeyRows(titles, options.Width) - 1) * LabelLinePixels -
                         (wide ? LabelLinePixels : 0);
  std::vector<std::string> clauses;
  BandClauses(chart.Banded, clauses);
  std::string labels;
  // Above the bands, so a band never hides them; the lines then go on top.
  MarginGuidelines(margin, keyed, top, std::max(plotPixels, 1), labels, clauses);
  clauses.insert(clauses.end(), annual.begin(), annual.end());
  LineClauses(chart.Drawn, "", clauses);
  AboveClauses(chart.Drawn, clauses);
  keys.insert(keys.end(), clauses.begin(), clauses.end());
  out += labels;
  out += PlotCommand(keys);
  if (options.Counts) AppendCountsPanel(chart, ticks, out);
  return out;
}

// The chart of the mass readings, once chart's span and shift are set; make gives the data of
// the columns drawn at a bucket width.
template <typename MakeT>
std::string MassChart(ChartT& chart, size_t rows, const ChartOptionsT& options, MakeT make) {
  const bool standard = options.Readings == ReadingsT::Standard;
  const SeriesT(&mass)[3] = MassSeries[standard ? 0 : 1];
  const int64_t width = BucketWidth(rows, chart.First, chart.Last, PlotWidth(options));
  std::vector<int> columns;
  for (const SeriesT& s : mass) columns.push_back(s.Column);
  if (options.Counts)
    for (const SeriesT& s : CountSeries) columns.push_back(s.Column);
  chart.Data.push_back(make(width, columns));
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

template <typename RowsT>
std::string ChartScriptOf(const RowsT& rows, const ChartOptionsT& options) {
  ChartT chart;
  const LogRowT first = rows.front();
  const int64_t shift = CivilSeconds(first.Time) - first.Instant;  // as AxisShift
  chart.Shift = shift;
  StartSpan(first, shift, chart);
  Span(rows, shift, chart);
  return MassChart(chart, rows.size(), options, [&](int64_t width, const std::vector<int>& columns) {
    return MakeData(rows, width, shift, columns, "", options.YMax);
  });
}

}  // namespace

std::string ChartScript(const std::vector<LogRowT>& rows, const ChartOptionsT& options) {
  return ChartScriptOf(rows, options);
}

std::string ChartScript(const PackedRowsT& rows, const ChartOptionsT& options) {
  return ChartScriptOf(rows, options);
}

std::string ChartScript(const DayFoldsT& days, const PackedRowsT& rows, const ChartOptionsT& options) {
  ChartT chart;
  chart.Shift = CivilSeconds(days.FirstTime()) - days.FirstInstant();
  chart.First = days.FirstInstant() + chart.Shift;
  chart.Last = days.LastInstant() + chart.Shift;
  chart.FirstTime = days.FirstTime();
  chart.LastTime = days.LastTime();
  const auto count = static_cast<size_t>(days.Rows());
  if (BucketWidth(count, chart.First, chart.Last, PlotWidth(options)) < DayBucket)
    return ChartScriptOf(rows, options);
  return MassChart(chart, count, options, [&](int64_t width, const std::vector<int>& columns) {
    return MakeBucketData(days.DayBuckets(width), width, columns, "", options.YMax);
  });
}

namespace {

// The chart of one reading of several logs, once chart's span and shift are set; make gives the
// data of log i at a bucket width.
template <typename MakeT>
std::string CompareChart(ChartT& chart, const std::vector<std::string>& names, size_t most,
                         const ChartOptionsT& options, MakeT make) {
  const bool standard = options.Readings == ReadingsT::Standard;
  const int pm = options.Compared == PmT::Pm1 ? 0 : options.Compared == PmT::Pm25 ? 1 : 2;
  const SeriesT& series = MassSeries[standard ? 0 : 1][pm];
  // One rule for every log, so their points mean the same.
  const int64_t width = BucketWidth(most, chart.First, chart.Last, PlotWidth(options));
  chart.Data.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    chart.Data.push_back(make(i, width, std::vector<int>{series.Column}));
    chart.Legend.push_back(
        {&chart.Data.back(), series.Column, names[i], ComparePalette[i % std::size(ComparePalette)]});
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

}  // namespace

std::string CompareScript(const std::vector<NamedRowsT>& logs, const ChartOptionsT& options) {
  // One axis for all: the wall clock of the earliest row of any log.
  const NamedRowsT* earliest = &logs.front();
  for (const NamedRowsT& log : logs)
    if (log.Rows.front().Instant < earliest->Rows.front().Instant) earliest = &log;
  const int64_t shift = AxisShift(earliest->Rows);
  ChartT chart;
  chart.Shift = shift;
  StartSpan(earliest->Rows.front(), shift, chart);
  size_t most = 0;
  std::vector<std::string> names;
  for (const NamedRowsT& log : logs) {
    Span(log.Rows, shift, chart);
    most = std::max(most, log.Rows.size());
    names.push_back(log.Name);
  }
  return CompareChart(
      chart, names, most, options, [&](size_t i, int64_t width, const std::vector<int>& columns) {
        return MakeData(logs[i].Rows, width, shift, columns, std::to_string(i + 1), options.YMax);
      });
}

std::string CompareScript(const std::vector<NamedDaysOfT>& logs, const std::vector<NamedRowsT>& rows,
                          const ChartOptionsT& options) {
  const DayFoldsT* earliest = logs.front().Days;
  for (const NamedDaysOfT& log : logs)
    if (log.Days->FirstInstant() < earliest->FirstInstant()) earliest = log.Days;
  ChartT chart;
  chart.Shift = CivilSeconds(earliest->FirstTime()) - earliest->FirstInstant();
  chart.First = earliest->FirstInstant() + chart.Shift;
  chart.Last = chart.First;
  chart.FirstTime = earliest->FirstTime();
  chart.LastTime = chart.FirstTime;
  size_t most = 0;
  std::vector<std::string> names;
  for (const NamedDaysOfT& log : logs) {
    const int64_t last = log.Days->LastInstant() + chart.Shift;
    if (last > chart.Last) {
      chart.Last = last;
      chart.LastTime = log.Days->LastTime();
    }
    most = std::max(most, static_cast<size_t>(log.Days->Rows()));
    names.push_back(log.Name);
  }
  if (BucketWidth(most, chart.First, chart.Last, PlotWidth(options)) < DayBucket)
    return CompareScript(rows, options);
  return CompareChart(chart, names, most, options,
                      [&](size_t i, int64_t width, const std::vector<int>& columns) {
                        return MakeBucketData(logs[i].Days->DayBuckets(width), width, columns,
                                              std::to_string(i + 1), options.YMax);
                      });
}

/*
 * Builds a gnuplot script for the typical day, drawn as two panels side by side, weekdays and
 * weekends. Each kind that has rows first gets one inline data block per reading, listing each
 * hour's mean and quartiles. The blocks come before the multiplot because the plot clauses refer
 * to them by name. Shared axis settings follow, with a y top common to both panels. Each panel
 * then gets its own plot command: key entries, bands and mean lines, or only a centred label when
 * that kind has no rows.
 */
#include "dustplot/views/profile_script.h"

#include <algorithm>
#include <cmath>

#include "dustplot/views/chart_parts.h"

namespace {

constexpr double LowerQuartile = 0.25;
constexpr double UpperQuartile = 0.75;
constexpr int HourLabelPixels = 45;  // an "18:00" label and its room
// Each hour's mean is a point on its line: an hour whose neighbours have no rows has no line to
// either side and would show as nothing.
constexpr const char* MeanStyle = "linespoints lw 2 pt 7 ps 0.8";

// One drawn reading: the reading it takes from the profile, its legend title and its colour.
struct ProfileSeriesT {
  ProfileReadingT Reading;
  const char* Title;
  const char* Colour;
};
// PM2.5 last, over PM10, as in the time chart.
constexpr ProfileSeriesT Series[] = {{ProfilePm10, "PM10", "#1f5fbf"}, {ProfilePm25, "PM2.5", "#e07b00"}};
// Indexed by the same kind number, 0 or 1, as the loops below.
constexpr const char* KindNames[] = {"Weekdays (Mon to Fri)", "Weekends (Sat, Sun)"};

// Gives names such as "$weekdays_pm25". HourBlock defines the block under this name and the plot
// clauses read it back by the same name.
std::string BlockName(int kind, ProfileReadingT reading) {
  return std::string("$") + (kind == Weekdays ? "weekdays" : "weekends") +
         (reading == ProfilePm25 ? "_pm25" : "_pm10");
}

// Each hour at its middle: its mean, lower and upper quartile. An hour without rows breaks the
// line and the band.
std::string HourBlock(const HourProfileT& profile, int kind, ProfileReadingT reading) {
  std::string out = BlockName(kind, reading) + " << EOD\n";
  // In gnuplot data a blank line starts a new segment. One blank line is written per run of empty
  // hours, and only between hours that have rows. With rows in hours 0 to 2 and 5, the block holds
  // 0.5, 1.5, 2.5, a blank line, then 5.5.
  bool gap = false;
  bool wrote = false;
  for (int hour = 0; hour < 24; ++hour) {
    const HourFiguresT& figures = profile.At(static_cast<DayKindT>(kind), reading, hour);
    if (figures.Rows == 0) {
      gap = true;
      continue;
    }
    if (gap && wrote) out += "\n";
    gap = false;
    wrote = true;
    // The point sits at the middle of its hour, so hour 13 is drawn at 13.5.
    AppendNumber(hour + 0.5, out);
    out += ' ';
    AppendNumber(figures.Mean(), out);
    out += ' ';
    AppendNumber(figures.Quantile(LowerQuartile), out);
    out += ' ';
    AppendNumber(figures.Quantile(UpperQuartile), out);
    out += '\n';
  }
  return out + "EOD\n";
}

bool HasRows(const HourProfileT& profile, int kind) {
  for (int hour = 0; hour < 24; ++hour)
    if (profile.At(static_cast<DayKindT>(kind), ProfilePm25, hour).Rows > 0) return true;
  return false;
}

// Over the means and the bands' tops of both panels, so that they compare at a glance.
int Top(const HourProfileT& profile) {
  double highest = 0;
  for (int kind = 0; kind < 2; ++kind) {
    for (const ProfileSeriesT& s : Series) {
      for (int hour = 0; hour < 24; ++hour) {
        const HourFiguresT& figures = profile.At(static_cast<DayKindT>(kind), s.Reading, hour);
        if (figures.Rows == 0) continue;
        highest = std::max({highest, figures.Mean(), static_cast<double>(figures.Quantile(UpperQuartile))});
      }
    }
  }
  // The top is rounded up, then a tenth is added plus one for headroom, with 10 at least. A
  // highest value of 37.2 gives 38 + 3 + 1 = 42, and a highest of 4 gives 5, which is raised to
  // 10.
  const auto whole = static_cast<int>(std::ceil(highest));
  return std::max(whole + whole / 10 + 1, 10);
}

std::string HourTics(int panelPixels) {
  // The label step is the widest that keeps labels at least HourLabelPixels apart. A 540-pixel
  // panel fits 9 labels (60 px each), giving a 3-hour step. A 300-pixel panel fits only 5 (60 px
  // each), giving 6 hours. Anything narrower gets 12 hours.
  const int step = panelPixels / 9 >= HourLabelPixels ? 3 : panelPixels / 5 >= HourLabelPixels ? 6 : 12;
  std::string tics = "set xtics (";
  for (int hour = 0; hour <= 24; hour += step) {
    // Zero-padded, so hour 6 reads "06:00" and hour 24 reads "24:00".
    const std::string label = (hour < 10 ? "0" : "") + std::to_string(hour) + ":00";
    tics += (hour == 0 ? "" : ", ") + Quoted(label) + " " + std::to_string(hour);
  }
  return tics + ")\n";
}

}  // namespace

std::string ProfileScript(const HourProfileT& profile, const std::string& period,
                          const ChartOptionsT& options) {
  std::string out = Terminal(options);
  for (int kind = 0; kind < 2; ++kind) {
    if (!HasRows(profile, kind)) continue;
    for (const ProfileSeriesT& s : Series) out += HourBlock(profile, kind, s.Reading);
  }
  const bool standard = profile.Readings == ReadingsT::Standard;
  // Each of the two panels gets half the plot width, and the tic spacing is chosen from that half.
  const int panelPixels = PlotWidth(options) / 2;
  const int top = Top(profile);
  std::string title = std::string("Typical day: hourly PM2.5 and PM10, ") +
                      (standard ? "standard" : "environment") + " readings, ";
  // The title is judged too wide when its characters at TitleCharPixels each exceed the width less
  // TitlePadding. The trailing ", " is then dropped and period moves to a second line.
  const bool wide =
      static_cast<int>(title.size() + period.size()) * TitleCharPixels > options.Width - TitlePadding;
  title = wide ? title.substr(0, title.size() - 2) + "\\n" + period : title + period;
  out += "set multiplot layout 1,2 title " + Quoted(title) + "\n";
  out += "set xrange [0:24]\n" + HourTics(panelPixels) + "set mxtics 3\n";
  out += "set yrange [0:" + std::to_string(top) + "]\n";
  out += "set ytics 0, " + std::to_string(YStep(top, PlotHeight(options))) + "\n";
  out += "set grid xtics ytics lc rgb \"#d8d8d8\" lt 1\n";
  out += "set ylabel \"µg/m³\"\n";
  out += "set key outside bottom center horizontal Left reverse samplen 2 width -1\n";
  out += "set style fill transparent solid 0.25 noborder\n";
  for (int kind = 0; kind < 2; ++kind) {
    // The day count comes from profile.Days for that kind, with "day" used only for exactly one.
    out += "set title " +
           Quoted(std::string(KindNames[kind]) + ", " + std::to_string(profile.Days[kind]) +
                  (profile.Days[kind] == 1 ? " day" : " days")) +
           "\n";
    // Key entries come first and are added for both panels, so the legend is the same even on an
    // empty panel.
    std::vector<std::string> clauses;
    for (const ProfileSeriesT& s : Series)
      clauses.push_back(std::string("keyentry with ") + MeanStyle + " lc rgb " + Quoted(s.Colour) +
                        " title " + Quoted(std::string(s.Title) + " mean"));
    for (const ProfileSeriesT& s : Series)
      clauses.push_back("keyentry with filledcurves lc rgb " + Quoted(s.Colour) + " title " +
                        Quoted(std::string(s.Title) + " 25-75 %"));
    if (HasRows(profile, kind)) {
      // Clears the "no rows" label, which a previous panel may have set.
      out += "unset label\n";
      // Bands are plotted before the mean lines so that the lines lie on top of them.
      for (const ProfileSeriesT& s : Series)
        clauses.push_back(BlockName(kind, s.Reading) + " using 1:3:4 with filledcurves lc rgb " +
                          Quoted(s.Colour) + " notitle");
      for (const ProfileSeriesT& s : Series)
        clauses.push_back(BlockName(kind, s.Reading) + " using 1:2 with " + MeanStyle + " lc rgb " +
                          Quoted(s.Colour) + " notitle");
    } else {
      out += "set label \"no rows on such days in the period\" at graph 0.5, graph 0.5 center\n";
      clauses.push_back("1/0 notitle");  // a plot of key entries alone trips gnuplot
    }
    out += PlotCommand(clauses);
  }
  return out + "unset multiplot\n";
}

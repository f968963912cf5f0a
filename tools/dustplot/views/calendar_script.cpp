#include "dustplot/views/calendar_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "airquality/us_aqi.h"
#include "dustplot/fold/hour_profile.h"
#include "dustplot/views/chart_parts.h"

namespace {

// WHO 2021 24-hour levels: the guideline, then interim targets 4 to 1, in µg/m³.
constexpr double WhoPm25Levels[] = {15, 25, 37.5, 50, 75};
constexpr double WhoPm10Levels[] = {45, 50, 75, 100, 150};
constexpr const char* WhoNames[] = {"guideline", "target 4", "target 3", "target 2", "target 1"};
// Green at the guideline to purple far above the first target.
constexpr const char* WhoColours[] = {"#1a9850", "#a6d96a", "#fee08b", "#fdae61", "#e34a33", "#7a0177"};
constexpr const char* PartDayColour = "#a8a8a8";
constexpr const char* NoDayBorder = "#d0d0d0";
constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* WeekdayNames[] = {"M", "T", "W", "T", "F", "S", "S"};

// The layout, in cells: six months across, two rows of them a year.
constexpr int MonthsAcross = 6;
constexpr double MonthWidth = 7;          // six weeks and a gap
constexpr double YearHead = 1.6;          // the year's name above its months, at the least
constexpr double MonthHead = 1.3;         // a month's name above its grid, at the least
constexpr double MonthGap = 0.4;          // under a month's grid
constexpr int HeadPixels = 15;            // what a name of the default font needs
constexpr int WeekdayPixels = 9;          // a weekday's initial, in the small font
constexpr double WeekdayColumn = 1;       // the weekdays' initials left of the months
constexpr double CellHalf = 0.45;         // a cell's half side: the rest is the gap between cells
constexpr int DigitPixels = 6;            // a digit of the means' font, and room
constexpr int CellTextPixels = 14;        // the height the mean needs
constexpr int CalendarChromeWidth = 40;   // pixels beside the calendar
constexpr int CalendarChromeHeight = 60;  // title above, the key's first row below

const double* WhoLevels(PmT reading) { return reading == PmT::Pm10 ? WhoPm10Levels : WhoPm25Levels; }

std::string Number(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A level as written on the scale: "37.5", "50".
std::string LevelText(double level) { return Number(level, level == std::floor(level) ? 0 : 1); }

struct CategoryLookT {
  std::string Name;
  std::string Colour;
};

std::vector<CategoryLookT> Categories(ScaleT scale, PmT reading) {
  std::vector<CategoryLookT> categories;
  if (scale == ScaleT::Aqi) {
    for (const AqiCategoryT& c : UsAqiCategories()) categories.push_back({c.Name, c.Colour});
    return categories;
  }
  const double* levels = WhoLevels(reading);
  for (int i = 0; i < 5; ++i)
    categories.push_back({"≤ " + LevelText(levels[i]) + " " + WhoNames[i], WhoColours[i]});
  categories.push_back({"> " + LevelText(levels[4]), WhoColours[5]});
  return categories;
}

// Light text on a dark cell.
bool IsDark(const std::string& colour) {
  const auto channel = [&](size_t at) { return std::stoi(colour.substr(at, 2), nullptr, 16) / 255.0; };
  return 0.299 * channel(1) + 0.587 * channel(3) + 0.114 * channel(5) < 0.5;
}

double DayMean(const DayFiguresT& day, PmT reading) {
  const uint64_t sum = reading == PmT::Pm10 ? day.Pm10Sum : day.Pm25Sum;
  return static_cast<double>(sum) / static_cast<double>(day.Rows);
}

struct BlockT {
  std::string Name;  // "kitchen 2024" or "2024"
  int Year = 0;
  const std::vector<DayFiguresT>* Days = nullptr;
};

std::string Point(double x, double y) {
  std::string out;
  AppendNumber(x, out);
  out += ' ';
  AppendNumber(y, out);
  return out;
}

}  // namespace

int CalendarCategory(ScaleT scale, PmT reading, double mean) {
  if (scale == ScaleT::Aqi) {
    const int aqi = UsAqi(reading == PmT::Pm10 ? PollutantT::Pm10 : PollutantT::Pm25, mean);
    const auto all = UsAqiCategories();
    const AqiCategoryT& category = UsAqiCategory(aqi);
    for (size_t i = 0; i < all.size(); ++i)
      if (&all[i] == &category) return static_cast<int>(i);
    return static_cast<int>(all.size()) - 1;
  }
  const double* levels = WhoLevels(reading);
  int category = 0;
  while (category < 5 && mean > levels[category]) ++category;
  return category;
}

std::string CalendarScript(const std::vector<NamedDaysT>& logs, const ChartOptionsT& options) {
  const PmT reading = options.Compared == PmT::Pm10 ? PmT::Pm10 : PmT::Pm25;
  const std::vector<CategoryLookT> categories = Categories(options.Scale, reading);
  std::vector<BlockT> blocks;
  for (const NamedDaysT& log : logs) {
    for (int year = log.Days.front().Year; year <= log.Days.back().Year; ++year) {
      const std::string name =
          log.Name.empty() ? std::to_string(year) : log.Name + " " + std::to_string(year);
      blocks.push_back({name, year, &log.Days});
    }
  }
  const double width = MonthsAcross * MonthWidth;
  // Cells shrink with the blocks drawn; the names above them keep the room their text needs.
  double yearHead = YearHead;
  double monthHead = MonthHead;
  double cellHeightPixels = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const double blockCells = yearHead + 2 * (monthHead + 7 + MonthGap);
    cellHeightPixels =
        (options.Height - CalendarChromeHeight - 30) / (blockCells * static_cast<double>(blocks.size()));
    yearHead = std::max(YearHead, HeadPixels / cellHeightPixels);
    monthHead = std::max(MonthHead, HeadPixels / cellHeightPixels);
  }
  const double monthHeight = monthHead + 7 + MonthGap;
  const double blockHeight = yearHead + 2 * monthHeight;
  const double height = blockHeight * static_cast<double>(blocks.size());
  const double cellPixels = (options.Width - CalendarChromeWidth) / (width + WeekdayColumn);

  std::string cells;   // the days with rows: x y colour
  std::string empty;   // the days without: x y
  std::string light;   // means printed in dark text: x y text
  std::string dark;    // and in light text
  std::string labels;  // names of years, months and weekdays
  for (size_t b = 0; b < blocks.size(); ++b) {
    const BlockT& block = blocks[b];
    const double top = blockHeight * static_cast<double>(b);
    labels += "set label " + QuotedText(block.Name) + NoEnhanced + " at first 0, first " +
              Number(top + yearHead / 2, 2) + " left font \",11\"\n";
    auto day = std::lower_bound(block.Days->begin(), block.Days->end(), block.Year,
                                [](const DayFiguresT& d, int year) { return d.Year < year; });
    for (int month = 1; month <= 12; ++month) {
      const double left = ((month - 1) % MonthsAcross) * MonthWidth;
      const int monthRow = (month - 1) / MonthsAcross;
      const double monthTop = top + yearHead + monthRow * monthHeight;
      labels += "set label " + Quoted(MonthNames[month - 1]) + " at first " + Number(left + 3, 2) +
                ", first " + Number(monthTop + monthHead / 2, 2) + " center\n";
      if (month % MonthsAcross == 1 && cellHeightPixels >= WeekdayPixels) {
        for (int weekday = 0; weekday < 7; ++weekday)
          labels += "set label " + Quoted(WeekdayNames[weekday]) + " at first -0.5, first " +
                    Number(monthTop + monthHead + weekday + 0.5, 2) + " center font \",8\"\n";
      }
      const int firstWeekday = WeekdayOf({block.Year, month, 1, 0, 0, 0});
      for (int date = 1; date <= 31 && IsValidDate(block.Year, month, date); ++date) {
        const int slot = date - 1 + firstWeekday;
        const int week = slot / 7;
        const double x = left + week + 0.5;
        const double y = monthTop + monthHead + slot % 7 + 0.5;
        std::string colour;
        while (day != block.Days->end() &&
               (day->Year < block.Year || (day->Year == block.Year &&
                                           (day->Month < month || (day->Month == month && day->Day < date)))))
          ++day;
        if (day != block.Days->end() && day->Year == block.Year && day->Month == month && day->Day == date) {
          colour = PartDayColour;
          if (IsComplete(*day)) {
            const double mean = DayMean(*day, reading);
            colour = categories[static_cast<size_t>(CalendarCategory(options.Scale, reading, mean))].Colour;
            // A tenth where it fits, else the whole number above: 15.3 must not read as the 15
            // that meets the guideline.
            std::string text = Number(mean, 1);
            if (static_cast<int>(text.size()) * DigitPixels > cellPixels) text = Number(std::ceil(mean), 0);
            const bool fits = static_cast<int>(text.size()) * DigitPixels <= cellPixels &&
                              CellTextPixels <= cellHeightPixels;
            if (fits) (IsDark(colour) ? dark : light) += Point(x, y) + " " + text + "\n";
          }
        }
        if (colour.empty())
          empty += Point(x, y) + "\n";
        else
          cells += Point(x, y) + " 0x" + colour.substr(1) + "\n";
      }
    }
  }

  std::string out = Terminal(options);
  if (!cells.empty()) out += "$cells << EOD\n" + cells + "EOD\n";
  if (!empty.empty()) out += "$empty << EOD\n" + empty + "EOD\n";
  if (!light.empty()) out += "$light << EOD\n" + light + "EOD\n";
  if (!dark.empty()) out += "$dark << EOD\n" + dark + "EOD\n";
  const bool standard = options.Readings == ReadingsT::Standard;
  const std::string what =
      std::string("Daily mean ") + (reading == PmT::Pm10 ? "PM10" : "PM2.5") + ", " +
      (standard ? "standard" : "environment") + " readings, " +
      (options.Scale == ScaleT::Aqi ? "US AQI categories" : "WHO 2021 24-h levels in µg/m³");
  out += "set title " + Quoted(what) + "\n";
  out += "unset border\nunset xtics\nunset ytics\nunset grid\n";
  out += "set xrange [" + Number(-WeekdayColumn, 2) + ":" + Number(width, 2) + "]\n";
  out += "set yrange [" + Number(height, 2) + ":0]\n";
  out += "set lmargin 2\nset rmargin 2\nset tmargin 3\n";
  out += "set key outside bottom center horizontal Left reverse samplen 1 width -1\n";
  out += labels;
  std::vector<std::string> clauses;
  clauses.reserve(categories.size() + 5);
  for (const CategoryLookT& c : categories)
    clauses.push_back("keyentry with boxes fs solid 1.0 noborder lc rgb " + Quoted(c.Colour) + " title " +
                      Quoted(c.Name));
  clauses.push_back("keyentry with boxes fs solid 1.0 noborder lc rgb " + Quoted(PartDayColour) +
                    " title \"day under 18 h\"");
  const std::string half = Number(CellHalf, 2);
  if (!empty.empty())
    clauses.push_back("$empty using 1:2:(" + half + "):(" + half + ") with boxxyerror fs empty lc rgb " +
                      Quoted(NoDayBorder) + " notitle");
  if (!cells.empty())
    clauses.push_back("$cells using 1:2:(" + half + "):(" + half +
                      "):3 with boxxyerror fs solid 1.0 noborder lc rgb variable notitle");
  if (!light.empty())
    clauses.push_back("$light using 1:2:3 with labels font \",8\" tc rgb \"#000000\" notitle");
  if (!dark.empty())
    clauses.push_back("$dark using 1:2:3 with labels font \",8\" tc rgb \"#ffffff\" notitle");
  out += PlotCommand(clauses);
  return out;
}

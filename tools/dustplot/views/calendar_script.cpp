#include "dustplot/views/calendar_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numeric>
#include <tuple>

#include "airquality/us_aqi.h"
#include "dustplot/fold/hour_profile.h"
#include "dustplot/views/chart_parts.h"

namespace {

// WHO 2021 24-hour levels: the guideline, then interim targets 4 to 1, in tenths of µg/m³ so
// that a day's sum of whole readings compares with them exactly.
constexpr int64_t WhoPm25Tenths[] = {150, 250, 375, 500, 750};
constexpr int64_t WhoPm10Tenths[] = {450, 500, 750, 1000, 1500};
constexpr int WhoLevelCount = 5;
constexpr const char* WhoAbove[] = {"above guideline", "above interim target 4", "above interim target 3",
                                    "above interim target 2", "above interim target 1"};
// Green only within the guideline; every step above it a warning, darker as it rises.
constexpr const char* WhoColours[] = {"#1a9850", "#ffe033", "#fd8d3c", "#e31a1c", "#99000d", "#54278f"};
constexpr const char* PartDayColour = "#a8a8a8";
constexpr const char* NoDayBorder = "#d0d0d0";
constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* WeekdayNames[] = {"M", "T", "W", "T", "F", "S", "S"};

// The layout, in cells, which are square: months of six weeks and a gap, as many to a row (up
// to two years' worth) and blocks side by side as give the largest cells.
constexpr int MostMonthsAcross = 24;
constexpr double MonthWidth = 7;       // six weeks at the most, and a gap
constexpr double MonthWeeksWidth = 6;  // the last month of a row needs no gap
constexpr double YearHead = 1.6;       // the block's name above its months, at the least
constexpr double MonthHead = 1.3;      // a month's name above its grid, at the least
constexpr double MonthGap = 0.4;       // under a month's grid
constexpr double WeekdayColumn = 1;    // the weekdays' initials left of the months
constexpr double BlockGap = 1;         // between blocks side by side
constexpr double CellHalf = 0.45;      // a cell's half side: the rest is the gap between cells
constexpr int HeadPixels = 16;         // a name of the default font, with room above and below
constexpr int NameCharPixels = 8;      // a character of a block's name, and room
constexpr int YearMonthPixels = 60;    // "Jan 2025"
constexpr int WeekdayPixels = 9;       // a weekday's initial, in the small font
constexpr int DigitPixels = 6;         // a character of the figures' font, and room
constexpr int CellTextPixels = 14;     // the height a figure needs
constexpr int SidePixels = 20;         // left and right of the plot
constexpr int TitlePixels = 40;        // above it
constexpr int KeyLinePixels = 18;      // a row of the key under it
constexpr int KeyCharPixels = 8;       // a character of a key entry, as gnuplot reckons it
constexpr int KeySamplePixels = 40;    // a key entry's sample and spacing
constexpr int KeyPadding = 12;         // above and under the key

const int64_t* WhoTenths(PmT reading) { return reading == PmT::Pm10 ? WhoPm10Tenths : WhoPm25Tenths; }

// A level as written on the scale: "37.5", "50".
std::string LevelText(int64_t tenths) {
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "");
}

// The category of a figure given in tenths of µg/m³, counted exactly.
int WhoCategoryOfTenths(PmT reading, uint64_t sum, uint64_t rows) {
  const int64_t* levels = WhoTenths(reading);
  int category = 0;
  while (category < WhoLevelCount && sum * 10 > rows * static_cast<uint64_t>(levels[category])) ++category;
  return category;
}

PollutantT Pollutant(PmT reading) { return reading == PmT::Pm10 ? PollutantT::Pm10 : PollutantT::Pm25; }

int AqiCategoryIndex(int aqi) {
  const auto all = UsAqiCategories();
  const AqiCategoryT& category = UsAqiCategory(aqi);
  for (size_t i = 0; i < all.size(); ++i)
    if (&all[i] == &category) return static_cast<int>(i);
  return static_cast<int>(all.size()) - 1;
}

struct CategoryLookT {
  std::string Name;
  std::string Colour;
};

std::vector<CategoryLookT> Categories(ScaleT scale, PmT reading) {
  std::vector<CategoryLookT> categories;
  if (scale == ScaleT::Aqi) {
    const auto all = UsAqiCategories();
    for (const AqiCategoryT& c : all) {
      const std::string range = &c == &all.back() ? "≥ " + std::to_string(c.Low)
                                                  : std::to_string(c.Low) + "–" + std::to_string(c.High);
      categories.push_back({range + " " + c.Name, c.Colour});
    }
    return categories;
  }
  const int64_t* levels = WhoTenths(reading);
  categories.push_back({"≤ " + LevelText(levels[0]) + " within 24-h guideline", WhoColours[0]});
  for (int i = 0; i + 1 < WhoLevelCount; ++i)
    categories.push_back(
        {LevelText(levels[i]) + "–" + LevelText(levels[i + 1]) + " " + WhoAbove[i], WhoColours[i + 1]});
  categories.push_back({"> " + LevelText(levels[WhoLevelCount - 1]) + " " + WhoAbove[WhoLevelCount - 1],
                        WhoColours[WhoLevelCount]});
  return categories;
}

// Light text on a dark cell.
bool IsDark(const std::string& colour) {
  const auto channel = [&](size_t at) { return std::stoi(colour.substr(at, 2), nullptr, 16) / 255.0; };
  return 0.299 * channel(1) + 0.587 * channel(3) + 0.114 * channel(5) < 0.5;
}

// A figure fits with room to both sides inside the cell as painted, so that neighbours' figures
// never run together; a point takes half a digit.
bool TextFits(const std::string& text, double cellPixels) {
  int pixels = 2;
  for (const char c : text) pixels += c == '.' ? DigitPixels / 2 : DigitPixels;
  return !text.empty() && pixels <= 2 * CellHalf * cellPixels && CellTextPixels <= cellPixels;
}

uint64_t DaySum(const DayFiguresT& day, PmT reading) {
  return reading == PmT::Pm10 ? day.Pm10Sum : day.Pm25Sum;
}

// A log's block: its months from the first with a complete day to the last (all its months
// if it has none), in rows, under its name.
struct BlockT {
  std::string Name;    // "kitchen 2024", "2024–2025"
  int FirstMonth = 0;  // months since year 0: year * 12 + month - 1
  int LastMonth = 0;
  const std::vector<DayFiguresT>* Days = nullptr;
};

size_t CodePoints(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

int MonthNumber(const DayFiguresT& day) { return day.Year * 12 + day.Month - 1; }

std::vector<BlockT> Blocks(const std::vector<NamedDaysT>& logs) {
  std::vector<BlockT> blocks;
  for (const NamedDaysT& log : logs) {
    // Months of part days only at either end would be a block of grey cells: a log running
    // an hour into January keeps the cells of its year.
    const auto complete = [](const DayFiguresT& day) { return IsComplete(day); };
    const auto first = std::find_if(log.Days.begin(), log.Days.end(), complete);
    const auto last = std::find_if(log.Days.rbegin(), log.Days.rend(), complete);
    const bool any = first != log.Days.end();
    const DayFiguresT& from = any ? *first : log.Days.front();
    const DayFiguresT& to = any ? *last : log.Days.back();
    std::string name = std::to_string(from.Year);
    if (to.Year != from.Year) name += "–" + std::to_string(to.Year);
    blocks.push_back(
        {log.Name.empty() ? name : log.Name + " " + name, MonthNumber(from), MonthNumber(to), &log.Days});
  }
  return blocks;
}

int MonthRows(const BlockT& block, int across) { return (block.LastMonth - block.FirstMonth) / across + 1; }

// How the blocks are laid out and how large a cell is, in pixels (points for a PDF): the blocks
// in a grid, Columns to a row in their order, each of rows of Across months.
struct LayoutT {
  int Across = 6;
  int Columns = 1;
  double Cell = 0;
  double YearHead = ::YearHead;
  double MonthHead = ::MonthHead;
  double Width = 0;   // cells, from the left of the first weekday column
  double Height = 0;  // cells

  double MonthHeight() const { return MonthHead + 7 + MonthGap; }
  double BlockWidth() const { return WeekdayColumn + (Across - 1) * MonthWidth + MonthWeeksWidth; }
  // Where a block's first month starts, its weekdays left of it.
  double BlockLeft(size_t block) const {
    return static_cast<double>(block % static_cast<size_t>(Columns)) * (BlockWidth() + BlockGap);
  }
  // The height of each row of blocks: that of its tallest.
  std::vector<double> RowHeights(const std::vector<BlockT>& blocks) const {
    std::vector<double> heights((blocks.size() + static_cast<size_t>(Columns) - 1) /
                                static_cast<size_t>(Columns));
    for (size_t i = 0; i < blocks.size(); ++i) {
      double& height = heights[i / static_cast<size_t>(Columns)];
      height = std::max(height, YearHead + MonthRows(blocks[i], Across) * MonthHeight());
    }
    return heights;
  }
};

// Every arrangement of months to a row and blocks side by side, for the largest cells. Blocks
// side by side need room for their names, which keep their pixels whatever the cells.
LayoutT Layout(const std::vector<BlockT>& blocks, double plotWidth, double plotHeight) {
  int longest = 0;
  size_t longestName = 0;
  for (const BlockT& block : blocks) {
    longest = std::max(longest, block.LastMonth - block.FirstMonth + 1);
    longestName = std::max(longestName, CodePoints(block.Name));
  }
  LayoutT best;
  for (int columns = 1; columns <= static_cast<int>(blocks.size()); ++columns) {
    for (int across = 1; across <= std::min(longest, MostMonthsAcross); ++across) {
      LayoutT layout;
      layout.Across = across;
      layout.Columns = columns;
      layout.Width = columns * layout.BlockWidth() + (columns - 1) * BlockGap;
      // The names keep the pixels their text needs, so they take more cells as cells shrink.
      for (int pass = 0; pass < 5; ++pass) {
        const std::vector<double> rows = layout.RowHeights(blocks);
        layout.Height = std::accumulate(rows.begin(), rows.end(), 0.0);
        layout.Cell = std::min(plotWidth / layout.Width, plotHeight / layout.Height);
        if (pass == 4) break;
        layout.YearHead = std::max(YearHead, HeadPixels / layout.Cell);
        layout.MonthHead = std::max(MonthHead, HeadPixels / layout.Cell);
      }
      const bool namesFit = columns == 1 || static_cast<double>(longestName) * NameCharPixels <=
                                                layout.BlockWidth() * layout.Cell;
      if (namesFit && layout.Cell > best.Cell) best = layout;
    }
  }
  return best;
}

std::string Number(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// An x where labels stand, as short as it goes: "0", "-0.5", "36".
std::string LabelX(double x) {
  std::string out;
  AppendNumber(x, out, std::chars_format::general);
  return out;
}

std::string Point(double x, double y) {
  std::string out;
  AppendNumber(x, out);
  out += ' ';
  AppendNumber(y, out);
  return out;
}

}  // namespace

int CalendarCategory(ScaleT scale, PmT reading, double mean) {
  if (scale == ScaleT::Aqi) return AqiCategoryIndex(UsAqi(Pollutant(reading), mean));
  const int64_t* levels = WhoTenths(reading);
  int category = 0;
  while (category < WhoLevelCount && mean * 10 > static_cast<double>(levels[category])) ++category;
  return category;
}

namespace {

// The figure of a day in the format, before any is left out.
std::string FigureText(ScaleT scale, PmT reading, uint64_t sum, uint64_t rows, FiguresT figures) {
  if (figures == FiguresT::None) return {};
  if (scale == ScaleT::Aqi)
    return std::to_string(UsAqi(Pollutant(reading), static_cast<double>(sum) / static_cast<double>(rows)));
  // Rounded up, never down: a mean just above a level must not print as the level itself.
  if (figures == FiguresT::Whole) return std::to_string((sum + rows - 1) / rows);
  const uint64_t tenths = (sum * 10 + rows - 1) / rows;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

FiguresT CalendarFigures(ScaleT scale, PmT reading, const std::vector<NamedDaysT>& logs, double cellPixels) {
  bool tenths = scale == ScaleT::Who;
  bool whole = true;
  for (const NamedDaysT& log : logs) {
    for (const DayFiguresT& day : log.Days) {
      if (!IsComplete(day)) continue;
      const auto rows = static_cast<uint64_t>(day.Rows);
      const uint64_t sum = DaySum(day, reading);
      tenths = tenths && TextFits(FigureText(scale, reading, sum, rows, FiguresT::Tenths), cellPixels);
      whole = whole && TextFits(FigureText(scale, reading, sum, rows, FiguresT::Whole), cellPixels);
    }
  }
  return tenths ? FiguresT::Tenths : whole ? FiguresT::Whole : FiguresT::None;
}

CalendarCellT CalendarCell(ScaleT scale, PmT reading, uint64_t sum, int64_t rows, FiguresT figures) {
  CalendarCellT cell;
  const auto count = static_cast<uint64_t>(rows);
  if (scale == ScaleT::Aqi) {
    cell.Category =
        AqiCategoryIndex(UsAqi(Pollutant(reading), static_cast<double>(sum) / static_cast<double>(rows)));
    cell.Colour = UsAqiCategories()[static_cast<size_t>(cell.Category)].Colour;
  } else {
    cell.Category = WhoCategoryOfTenths(reading, sum, count);
    cell.Colour = WhoColours[cell.Category];
  }
  cell.Text = FigureText(scale, reading, sum, count, figures);
  // 37.2 cannot read as 38 in a cell of the colour up to 37.5: such a cell alone shows no figure.
  if (scale == ScaleT::Who && figures == FiguresT::Whole &&
      WhoCategoryOfTenths(reading, std::stoull(cell.Text) * 10, 10) != cell.Category)
    cell.Text.clear();
  cell.LightText = IsDark(cell.Colour);
  return cell;
}

std::string CalendarScript(const std::vector<NamedDaysT>& logs, const ChartOptionsT& options) {
  const PmT reading = options.Compared == PmT::Pm10 ? PmT::Pm10 : PmT::Pm25;
  const std::vector<CategoryLookT> categories = Categories(options.Scale, reading);
  const std::vector<BlockT> blocks = Blocks(logs);

  // The plot's place on the page is fixed, so that the cells' size in pixels is known here.
  size_t longest = std::string("day under 18 h").size();
  for (const CategoryLookT& c : categories) longest = std::max(longest, CodePoints(c.Name));
  const int keyColumn = static_cast<int>(longest) * KeyCharPixels + KeySamplePixels;
  const int keyColumns = std::max(1, (options.Width - 2 * SidePixels) / keyColumn);
  const int keyRows = (static_cast<int>(categories.size()) + 1 + keyColumns - 1) / keyColumns;
  const int bottom = keyRows * KeyLinePixels + KeyPadding;
  const double plotWidth = options.Width - 2 * SidePixels;
  const double plotHeight = options.Height - TitlePixels - bottom;
  const LayoutT layout = Layout(blocks, plotWidth, plotHeight);
  const double cellPixels = layout.Cell;
  const FiguresT figures = CalendarFigures(options.Scale, reading, logs, cellPixels);

  std::string cells;   // the days with rows: x y colour
  std::string empty;   // the days without: x y
  std::string light;   // figures printed in dark text: x y text
  std::string dark;    // and in light text
  std::string labels;  // names of blocks, months and weekdays
  const std::vector<double> rowHeights = layout.RowHeights(blocks);
  double top = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const BlockT& block = blocks[i];
    const double blockLeft = layout.BlockLeft(i);
    if (i > 0 && i % static_cast<size_t>(layout.Columns) == 0)
      top += rowHeights[i / static_cast<size_t>(layout.Columns) - 1];
    labels += "set label " + QuotedText(block.Name) + NoEnhanced + " at first " + LabelX(blockLeft) +
              ", first " + Number(top + layout.YearHead / 2, 2) + " left font \",11\"\n";
    const bool years = block.FirstMonth / 12 != block.LastMonth / 12;
    auto day = block.Days->begin();
    for (int number = block.FirstMonth; number <= block.LastMonth; ++number) {
      const int year = number / 12;
      const int month = number % 12 + 1;
      const int slot = number - block.FirstMonth;
      const double left = blockLeft + (slot % layout.Across) * MonthWidth;
      const int monthRow = slot / layout.Across;
      const double monthTop = top + layout.YearHead + monthRow * layout.MonthHeight();
      const double gridTop = monthTop + layout.MonthHead;
      // Over several years each January says its year, where the month's width holds it.
      std::string name = MonthNames[month - 1];
      if (years && month == 1 && MonthWidth * cellPixels >= YearMonthPixels)
        name += " " + std::to_string(year);
      labels += "set label " + Quoted(name) + " at first " + Number(left + 3, 2) + ", first " +
                Number(monthTop + layout.MonthHead / 2, 2) + " center\n";
      if (slot % layout.Across == 0 && cellPixels >= WeekdayPixels) {
        for (int weekday = 0; weekday < 7; ++weekday)
          labels += "set label " + Quoted(WeekdayNames[weekday]) + " at first " + LabelX(left - 0.5) +
                    ", first " + Number(gridTop + weekday + 0.5, 2) + " center font \",8\"\n";
      }
      const int firstWeekday = WeekdayOf({year, month, 1, 0, 0, 0});
      for (int date = 1; date <= 31 && IsValidDate(year, month, date); ++date) {
        const int place = date - 1 + firstWeekday;
        const int week = place / 7;
        const double x = left + week + 0.5;
        const double y = gridTop + place % 7 + 0.5;
        while (day != block.Days->end() &&
               std::tie(day->Year, day->Month, day->Day) < std::tie(year, month, date))
          ++day;
        const bool hasRows =
            day != block.Days->end() && day->Year == year && day->Month == month && day->Day == date;
        if (!hasRows) {
          empty += Point(x, y) + "\n";
          continue;
        }
        std::string colour = PartDayColour;
        if (IsComplete(*day)) {
          const CalendarCellT cell =
              CalendarCell(options.Scale, reading, DaySum(*day, reading), day->Rows, figures);
          colour = cell.Colour;
          if (!cell.Text.empty()) (cell.LightText ? dark : light) += Point(x, y) + " " + cell.Text + "\n";
        }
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
  const std::string pm = reading == PmT::Pm10 ? "PM10" : "PM2.5";
  const std::string readings = standard ? "standard readings" : "environment readings";
  const std::string what = options.Scale == ScaleT::Aqi ? "Daily US AQI of the mean " + pm + ", " + readings
                                                        : "Daily mean " + pm + " in µg/m³, " + readings +
                                                              ", against the WHO 2021 24-h levels";
  out += "set title " + Quoted(what) + "\n";
  out += "unset border\nunset xtics\nunset ytics\nunset grid\n";
  // The ranges give a cell the same pixels across and down. The calendar stands centred with
  // the key right under it, what they leave shared out above and below.
  const double spareCells = plotWidth / cellPixels - layout.Width;
  out += "set xrange [" + Number(-WeekdayColumn - spareCells / 2, 2) + ":" +
         Number(layout.Width - WeekdayColumn + spareCells / 2, 2) + "]\n";
  out += "set yrange [" + Number(layout.Height, 2) + ":0]\n";
  const double calendarTop = TitlePixels + (plotHeight - layout.Height * cellPixels) / 2;
  const double calendarBottom = options.Height - calendarTop - layout.Height * cellPixels;
  const auto screen = [](double pixels, int of) { return Number(pixels / of, 4); };
  out += "set lmargin at screen " + screen(SidePixels, options.Width) + "\n";
  out += "set rmargin at screen " + screen(options.Width - SidePixels, options.Width) + "\n";
  out += "set tmargin at screen " + screen(options.Height - calendarTop, options.Height) + "\n";
  out += "set bmargin at screen " + screen(calendarBottom, options.Height) + "\n";
  out += "set key at screen 0.5, screen " + screen(calendarBottom - KeyPadding / 2.0, options.Height) +
         " center top horizontal Left reverse samplen 1 width -1 maxrows " + std::to_string(keyRows) + "\n";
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

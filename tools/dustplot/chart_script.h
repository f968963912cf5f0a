#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dustplot/daily_figures.h"
#include "dustplot/time_line.h"
#include "logrow/log_row.h"

enum class ChartFormatT { Png, Svg, Pdf };

// The mass reading a comparison of logs draws.
enum class PmT { Pm1, Pm25, Pm10 };

struct ChartOptionsT {
  ChartFormatT Format = ChartFormatT::Png;
  int Width = 1280;  // pixels; points (1/72 in) for a PDF
  int Height = 720;
  ReadingsT Readings = ReadingsT::Standard;
  bool Counts = false;  // a lower panel with the six particle counts
  int YMax = 0;         // ug/m3: the top of the axis, values above it marked there; 0 to fit what is drawn
  PmT Compared = PmT::Pm25;
  UtcOffsetT Zone = NoOffset;  // the zone the rows were placed on the time line by: ticks read its clock
};

// One log of a comparison: its rows and the name its line is labelled with.
struct NamedRowsT {
  std::string Name;
  std::vector<LogRowT> Rows;
};

// A tick of a listed time axis: majors carry a label, minors none.
struct TickMarkT {
  int64_t At = 0;
  std::string Label;
  bool Major = true;
};

// Time-axis ticks: a step in seconds, where the first tick falls, and gnuplot's label format.
// Spans of many months have ticks on the first of the month instead. Marks lists the ticks
// drawn: the months, or a chart's steps placed by their wall-clock times.
struct TicksT {
  int64_t Step = 0;
  int64_t First = 0;
  int Minor = 1;  // minor intervals per step
  std::string Format;
  int Months = 0;  // above 0: a major tick every Months months, counted from January
  std::vector<TickMarkT> Marks;
};

// About one tick per 110 pixels of width, on round times of the day or week; over many months,
// one per 80 pixels on the first of a month, with the year on each January and on the first.
TicksT ChooseTicks(int64_t first, int64_t last, int width);

// The whole gnuplot script, data inline, drawing to standard output. rows is not empty.
// When rows outnumber the plot's pixels, hourly or daily means are drawn with their range.
std::string ChartScript(const std::vector<LogRowT>& rows, const ChartOptionsT& options);

// One line per log for the reading options.Compared, on the same rules. No log is empty.
std::string CompareScript(const std::vector<NamedRowsT>& logs, const ChartOptionsT& options);

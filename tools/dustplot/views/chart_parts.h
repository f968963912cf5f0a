#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dustplot/views/chart_options.h"
#include "logrow/civil_time.h"

// What the views' scripts share: the terminal, the time axis, the guidelines, the key's room and
// the quoting of texts. Sizes are in pixels, points for a PDF.

constexpr int MarginPixels = 220;    // the left and right margins beside the plot
constexpr int ChromePixels = 110;    // title, time labels and key above and below the plot
constexpr int LabelLinePixels = 15;  // a line of text, with its spacing
constexpr int TitleCharPixels = 7;   // a character of the title, on average
constexpr int PanelKeyPixels = 50;   // the upper panel's key, over two or three rows
constexpr int TitlePadding = 40;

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

// For the script's own texts, which hold gnuplot escapes such as \n on purpose.
std::string Quoted(const std::string& text);
// For names from outside (file names, labels, anything read): they stay text, whatever they
// hold, control characters shown as '?'. Follow it with NoEnhanced where gnuplot takes it (a
// label, a title), so that ^, _, @ and braces draw as they are on any terminal.
std::string QuotedText(const std::string& text);
constexpr const char* NoEnhanced = " noenhanced";
// "2024-03-05T07:13:01", the time format of the data blocks.
std::string TimeText(int64_t seconds);
// "2024-03-05 07:13"
std::string MinuteText(const CivilTimeT& time);
void AppendNumber(uint32_t value, std::string& out);
// Two decimals when fixed, six significant digits when general.
void AppendNumber(double value, std::string& out, std::chars_format format = std::chars_format::fixed);

// "plot" and its clauses, one per line.
std::string PlotCommand(const std::vector<std::string>& clauses);

// The chart's size, format and font.
std::string Terminal(const ChartOptionsT& options);
int PlotWidth(const ChartOptionsT& options);
// Two panels each have a key of their own.
int PlotHeight(const ChartOptionsT& options);
// A round step for the y axis that leaves each label room of its own.
int YStep(int top, int plotPixels);
// The rows gnuplot gives a key under the plot, from each entry's length.
int KeyRows(const std::vector<size_t>& titles, int width);

struct GuidelineT {
  int Level;  // ug/m3
  const char* Name;
  const char* Colour;
  const char* Mean = "24-h";  // the mean it judges, for a label: "24-h", "annual"
};

// Dashed lines in the colour of what they judge, labelled in the right margin, one line for
// guidelines on one level and a label for each, nearer its own line than any other line drawn,
// those of elsewhere (guidelines keyed instead) too. plotPixels may be less than the plot's
// height, never more: it only adds room between labels.
void MarginGuidelines(std::vector<GuidelineT> levels, const std::vector<GuidelineT>& elsewhere, int top,
                      int plotPixels, std::string& labels, std::vector<std::string>& clauses);
// Fainter and dotted, named in the key.
void AnnualGuidelines(const std::vector<GuidelineT>& levels, std::vector<std::string>& keys,
                      std::vector<size_t>& titles, std::vector<std::string>& clauses);

// The time axis over first..last (seconds on the axis: instants plus shift), widened around a
// single row, with ticks that read the zone's clock.
TicksT AppendTimeAxis(int64_t first, int64_t last, int width, UtcOffsetT zone, int64_t shift,
                      std::string& out);
// Its ticks, labelled or not (an upper panel's).
void AppendTimeTicks(const TicksT& ticks, bool labelled, std::string& out);

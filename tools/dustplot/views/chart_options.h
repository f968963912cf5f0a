#pragma once

#include "dustplot/fold/daily_figures.h"
#include "dustplot/read/time_line.h"

enum class ChartFormatT { Png, Svg, Pdf };

// The mass reading a comparison of logs draws.
enum class PmT { Pm1, Pm25, Pm10 };

// What a chart shows: the readings over time, a calendar of daily means, or the typical day.
enum class ViewT { Time, Calendar, Profile };

// The categories a calendar colours its days by.
enum class ScaleT { Who, Aqi };

struct ChartOptionsT {
  ChartFormatT Format = ChartFormatT::Png;
  int Width = 1280;  // pixels; points (1/72 in) for a PDF
  int Height = 720;
  ReadingsT Readings = ReadingsT::Standard;
  bool Counts = false;  // a lower panel with the six particle counts
  int YMax = 0;         // ug/m3: the top of the axis, values above it marked there; 0 to fit what is drawn
  PmT Compared = PmT::Pm25;  // also the reading of a calendar
  ViewT View = ViewT::Time;
  ScaleT Scale = ScaleT::Who;
  UtcOffsetT Zone = NoOffset;  // the zone the rows were placed on the time line by: ticks read its clock
};

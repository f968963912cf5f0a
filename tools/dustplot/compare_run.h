#pragma once

#include <string>

#include "dustplot/command_line.h"

// dustplot --compare: each log read on its own, drawn as its own line, and given its own
// block of daily figures. Raises EPlotFailure; notes on malformed lines go to err.
void RunCompare(const DustplotOptionsT& options, std::string& err);

// The name a log's line gets without --label: its file name without directory and ending.
std::string LogName(const std::string& path);

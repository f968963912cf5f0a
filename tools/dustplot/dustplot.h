#pragma once

#include <string>
#include <vector>

#include "dustplot/command_line.h"
#include "logrow/log_row.h"

// Reads the logs and writes every output asked for. Raises EPlotFailure.
// Notes on malformed lines go to err; the caller prints them.
void RunDustplot(const DustplotOptionsT& options, std::string& err);

// The rows of the logs, read in order as one series, inside period. Raises EPlotFailure,
// ENoRows when none is left; notes on malformed lines go to err.
std::vector<LogRowT> ReadRows(const std::vector<std::string>& paths, const PeriodT& period, std::string& err);

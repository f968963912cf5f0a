#pragma once

#include <string>
#include <vector>

#include "dustplot/command_line.h"
#include "dustplot/read/log_reader.h"

// dustplot --compare: each log, read as a series of its own (ReadOptionsT::SeparateSources),
// drawn as its own line and given its own block of daily figures. seen holds the rows each
// source had, also outside the period. Raises EPlotFailure.
void RunCompare(const DustplotOptionsT& options, LogT log, const std::vector<long long>& seen);

// The name a log's line gets without --label: its file name without directory and ending.
std::string LogName(const std::string& path);

// The names of logs compared without --label: each its LogName, but logs of one name are told
// apart by as many of their directories as it takes ("a/dust", "b/dust"), and by their whole
// paths where those differ only in their endings.
std::vector<std::string> LogNames(const std::vector<std::string>& paths);

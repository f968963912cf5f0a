#pragma once

#include <string>

#include "logrow/civil_time.h"

// dustlog's output for rows rows, five minutes apart from start: the banner,
// the header and rule before every tenth row, CR LF line ends. Values follow
// a smooth daily rhythm and are the same for the same row number; the environment
// readings are lower than the standard ones, so a chart tells them apart.
std::string FixtureLog(const CivilTimeT& start, int rows);

// Central European time in 2024: summer time from 31 March 01:00 UTC to 27 October 01:00 UTC.
// A zone's offset (see UtcOffsetT) that needs no time-zone database.
int64_t Berlin2024(int64_t instant);

// The lines of a chart script's inline data block NAME ("$rows"), or "(none)".
std::string Block(const std::string& script, const std::string& name);

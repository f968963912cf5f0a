#pragma once

#include <string>

#include "logrow/log_row.h"

// "2026-12-12T19:26:20+01:00": the row's local time with the UTC offset in
// force at that time (seconds east of UTC).
std::string IsoTimeWithOffset(const CivilTimeT& time, int utcOffset);

// {"time":"...","pm1_0":..,...}: the state payload, values in column order.
std::string RowJson(const LogRowT& row, int utcOffset);

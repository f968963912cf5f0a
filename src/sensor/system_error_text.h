#pragma once

#include <cstddef>

// Bytes every caller keeps for a system error text, its terminator included;
// the messages that quote one are sized from it.
constexpr size_t SystemErrorTextSize = 128;

// The system's own text for an error number, in the user's language, into
// text (always terminated); "" when the system has none. A longer text is cut
// where a character ends.
// system_error_text_posix.cpp: errno values; system_error_text_windows.cpp:
// GetLastError values.
void SystemErrorText(int code, char* text, size_t size);

#pragma once

#include <string>
#include <string_view>

// dustplot keeps names and text in UTF-8; Windows's own calls take UTF-16.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The system's text for an error code from GetLastError, in UTF-8, without its line end.
std::string WindowsErrorText(unsigned long error);

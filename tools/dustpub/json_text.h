#pragma once

#include <string>
#include <string_view>

// Appends text as a JSON string, quotes included. Rows and discovery
// payloads are flat and small: written by hand, with this the one place
// that escapes.
void AppendJsonString(std::string& out, std::string_view text);

/*
 * Writes text as a quoted JSON string.
 */
#include "dustpub/json_text.h"

void AppendJsonString(std::string& out, std::string_view text) {
  constexpr char Hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 0xF];
    } else {
      out += c;  // UTF-8 passes through as it is
    }
  }
  out += '"';
}

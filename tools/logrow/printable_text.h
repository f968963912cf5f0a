#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text from outside (a file name, a label, a line of a log) made safe to show: each control
// character (C0, DEL, and C1 written as UTF-8) and each byte that is not part of valid UTF-8
// becomes '?'. A terminal then takes no escape sequence from it, a line of a gnuplot script
// stays one line, and an SVG chart stays well-formed XML. Other UTF-8, such as "µ", is kept.
std::string PrintableText(std::string_view text);

// The code point of the well-formed UTF-8 at text[at], moving at past it; nullopt, with at
// left where it is, for a stray or missing continuation byte, an overlong form, a surrogate
// or a value beyond U+10FFFF.
std::optional<char32_t> NextCodePoint(std::string_view text, size_t& at);

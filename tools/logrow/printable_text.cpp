#include "logrow/printable_text.h"

namespace {

constexpr char Replacement = '?';

// Neither a control (C0, DEL, C1) nor U+FFFE or U+FFFF, which are no characters and which XML
// refuses.
bool IsShown(char32_t code) {
  return code >= ' ' && code != 0x7f && !(code >= 0x80 && code <= 0x9f) && code != 0xfffe && code != 0xffff;
}

}  // namespace

std::optional<char32_t> NextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;  // the smallest code point this length may carry
  if ((lead & 0xe0) == 0xc0) {
    length = 2, code = lead & 0x1f, least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, code = lead & 0x0f, least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(at + i) & 0x3f);
  }
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return std::nullopt;
  at += length;
  return code;
}

std::string PrintableText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    const std::optional<char32_t> code = NextCodePoint(text, at);
    // A control is one '?'; a broken sequence is a '?' for each of its bytes, taken in turn.
    if (!code) {
      shown += Replacement;
      ++at;
    } else if (IsShown(*code)) {
      shown.append(text.substr(start, at - start));
    } else {
      shown += Replacement;
    }
  }
  return shown;
}

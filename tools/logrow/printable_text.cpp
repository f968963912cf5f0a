#include "logrow/printable_text.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char Replacement = '?';
constexpr unsigned char Delete = 0x7f;

// The length of the valid UTF-8 sequence at the start of bytes, and its code point; 0 when
// the bytes there are no such sequence (a stray continuation byte, one cut short, an overlong
// form, a surrogate or beyond U+10FFFF).
size_t Utf8Sequence(std::string_view bytes, uint32_t& code) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  size_t length = 0;
  uint32_t least = 0;  // the smallest code point this length may carry
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
    least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
    least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xc0) != 0x80) return 0;
    code = code << 6 | (next & 0x3f);
  }
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

// Neither a C1 control nor U+FFFE or U+FFFF, which are no characters and which XML refuses.
bool IsShown(uint32_t code) { return !(code >= 0x80 && code <= 0x9f) && code != 0xfffe && code != 0xffff; }

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x80) {
      shown += byte < ' ' || byte == Delete ? Replacement : text[0];
      text.remove_prefix(1);
      continue;
    }
    uint32_t code = 0;
    const size_t length = Utf8Sequence(text, code);
    // A control is one '?'; a broken sequence is a '?' for each of its bytes, taken in turn.
    if (length > 0 && IsShown(code))
      shown.append(text.substr(0, length));
    else
      shown += Replacement;
    text.remove_prefix(std::max<size_t>(length, 1));
  }
  return shown;
}

#include "logrow/line_splitter.h"

#include <cstring>

namespace {

constexpr unsigned char Utf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char Utf16LeBom[] = {0xFF, 0xFE};
constexpr unsigned char Utf16BeBom[] = {0xFE, 0xFF};
constexpr char32_t Replacement = 0xFFFD;  // for half a surrogate pair

struct SinkT {
  LineHandlerT OnLine;
  void* Context;
};

// Room for the carriage returns a line end may bring (CR LF, CR CR LF): the limit is on the
// line's text, which is only known once its end arrives.
constexpr size_t MaxLineEndCrs = 2;
constexpr size_t MaxGathered = MaxLineBytes + MaxLineEndCrs;

void Append(LineSplitterT& s, std::string_view text) {
  const size_t room = MaxGathered - s.Line.size();
  if (text.size() > room) s.Cut = true;
  s.Line.append(text.data(), text.size() < room ? text.size() : room);
}

// Called with Offset already past the line end.
void EndLine(LineSplitterT& s, const SinkT& sink) {
  std::string_view text = s.Line;
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.size() > MaxLineBytes) {
    s.Cut = true;
    text = text.substr(0, MaxLineBytes);
  }
  ++s.Lines;
  sink.OnLine({text, s.Cut, s.Lines, s.Offset}, sink.Context);
  s.Line.clear();
  s.Cut = false;
}

void SplitUtf8(LineSplitterT& s, std::string_view bytes, const SinkT& sink) {
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (found == nullptr) {
      Append(s, bytes);
      s.Offset += bytes.size();
      return;
    }
    const size_t end = static_cast<size_t>(static_cast<const char*>(found) - bytes.data());
    Append(s, bytes.substr(0, end));
    s.Offset += end + 1;
    EndLine(s, sink);
    bytes.remove_prefix(end + 1);
  }
}

void AppendCodePoint(LineSplitterT& s, char32_t c) {
  char utf8[3];
  size_t length = 0;
  if (c < 0x80) {
    utf8[length++] = static_cast<char>(c);
  } else if (c < 0x800) {
    utf8[length++] = static_cast<char>(0xC0 | (c >> 6));
    utf8[length++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    utf8[length++] = static_cast<char>(0xE0 | (c >> 12));
    utf8[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8[length++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  Append(s, {utf8, length});
}

// Log rows are ASCII; other characters only have to survive as text, so a
// surrogate pair becomes one replacement character per half.
void TakeUtf16Unit(LineSplitterT& s, char32_t unit, const SinkT& sink) {
  s.Offset += 2;
  if (unit == '\n') return EndLine(s, sink);
  AppendCodePoint(s, unit >= 0xD800 && unit <= 0xDFFF ? Replacement : unit);
}

void SplitUtf16(LineSplitterT& s, std::string_view bytes, const SinkT& sink) {
  const bool little = s.Encoding == TextEncodingT::Utf16Le;
  for (const char c : bytes) {
    s.Held[s.HeldCount++] = static_cast<unsigned char>(c);
    if (s.HeldCount < 2) continue;
    const unsigned char first = s.Held[0], second = s.Held[1];
    s.HeldCount = 0;
    TakeUtf16Unit(s, little ? char32_t(first | second << 8) : char32_t(first << 8 | second), sink);
  }
}

bool HeldMatches(const LineSplitterT& s, const unsigned char* mark, int length) {
  const int n = s.HeldCount < length ? s.HeldCount : length;
  return std::memcmp(s.Held, mark, static_cast<size_t>(n)) == 0;
}

// Gathers the first bytes until they show a byte-order mark or rule one out.
// Returns the bytes still to split; the encoding is known when any are left.
std::string_view ReadByteOrderMark(LineSplitterT& s, std::string_view bytes, const SinkT& sink) {
  while (s.Encoding == TextEncodingT::Unknown && !bytes.empty()) {
    s.Held[s.HeldCount++] = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
    struct MarkT {
      const unsigned char* Bytes;
      int Length;
      TextEncodingT Encoding;
    };
    const MarkT marks[] = {{Utf8Bom, 3, TextEncodingT::Utf8},
                           {Utf16LeBom, 2, TextEncodingT::Utf16Le},
                           {Utf16BeBom, 2, TextEncodingT::Utf16Be}};
    bool possible = false;
    for (const MarkT& mark : marks) {
      if (!HeldMatches(s, mark.Bytes, mark.Length)) continue;
      if (s.HeldCount < mark.Length) {
        possible = true;
        continue;
      }
      s.Encoding = mark.Encoding;
      s.Offset += static_cast<uint64_t>(mark.Length);
      s.HeldCount = 0;
      return bytes;
    }
    if (possible) continue;
    // No mark: UTF-8 or plain ASCII, starting with the bytes held.
    s.Encoding = TextEncodingT::Utf8;
    const std::string held(reinterpret_cast<const char*>(s.Held), static_cast<size_t>(s.HeldCount));
    s.HeldCount = 0;
    SplitUtf8(s, held, sink);
  }
  return bytes;
}

}  // namespace

void SplitLines(LineSplitterT& splitter, std::string_view bytes, LineHandlerT onLine, void* context) {
  const SinkT sink{onLine, context};
  if (splitter.Line.capacity() < MaxGathered) splitter.Line.reserve(MaxGathered);
  bytes = ReadByteOrderMark(splitter, bytes, sink);
  if (bytes.empty()) return;
  if (splitter.Encoding == TextEncodingT::Utf8)
    SplitUtf8(splitter, bytes, sink);
  else
    SplitUtf16(splitter, bytes, sink);
}

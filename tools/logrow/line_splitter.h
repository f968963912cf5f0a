#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// Splits a log's bytes into lines as they arrive, whatever last wrote the
// file: LF, CR LF or CR CR LF line ends (a log converted twice), UTF-8 with or
// without a byte-order mark, or UTF-16 LE or BE behind its byte-order mark (a
// shell's `>>` on Windows). Lines come out as UTF-8. Memory stays bounded
// whatever the input: a line longer than any log line could be keeps only its
// first MaxLineBytes bytes and is marked cut.

constexpr size_t MaxLineBytes = 4096;

enum class TextEncodingT { Unknown, Utf8, Utf16Le, Utf16Be };

struct LineT {
  std::string_view Text;   // without its line end
  bool Cut = false;        // longer than MaxLineBytes: Text holds its start
  long long Number = 0;    // 1-based, counted from where the splitter started
  uint64_t EndOffset = 0;  // input bytes up to and including this line's end
};

// To resume in the middle of a log, set Offset, Lines and Encoding before the
// first call; a fresh splitter reads the byte-order mark, if any.
struct LineSplitterT {
  TextEncodingT Encoding = TextEncodingT::Unknown;
  uint64_t Offset = 0;  // input bytes taken so far
  long long Lines = 0;  // lines completed so far
  std::string Line;     // the line being gathered
  bool Cut = false;
  unsigned char Held[3]{};  // a byte-order mark being recognised, or half a UTF-16 unit
  int HeldCount = 0;
};

using LineHandlerT = void (*)(const LineT& line, void* context);

// Takes the next bytes of the input and calls onLine for each line they
// complete. A last line without its line end is kept until its end arrives.
void SplitLines(LineSplitterT& splitter, std::string_view bytes, LineHandlerT onLine, void* context);

template <typename OnLine>
void SplitLines(LineSplitterT& splitter, std::string_view bytes, OnLine&& onLine) {
  using HandlerT = std::remove_reference_t<OnLine>;
  SplitLines(
      splitter, bytes, [](const LineT& line, void* context) { (*static_cast<HandlerT*>(context))(line); },
      &onLine);
}

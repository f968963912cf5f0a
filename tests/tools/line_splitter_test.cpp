/*
 * Checks that SplitLines gives the same texts, line numbers and end offsets whether input comes
 * whole or in small chunks and in any of several line-end and encoding forms. Split drives one
 * LineSplitterT through every chunk and copies each reported line into a comparable SeenLineT, so
 * the splitter's state between calls is what makes chunked and whole runs agree. Further cases
 * cover a line far beyond MaxLineBytes, where the limit falls relative to the line end, and a
 * splitter resumed from a saved offset and line count.
 */
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "logrow/line_splitter.h"
#include "logrow/log_row.h"

namespace {

// Copies the LineT fields a test compares, with Text held as a std::string so the lines outlive
// the callback.
struct SeenLineT {
  std::string Text;
  bool Cut;
  long long Number;
  uint64_t EndOffset;
  bool operator==(const SeenLineT&) const = default;
};

// A chunk of input.size() feeds everything in one call; chunk 1 makes every line end and every
// UTF-16 byte pair span calls. substr clamps the final, shorter chunk.
std::vector<SeenLineT> Split(std::string_view input, size_t chunk) {
  std::vector<SeenLineT> lines;
  LineSplitterT splitter;
  for (size_t at = 0; at < input.size(); at += chunk)
    SplitLines(splitter, input.substr(at, chunk), [&](const LineT& line) {
      lines.push_back({std::string(line.Text), line.Cut, line.Number, line.EndOffset});
    });
  return lines;
}

// Writes the two-byte order mark for the chosen byte order, then each char as two bytes, the zero
// byte second for little-endian and first for big-endian; this is only correct for ASCII input.
std::string Utf16(std::string_view ascii, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) {
    out += little ? c : '\0';
    out += little ? '\0' : c;
  }
  return out;
}

constexpr std::string_view Row =
    "24-03-05 07:13:01     4     6     9     4     6     9   870   259    43     3     1     0";

struct EncodingCaseT {
  const char* Name;
  std::string Input;
  std::vector<uint64_t> EndOffsets;  // of "", the row and "tail"
};

// The same three lines and an unfinished fourth, as different writers leave them.
std::vector<EncodingCaseT> EncodingCases() {
  const std::string plain = "\n" + std::string(Row) + "\ntail\npartial";
  const std::string crlf = "\r\n" + std::string(Row) + "\r\ntail\r\npartial";
  const std::string crcrlf = "\r\r\n" + std::string(Row) + "\r\r\ntail\r\r\npartial";
  // Worked for Lf: "" ends at 1, the row at 1 + r + 1 = r + 2, "tail\n" adds 5 for r + 7; UTF-16
  // doubles every byte and adds the 2-byte mark, so 2·3 = 6 and 2·(r + 4) + 2 = 2r + 10.
  const uint64_t r = Row.size();
  return {
      {"Lf", plain, {1, r + 2, r + 7}},
      {"CrLf", crlf, {2, r + 4, r + 10}},
      {"CrCrLf", crcrlf, {3, r + 6, r + 13}},
      {"Utf8Bom", "\xEF\xBB\xBF" + crlf, {5, r + 7, r + 13}},
      {"Utf16Le", Utf16(crlf, true), {6, 2 * r + 10, 2 * r + 22}},
      {"Utf16Be", Utf16(crlf, false), {6, 2 * r + 10, 2 * r + 22}},
  };
}

void PrintTo(const EncodingCaseT& c, std::ostream* out) { *out << c.Name; }

class LineSplitterEncoding : public testing::TestWithParam<EncodingCaseT> {};

TEST_P(LineSplitterEncoding, GivesTheSameLinesInWholeOrByteByByte) {
  const EncodingCaseT& c = GetParam();
  // "partial" has no line end, so it is never reported and only three lines are expected.
  const std::vector<SeenLineT> expected = {
      {"", false, 1, c.EndOffsets[0]},
      {std::string(Row), false, 2, c.EndOffsets[1]},
      {"tail", false, 3, c.EndOffsets[2]},
  };
  // Chunks of 1 and 3 bytes put call boundaries inside line ends and inside UTF-16 byte pairs.
  for (const size_t chunk : {c.Input.size(), size_t{1}, size_t{3}}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(Split(c.Input, chunk), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, LineSplitterEncoding, testing::ValuesIn(EncodingCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LineSplitter, NonAsciiUtf16BecomesUtf8) {
  // "µg" and a lone surrogate half
  const std::string input = std::string("\xFF\xFE\xB5\x00g\x00\x00\xD8\n\x00", 10);
  const auto lines = Split(input, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, "\xC2\xB5g\xEF\xBF\xBD");
}

TEST(LineSplitter, EndlessLineIsCutAndTheNextOneIsWhole) {
  // A first line of 1 << 20 bytes with no line end until after all of them.
  const std::string input = std::string(1 << 20, 'x') + "\n" + std::string(Row) + "\n";
  LineSplitterT splitter;
  std::vector<SeenLineT> lines;
  SplitLines(splitter, input, [&](const LineT& line) {
    lines.push_back({std::string(line.Text), line.Cut, line.Number, line.EndOffset});
  });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].Cut);
  EXPECT_EQ(lines[0].Text, std::string(MaxLineBytes, 'x'));
  // The row after the cut line is still number 2, and its end offset counts every byte of the
  // over-long line.
  EXPECT_EQ(lines[1], (SeenLineT{std::string(Row), false, 2, input.size()}));
  // The buffer's capacity stays within twice the limit, so bytes past MaxLineBytes are not
  // gathered.
  EXPECT_LE(splitter.Line.capacity(), 2 * MaxLineBytes);
}

// The limit is on the line's text: a row padded to MaxLineBytes is a row whatever its line end
// or encoding, one character more is not.
TEST(LineSplitter, LimitIsOnTheTextWhateverItsEndAndEncoding) {
  const struct {
    const char* Name;
    const char* End;
    bool Utf16Le;
  } forms[] = {{"LF", "\n", false},
               {"CR LF", "\r\n", false},
               {"CR CR LF", "\r\r\n", false},
               {"UTF-16 CR LF", "\r\n", true}};
  const struct {
    size_t Length;
    bool IsRow;
  } lengths[] = {{MaxLineBytes - 1, true}, {MaxLineBytes, true}, {MaxLineBytes + 1, false}};
  for (const auto& form : forms) {
    for (const auto& length : lengths) {
      std::string line(Row);
      line.resize(length.Length, ' ');  // blanks after the last value are allowed in a row
      const std::string text = line + form.End + std::string(Row) + form.End;
      const std::string input = form.Utf16Le ? Utf16(text, true) : text;
      for (const size_t chunk : {input.size(), size_t{7}}) {
        LineSplitterT splitter;
        std::vector<LineKindT> kinds;
        std::vector<size_t> sizes;
        for (size_t at = 0; at < input.size(); at += chunk)
          SplitLines(splitter, std::string_view(input).substr(at, chunk), [&](const LineT& split) {
            LogRowT row;
            kinds.push_back(ParseLogLine(split, row));
            sizes.push_back(split.Text.size());
          });
        const std::string what = std::string(form.Name) + ", " + std::to_string(length.Length) +
                                 ", chunks of " + std::to_string(chunk);
        ASSERT_EQ(kinds.size(), 2u) << what;
        EXPECT_EQ(kinds[0], length.IsRow ? LineKindT::Row : LineKindT::Malformed) << what;
        // The reported size is the text alone capped at MaxLineBytes, so no line end or second
        // UTF-16 byte is counted.
        EXPECT_EQ(sizes[0], std::min(length.Length, MaxLineBytes)) << what;
        EXPECT_EQ(kinds[1], LineKindT::Row) << what << ": the next line";
      }
    }
  }
}

TEST(LineSplitter, ResumesAtASavedOffset) {
  LineSplitterT splitter;
  // Setting Encoding, Offset and Lines stands for a splitter restored after 1000 bytes and 41
  // lines, so no encoding detection happens.
  splitter.Encoding = TextEncodingT::Utf8;
  splitter.Offset = 1000;
  splitter.Lines = 41;
  std::vector<SeenLineT> lines;
  // Bytes that would read as a byte-order mark at the start of a file are text here.
  SplitLines(splitter, "\xFF\xFEx\n", [&](const LineT& line) {
    lines.push_back({std::string(line.Text), line.Cut, line.Number, line.EndOffset});
  });
  // The line is number 42 and ends at 1000 + 4.
  EXPECT_EQ(lines, (std::vector<SeenLineT>{{"\xFF\xFEx", false, 42, 1004}}));
}

}  // namespace

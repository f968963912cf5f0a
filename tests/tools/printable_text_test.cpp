#include <string>

#include <gtest/gtest.h>

#include "logrow/printable_text.h"

namespace {

// What may reach a terminal or a chart of a name from outside: text as it is, each control
// character and each byte of broken UTF-8 as '?'.
TEST(PrintableText, ControlsAndBrokenUtf8ShowAsQuestionMarks) {
  const struct {
    std::string Text;
    std::string Shown;
  } cases[] = {
      {"kitchen 2.5 `$(x)' \"@\\ ~", "kitchen 2.5 `$(x)' \"@\\ ~"},
      {"µg/m³ café ≤ 😀", "µg/m³ café ≤ 😀"},
      {std::string("a\0b", 3), "a?b"},
      {"\x1b]0;title\x07\x1b[2J", "?]0;title??[2J"},
      {"one\ntwo\rthree\tfour", "one?two?three?four"},
      {"del\x7f", "del?"},
      {"\xc2\x80 \xc2\x9b \xc2\x9f \xc2\xa0", "? ? ? \xc2\xa0"},    // C1, the last of them, then NBSP
      {"\xff \xfe \xc0\xaf \xe0\x80\xaf", "? ? ?? ???"},            // no UTF-8; overlong forms
      {"\xed\xa0\x80 \xf4\x90\x80\x80", "??? ????"},                // a surrogate; beyond U+10FFFF
      {"\x80x \xc3", "?x ?"},                                       // a stray continuation; cut short
      {"\xe2\x82 \xef\xbf\xbe \xef\xbf\xbd", "?? ? \xef\xbf\xbd"},  // cut short; U+FFFE; U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.Text), c.Shown) << testing::PrintToString(c.Text);
}

}  // namespace

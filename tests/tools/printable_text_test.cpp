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
      {"\x01\x1f del\x7f", "?? del?"},                            // the first and the last C0 control; DEL
      {"\xc2\x80 \xc2\x9b \xc2\x9f \xc2\xa0", "? ? ? \xc2\xa0"},  // C1, the last of them, then NBSP
      {"\xff \xfe \xc0\xaf \xe0\x80\xaf", "? ? ?? ???"},          // no UTF-8; overlong forms
      // The first and the last surrogate; beyond U+10FFFF.
      {"\xed\xa0\x80 \xed\xbf\xbf \xf4\x90\x80\x80", "??? ??? ????"},
      // A stray continuation; a lead where a continuation belongs; cut short.
      {"\x80x \xc3\xc3\xa9 \xc3", "?x ?é ?"},
      // Cut short; U+FFFE and U+FFFF; U+FFFD.
      {"\xe2\x82 \xef\xbf\xbe \xef\xbf\xbf \xef\xbf\xbd", "?? ? ? \xef\xbf\xbd"},
      // The last two-byte form, the first three-byte one, Thai, a private use character of plane 16.
      {"\xdf\xbf \xe0\xa0\x80 ไทย \xf4\x8f\xbf\xbd", "\xdf\xbf \xe0\xa0\x80 ไทย \xf4\x8f\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.Text), c.Shown) << testing::PrintToString(c.Text);
}

}  // namespace

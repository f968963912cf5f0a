#include "sensor/code_page_text_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A Russian system text, longer than the buffer once in UTF-8 (two bytes a
// letter) and also in code page 1251 (one byte a letter).
const std::wstring Cyrillic =
    L"Устройство, подключенное к системе, не работает. Проверьте кабель и драйвер устройства, "
    L"затем повторите попытку. Если ошибка повторяется, обратитесь к администратору системы.";

// text converted back, or nullopt-like "" with ok false when it is not valid in codePage.
std::wstring Back(UINT codePage, const char* text, bool& ok) {
  wchar_t wide[512];
  const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, static_cast<int>(std::strlen(text)),
                                    wide, 512);
  ok = n > 0;
  return std::wstring(wide, n > 0 ? n : 0);
}

// Too long a text is cut where a character ends, never dropped whole: the
// message must not end in ": " as if the system had no text.
TEST(CodePageText, LongCyrillicTextIsCutOnACharacterBoundary) {
  for (const UINT codePage : {static_cast<UINT>(CP_UTF8), 1251u}) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    const size_t n =
        ToCodePage(codePage, Cyrillic.data(), static_cast<int>(Cyrillic.size()), text, sizeof text);
    ASSERT_GT(n, 0u) << "code page " << codePage;
    EXPECT_LE(n, sizeof text - 1);
    EXPECT_EQ(text[n], '\0');
    EXPECT_EQ(std::strlen(text), n);
    bool ok = false;
    const std::wstring back = Back(codePage, text, ok);
    EXPECT_TRUE(ok) << "not valid in code page " << codePage;
    EXPECT_EQ(Cyrillic.compare(0, back.size(), back), 0) << "not a prefix, code page " << codePage;
    // As much as fits: one more character would not have.
    EXPECT_GT(n + (codePage == CP_UTF8 ? 2 : 1), sizeof text - 1);
  }
}

TEST(CodePageText, ShortTextIsWholeAndASurrogatePairIsNeverSplit) {
  char text[64];
  EXPECT_EQ(ToCodePage(CP_UTF8, L"Not ready.", 10, text, sizeof text), 10u);
  EXPECT_STREQ(text, "Not ready.");
  // "ab" then U+1F600 (four bytes in UTF-8) into room for five: only "ab".
  const wchar_t pair[] = L"ab\xD83D\xDE00";
  char small[6];
  EXPECT_EQ(ToCodePage(CP_UTF8, pair, 4, small, sizeof small), 2u);
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(ToCodePage(CP_UTF8, pair, 4, small, 1), 0u);
  EXPECT_STREQ(small, "");
}

}  // namespace

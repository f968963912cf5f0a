/*
 * Converts between UTF-8 and UTF-16 with the system's conversion calls, and turns a Windows error
 * code into UTF-8 text; each conversion first asks for the length, then converts into a string of
 * exactly that size.
 */
#include "dustplot/host/wide_text_windows.h"

#include <windows.h>

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string WindowsErrorText(unsigned long error) {
  wchar_t text[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                text, sizeof text / sizeof text[0], nullptr);
  // Line ends and spaces are trimmed from the end, so "Access is denied.\r\n" loses its CR LF here
  // and its full stop below.
  while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' '))
    --length;
  // A message ending in a full stop reads oddly after "FILE: ".
  if (length > 0 && text[length - 1] == L'.') --length;
  // FormatMessageW returns 0 for a code it has no text for, so the number itself is shown.
  if (length == 0) return "system error " + std::to_string(error);
  return Narrow({text, length});
}

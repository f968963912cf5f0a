#include "sensor/system_error_text.h"

#include <windows.h>

#include "sensor/code_page_text_windows.h"

void SystemErrorText(int code, char* text, size_t size) {
  if (size == 0) return;
  text[0] = '\0';
  // Room for any system text whole: FormatMessage gives nothing at all for
  // one that does not fit. The cut to size comes after the conversion.
  wchar_t wide[1024];
  // Language 0: the user's language, falling back as the system does.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, wide, sizeof wide / sizeof wide[0], nullptr);
  // System texts end in a line break; one is removed.
  if (length > 0 && wide[length - 1] == L'\n') --length;
  if (length > 0 && wide[length - 1] == L'\r') --length;
  if (length == 0) return;
  // In the code page the console shows, so accented texts read right there.
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetACP();
  ToCodePage(codePage, wide, static_cast<int>(length), text, size);
}

#include "sensor/code_page_text_windows.h"

namespace {

int Bytes(UINT codePage, const wchar_t* wide, int length) {
  return length == 0 ? 0 : WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

size_t ToCodePage(UINT codePage, const wchar_t* wide, int length, char* text, size_t size) {
  if (size == 0) return 0;
  text[0] = '\0';
  const int room = static_cast<int>(size - 1);
  // The longest prefix of whole characters whose conversion fits: the byte
  // count grows with the prefix, so a binary search finds it.
  int fits = 0;
  if (Bytes(codePage, wide, length) <= room) {
    fits = length;
  } else {
    int low = 0;
    int high = length;
    while (low < high) {
      const int mid = low + (high - low + 1) / 2;
      if (Bytes(codePage, wide, mid) <= room) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    fits = low;
  }
  if (fits > 0 && IsHighSurrogate(wide[fits - 1])) --fits;
  if (fits == 0) return 0;
  const int written = WideCharToMultiByte(codePage, 0, wide, fits, text, room, nullptr, nullptr);
  if (written <= 0) {
    text[0] = '\0';
    return 0;
  }
  text[written] = '\0';
  return static_cast<size_t>(written);
}

#pragma once

#include <cstddef>

#include <windows.h>

// wide[0..length) in codePage into text, terminated: as many whole
// characters as fit in size - 1 bytes (a surrogate pair is one character).
// Returns the bytes written; 0 when not even one character fits or the
// conversion fails. Windows only.
size_t ToCodePage(UINT codePage, const wchar_t* wide, int length, char* text, size_t size);

/*
 * Finds the running executable's headers through its module handle and the DOS header, then tests
 * an address against the image's loaded size.
 */
#include "sensor/program_image_windows.h"

#include <windows.h>

bool InProgramImage(const void* address) {
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
  if (base == nullptr) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto at = reinterpret_cast<uintptr_t>(address);
  const auto start = reinterpret_cast<uintptr_t>(base);
  // Example: base 0x400000 and SizeOfImage 0x10000 put 0x40FFFF inside and 0x410000 outside.
  return at >= start && at - start < nt->OptionalHeader.SizeOfImage;
}

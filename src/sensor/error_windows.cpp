#include "sensor/error.h"

#include <windows.h>

#include "sensor/program_image_windows.h"

#ifdef _MSC_VER
#include <intrin.h>
#define DUSTLOG_RETURN_ADDRESS() _ReturnAddress()
#else
#define DUSTLOG_RETURN_ADDRESS() __builtin_return_address(0)
#endif

Error::Error(const char* className, const char* message) : Name(className), Text(message) {
  void* raw[MaxFrames + 2];
  const USHORT captured = RtlCaptureStackBackTrace(0, MaxFrames + 2, raw, nullptr);
  // Only frames inside the program: those in kernel32, ntdll or msvcrt would
  // print as offsets that resolve to wrong functions in dustlog.exe.
  int n = 0;
  for (USHORT i = 0; i < captured; ++i) {
    if (InProgramImage(raw[i])) raw[n++] = raw[i];
  }
  // The raise site is where this constructor returns to: normally raw[1].
  const void* const site = DUSTLOG_RETURN_ADDRESS();
  KeepFrames(site, raw, n);
}

// The unwinder is part of the system and needs no warming.
void Error::Prepare() {}

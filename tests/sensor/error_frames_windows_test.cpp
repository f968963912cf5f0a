#include "sensor/error.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "sensor/program_image_windows.h"
#include "sensor/sensor_errors.h"

namespace {

struct CaughtT {
  const void* Frames[Error::MaxFrames] = {};
  int Count = -1;
};

// Raised right in a thread's start routine: the callers are kernel32's and
// ntdll's thread start-up, outside the program.
DWORD WINAPI RaiseInThread(void* out) {
  auto& caught = *static_cast<CaughtT*>(out);
  try {
    throw EChecksum();
  } catch (const Error& error) {
    caught.Count = error.FrameCount();
    for (int i = 0; i < caught.Count; ++i) caught.Frames[i] = error.Frames()[i];
  }
  return 0;
}

// Every frame printed is an offset addr2line resolves against the program:
// system DLLs' frames are left out.
TEST(ErrorFramesWindows, OnlyFramesInsideTheProgramAreKept) {
  CaughtT caught;
  const HANDLE thread = CreateThread(nullptr, 0, RaiseInThread, &caught, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  ASSERT_GE(caught.Count, 1);
  for (int i = 0; i < caught.Count; ++i) EXPECT_TRUE(InProgramImage(caught.Frames[i])) << "frame " << i;
}

TEST(ErrorFramesWindows, ProgramImageHoldsItsCodeAndNotTheSystems) {
  EXPECT_TRUE(InProgramImage(reinterpret_cast<const void*>(&RaiseInThread)));
  EXPECT_FALSE(InProgramImage(reinterpret_cast<const void*>(&CreateThread)));
  EXPECT_FALSE(InProgramImage(nullptr));
}

}  // namespace

#include "sensor/clock.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The monotonic clock in milliseconds, not cut to whole seconds or ticks:
// read around a sleep of 300 ms it moves by about that much.
TEST(SystemClockWindows, MonotonicMillisecondsFollowASleep) {
  SystemClock clock;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int64_t before = clock.MonotonicMs();
    Sleep(300);
    const int64_t elapsed = clock.MonotonicMs() - before;
    EXPECT_GE(elapsed, 290) << "attempt " << attempt;
    // A loaded machine may oversleep, but never by whole seconds' rounding alone.
    EXPECT_LT(elapsed, 1000) << "attempt " << attempt;
  }
}

TEST(SystemClockWindows, MonotonicNeverGoesBack) {
  SystemClock clock;
  int64_t last = clock.MonotonicMs();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = clock.MonotonicMs();
    EXPECT_GE(now, last);
    last = now;
  }
}

}  // namespace

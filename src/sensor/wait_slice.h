#pragma once

#include <cstdint>

// How long the frame reader sleeps in one wait for sensor bytes, given the
// time left of its allowance. One file per build:
//   wait_slice_whole.cpp  the whole time left: one wake-up per burst
//   wait_slice_10ms.cpp   at most 10 ms, like a polling reader; built only
//                         with DUSTLOG_POLL_10MS, to compare its cost
//                         (scripts/monitor-cost)
int64_t WaitSliceMs(int64_t leftMs);

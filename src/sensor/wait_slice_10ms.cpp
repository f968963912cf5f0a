/*
 * Caps each wait at 10 ms: 25 ms left gives 10, and 4 gives 4.
 */
#include "sensor/wait_slice.h"

namespace {

constexpr int64_t PollSliceMs = 10;

}  // namespace

int64_t WaitSliceMs(int64_t leftMs) { return leftMs > PollSliceMs ? PollSliceMs : leftMs; }

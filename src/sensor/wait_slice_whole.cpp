/*
 * Returns the time left unchanged, so one wait covers the whole allowance.
 */
#include "sensor/wait_slice.h"

int64_t WaitSliceMs(int64_t leftMs) { return leftMs; }

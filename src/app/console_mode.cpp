/*
 * Pure bit arithmetic on console input modes, with no system calls.
 */
#include "app/console_mode.h"

// For example, a user mode of 0x01F7 runs as 0x01B7.
uint32_t RunningInputMode(uint32_t userMode) { return (userMode | ExtendedFlagsModeBit) & ~QuickEditModeBit; }

uint32_t RestoredInputMode(uint32_t userMode) { return userMode | ExtendedFlagsModeBit; }

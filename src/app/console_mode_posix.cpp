/*
 * Both console-mode calls are empty here, since terminals have no QuickEdit mode to hold or
 * restore.
 */
#include "app/console_mode.h"

void HoldConsoleMode() {}

void RestoreConsoleMode() {}

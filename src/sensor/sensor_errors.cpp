/*
 * Fills the error's own fixed buffer once, when the error is constructed.
 */
#include "sensor/sensor_errors.h"

#include <cstdio>

#include "sensor/system_error_text.h"

void ESynaSerError::ComposeMessage() {
  char description[SystemErrorTextSize];
  // Only the serial object's time-out code gets fixed text; every other code is looked up as a
  // system error.
  if (Code == ErrTimeoutCode) {
    std::snprintf(description, sizeof description, "%s", "Timeout during operation");
  } else {
    SystemErrorText(Code, description, sizeof description);
  }
  std::snprintf(Text, sizeof Text, "Communication error %d: %s", Code, description);
}

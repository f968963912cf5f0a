/*
 * Sets up the process and the error unwinder, then runs the logger with the real console and
 * clock. Every exception that escapes is reported in the same form.
 */
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "app/console_mode.h"
#include "app/dustlog.h"
#include "app/process_setup.h"
#include "app/unhandled_error.h"
#include "sensor/clock.h"

int main(int argc, char** argv) {
  SetUpProcess();
  Error::Prepare();

  const std::vector<std::string_view> args(argv + 1, argv + argc);
  StdConsole console;
  SystemClock clock;
  // This status stands whenever an exception escapes RunDustlog, so every caught error ends with
  // UnhandledStatus.
  int status = UnhandledStatus;
  try {
    status = RunDustlog(args, console, clock);
  } catch (const Error& error) {
    ReportUnhandled(error);
  } catch (const std::bad_alloc&) {
    ReportUnhandled("EOutOfMemory", "Out of memory");
  } catch (const std::exception& error) {
    ReportUnhandled("Exception", error.what());
  } catch (...) {
    ReportUnhandled("Exception", "Unknown exception");
  }
  // This runs after a normal return and after each caught error, so the console mode held during
  // acquisition is always restored.
  RestoreConsoleMode();
  return status;
}

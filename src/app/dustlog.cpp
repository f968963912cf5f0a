/*
 * Runs the logger from start to finish. It prints a banner, takes a port from the arguments or the
 * console, and opens that port as a block serial reader. It then starts the reporting cycle and
 * hands the program state to the acquisition loop, whose status becomes the program's.
 */
#include "app/dustlog.h"

#include "app/acquisition_loop.h"
#include "app/banner.h"
#include "app/console_mode.h"
#include "app/get_com_port.h"
#include "app/init_com_port.h"
#include "app/program_state.h"
#include "app/reporting_cycle.h"
#include "app/time_separator.h"
#include "sensor/block_serial.h"

int RunDustlog(std::span<const std::string_view> args, Console& console, Clock& clock) {
  ProgramT program;
  program.Report.TimeSep = LocaleTimeSeparator();

  console.WriteLine("");
  console.WriteLine(BuildBannerLine());
  console.WriteLine("");

  const PortChoiceT choice = GetComPort(args, console);
  // When no port was chosen, this returns the status that GetComPort gave, without opening any
  // device.
  if (!choice.Chosen) return choice.ExitStatus;
  program.RequestedPort = choice.Port;

  const auto port = InitComPort(program.RequestedPort, console);
  // A port that fails to open ends the run with OpenFailedStatus, before the console mode is held.
  if (!port) return OpenFailedStatus;
  TBlockSerial ComCB(*port);
  // From here on nothing is read from the console: a selection in it would
  // only stop the readings.
  HoldConsoleMode();

  StartReporting(program, clock);
  program.ErrChecksumCount = 0;
  program.ErrTimeoutCount = 0;
  return RunAcquisitionLoop(program, ComCB, clock, console);
}

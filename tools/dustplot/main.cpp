// dustplot: charts, CSV and daily figures from dustlog's logs.

#include <string>
#include <vector>

#include "dustplot/dustplot.h"
#include "dustplot/host/host_process.h"
#include "dustplot/plot_errors.h"
#include "logrow/printable_text.h"

int main(int argc, char** argv) {
  PrepareProcess();
  const std::vector<std::string> args = ProgramArguments(argc, argv);
  std::vector<const char*> argp;
  argp.reserve(args.size());
  for (const std::string& arg : args) argp.push_back(arg.c_str());
  const CommandLineT command = ParseCommandLine(static_cast<int>(argp.size()), argp.data());
  if (command.Done) {
    PrintOut(command.Out);
    PrintErr(command.Err);
    return command.Status;
  }
  // Without this line, dustplot run without a log would seem to hang.
  if (ReadsTerminal(command.Options))
    PrintErr(std::string("dustplot: reading dustlog rows from standard input; end with ") + EndOfInputKeys +
             "\n");
  std::string notes;
  try {
    RunDustplot(command.Options, notes);
    PrintErr(notes);
    return 0;
  } catch (const EPlotFailure& failure) {
    PrintErr(notes);
    // The message names files, and a name may hold anything: it must not drive the terminal.
    PrintErr("dustplot: " + PrintableText(failure.what()) + "\n");
    return 1;
  }
}

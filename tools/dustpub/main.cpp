// dustpub: publishes dustlog's rows over MQTT and as Prometheus metrics.

#include <cstdio>
#include <string>

#include "dustpub/command_line.h"
#include "dustpub/dustpub.h"

int main(int argc, char** argv) {
  const PubCommandLineT command = ParseCommandLine(argc, argv, DefaultsFromEnvironment());
  if (command.Done) {
    std::fputs(command.Out.c_str(), stdout);
    std::fputs(command.Err.c_str(), stderr);
    return command.Status;
  }
  return RunDustpub(command.Options);
}

#pragma once

#include "dustpub/command_line.h"

// The host name and the environment variables the defaults depend on.
DefaultsSourceT DefaultsFromEnvironment();

// Follows the log and publishes until the end of the input (standard input,
// or --exit-at-end), SIGTERM or SIGINT. Prints its own messages; returns the
// exit status.
int RunDustpub(const DustpubOptionsT& options);
